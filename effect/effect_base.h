#pragma once
// The base of every effect (inputs, filters, outputs, control objects) and the event record handed
// to an effect when something about it changed. The registry keeps one prototype per effect class
// (its EffectDefine); every other instance is made by the prototype's create() and then takes the
// prototype's shared resources through shareResource().
//
// Ownership: an effect is held by shared pointers (an object's chain, undo items, the define). Its
// parameter items are members of the derived class; the item vector only refers to them.
// Threads: effects are built and changed on the UI thread under the edit lock; render workers call
// the render operations while they hold the shared edit lock.

#include "core/ini_file.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>


namespace Render {
class RenderingObject;
}
namespace Media {
class ResourceBuffer;
class RenderBuffer;
class AudioBuffer;
struct WaveformBuffer;
}
namespace Edit {
class Object;
class UpdateSection;
}
namespace Anchor {
struct AnchorEvent;
}
namespace Component {
class EffectSettingPanel;
}

namespace Effect {

class EffectItem;
class EffectDefine;
class OutputView;
struct EffectPresetTarget;

// Kinds of effects (EffectBase::kind).
inline constexpr uint8_t KindInput = 1;
inline constexpr uint8_t KindOutput = 2;
inline constexpr uint8_t KindFilter = 3;
inline constexpr uint8_t KindControl = 4;

// Media classes (EffectBase::media, menuMedia).
inline constexpr uint8_t MediaVideo = 1;
inline constexpr uint8_t MediaAudio = 2;
inline constexpr uint8_t MediaVideoAudio = 3;
inline constexpr uint8_t MediaCamera = 4;
inline constexpr uint8_t MediaTimeControl = 5;

class EffectBase;

// What happened to an effect; given to notifyEvent.
struct EffectEvent {
    static constexpr int32_t ItemChanged = 1;
    static constexpr int32_t FileGiven = 2;
    static constexpr int32_t CreatedBySplit = 3;
    static constexpr int32_t StartMoved = 4;
    static constexpr int32_t EndMoved = 5;
    static constexpr int32_t AudioSeparated = 6;
    static constexpr int32_t ButtonPressed = 100;

    int32_t kind = 0;
    Edit::UpdateSection* section = nullptr; // the open edit transaction
    Edit::Object* object = nullptr;         // the object that holds the effect
    std::shared_ptr<EffectBase> effect;     // the effect itself, as the object holds it
    EffectItem* item = nullptr;             // the changed item (kind 1), else null
    const Edit::Object* source = nullptr;   // the object split (kind 3) or separated (kind 6), else null
    std::wstring path;                      // the file given (kind 2), variables not yet expanded
    int32_t previousFrame = 0;              // the start (kind 4) or end (kind 5) before the drag
    int32_t track = 0;                      // the audio track of a separated object (kind 6)
};

class EffectBase {
public:
    using Image = std::shared_ptr<Media::ResourceBuffer>;
    using Audio = std::shared_ptr<Media::AudioBuffer>;

    // Takes a new id from the program-wide counter. name must live for the whole run (the registry
    // and the identity tests compare this pointer); category starts empty.
    EffectBase(const wchar_t* name, uint8_t kind, uint8_t media);
    // Frees the item vector, never the items.
    virtual ~EffectBase();
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // Render operations; the defaults that throw raise "not implement." with the place
    // "Effect::EffectBase::<operation>".
    virtual Image inputVideo(Render::RenderingObject& context);
    virtual void preInputVideo(Render::RenderingObject& context);
    virtual void outputVideo(Render::RenderingObject& context, Media::RenderBuffer& target, const Image& image);
    virtual void collectAnchors(Render::RenderingObject& context, int width, int height);
    virtual OutputView& getOutputView(OutputView& view, Render::RenderingObject& context);
    virtual Image filterVideo(Render::RenderingObject& context, const Image& image);
    virtual void controlVideo(Render::RenderingObject& context);
    virtual Audio inputAudio(Render::RenderingObject& context);
    virtual void preInputAudio(Render::RenderingObject& context);
    virtual void outputAudio(Render::RenderingObject& context, Media::AudioBuffer& target, const Audio& audio);
    virtual Audio filterAudio(Render::RenderingObject& context, const Audio& audio);
    virtual void controlAudio(Render::RenderingObject& context);

    // The input to create with this output when the output is placed alone; null for most.
    virtual EffectDefine* getPairedInputEffect();
    // The translated name while translation is on, else the registry name.
    virtual const wchar_t* getDisplayName();
    virtual int getTrackCount(int kind);
    virtual EffectItem* getLayerRange();
    virtual std::shared_ptr<Media::WaveformBuffer> getWaveform();
    virtual double getWaveformPosition(Render::RenderingObject& context);
    virtual bool anchorEvent(Anchor::AnchorEvent& event);
    virtual bool notifyEvent(EffectEvent& event);
    virtual bool acceptsFile(Edit::Object& object, const std::wstring& path);
    // Sets the initial values of a fresh instance (the prototype at registration).
    virtual void initializeNew(EffectDefine* define);
    virtual void updateItemState();
    virtual void customizeSettingControls(Component::EffectSettingPanel& panel);
    // A new instance of the same class with its items at the class defaults.
    virtual std::shared_ptr<EffectBase> create() = 0;
    // create() with the new item list made at this effect's item count.
    std::shared_ptr<EffectBase> createInstance();
    // Builds what every instance of the class shares; called once, on the prototype.
    virtual void createCommonResource();
    // Takes the shared resources from the prototype of the same class.
    virtual void shareResource(const EffectBase* prototype);

    // Reports a change of item to notifyEvent as kind 1 when the item's notify flag is set.
    void notifyItemUpdate(Edit::UpdateSection* section, Edit::Object* object,
                          const std::shared_ptr<EffectBase>& effect, EffectItem* item);

    // Parameter text (effect/effect_param_text.cpp). The writer has its section header written.
    void saveIniSectionParameter(System::IniFile::Save& writer) const;
    void savePresetSectionParameter(System::IniFile::Save& writer, const EffectPresetTarget& target) const;
    void loadIniSectionParameter(const System::IniFile::SectionRef& section);
    void loadZnoSectionParameter(const System::IniFile::SectionRef& section);
    // The item an old-script key maps to through effect.conf ("OldScript." + name), or null.
    EffectItem* findOldScriptItem(const std::wstring& key) const;
    // Copies item values and hidden flags from another instance of the same effect. Throws
    // "different effect." / "different number of items." before changing anything.
    void setItemData(const EffectBase& other);

    // The last id handed out (0 before the first effect).
    static int64_t lastId();

    const int64_t id;
    const wchar_t* const name;
    // The small fields together: one word for all seven (every object holds a few effects).
    uint8_t kind;
    uint8_t media;
    uint8_t menuMedia;
    uint8_t filterObject = 0;
    uint8_t disabled = 0;
    uint8_t folded = 0;
    uint8_t locked = 0;
    const wchar_t* category = L"";
    std::vector<EffectItem*> items;

private:
    // Keeps the translated text returned by getDisplayName; made by its first call.
    std::unique_ptr<std::wstring> displayName_;
};

} // namespace Effect
