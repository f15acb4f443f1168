#pragma once
// A filter plug-in as an effect: its items are built from the plug-in's item records, and its video
// and audio operations write the current item values into the records and call the plug-in's
// processing functions with the host tables FILTER_PROC_VIDEO and FILTER_PROC_AUDIO.
//
// Video: the picture the plug-in reads and writes is the object's picture; the effect never writes
// into the picture it was given (it may be a cached input): a write makes a new picture from the
// thread's pool. The plug-in may use GL on the worker's context through the texture names it asks
// for; after the call the host puts back the GL state a plug-in may change and forgets what it had
// bound, so the next pass binds everything again.
//
// Threads: the operations run on the render object workers, each call under the plug-in's
// callMutex. The host functions the plug-in calls back work on the calling thread's current call
// only; from any other thread they do nothing.

#include "effect/effect_base.h"
#include "plugin/filter_plugin.h"

#include <memory>
#include <vector>

namespace Effect {
class EffectItem;
}

namespace Plugin {

class FilterPluginEffect : public Effect::EffectBase {
public:
    // Builds the items; an unknown record type throws "invalid item type", a data block past 1024
    // bytes "invalid data size".
    explicit FilterPluginEffect(std::shared_ptr<FilterPlugin> plugin);
    ~FilterPluginEffect() override;

    Image inputVideo(Render::RenderingObject& context) override;
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    Audio inputAudio(Render::RenderingObject& context) override;
    Audio filterAudio(Render::RenderingObject& context, const Audio& audio) override;
    int getTrackCount(int kind) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    std::shared_ptr<EffectBase> create() override;

    // Writes every item's value at the context's time into its record. The caller holds the
    // plug-in's callMutex.
    void updateTableItems(const Render::RenderingObject& context);

    const std::shared_ptr<FilterPlugin> plugin;
    const FILTER_PLUGIN_TABLE* const table;

private:
    Image processVideo(Render::RenderingObject& context, const Image* image, const char* place);
    Audio processAudio(Render::RenderingObject& context, const Audio* audio, const char* place);

    std::vector<std::unique_ptr<Effect::EffectItem>> owned_;
};

} // namespace Plugin
