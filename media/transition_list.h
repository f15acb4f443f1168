#pragma once
// The wipe shapes of the wipe filter and the wipe scene change: seven built-in wipes, then the PNG
// files of "%Transition%" in name order. Each entry makes a mask for a progress 0 .. 1: a picture
// whose alpha is 0 where nothing is revealed yet and 1 where the wipe has passed, with a soft edge.
//
// Lifetime: filled once on the UI thread while the render resource service is built, constant
// afterwards; the built-ins point into the service's figure outlines, which must outlive the list.
// Threads: masks are made on the video object worker, the one thread that issues the filters' GPU
// work: the threshold pass writes the shader list's shared small block, and the line, fan and blur
// cores write their classes' shared blocks.

#include "core/hook.h"
#include "media/select_shared_list.h"
#include "media/path_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Resource {

// The filter cores the built-in wipes run. They belong to the filter effects above this layer,
// which install them once when their classes are registered; the cores run on the registry's
// default instances, so a missing one throws "default effect not found".
struct TransitionCores {
    // In place: the half-plane (width 0) or band cut along angle degrees through the centre moved
    // by (x, y), with a soft edge of blur + 1 pixels.
    System::Hook<void(Media::ResourceBuffer& image, float angle, int32_t width, float x, float y, int32_t blur)>
        lineClip{"Resource::TransitionCores::lineClip"};
    // In place: the fan cut from base angle over range degrees around the centre moved by (x, y).
    System::Hook<void(Media::ResourceBuffer& image, float base, float range, float x, float y, int32_t blur,
                      bool centred)>
        angleClip{"Resource::TransitionCores::angleClip"};
    // A new picture: the box blur of size pixels, aspect 0, the canvas kept, edges repeated.
    System::Hook<std::shared_ptr<Media::ResourceBuffer>(const std::shared_ptr<Media::ResourceBuffer>& image,
                                                        int32_t size)>
        blur{"Resource::TransitionCores::blur"};
    // A still image file; null when it cannot be read. Empty: the image service decodes the file.
    System::Hook<std::shared_ptr<Media::ImageBuffer>(const std::wstring& path)> readImage{
        "Resource::TransitionCores::readImage"};
};
TransitionCores& transitionCores();

struct Transition {
    enum Kind { Figure = 0, Clock = 1, Horizontal = 2, Vertical = 3 };
    std::wstring name;
    const PathData* path = nullptr; // built-in outline; null for a PNG file
    float scale = 1.0f;             // the figure's size at progress 1, relative to the frame
    std::wstring file;              // full path of the PNG file; empty for a built-in wipe
    int kind = Figure;

    // A new width × height mask in the pipeline's format, owned by the caller; null for a side of 0
    // or an unreadable PNG file. blur in pixels; keepAspect: figures stay round, images uncut.
    std::shared_ptr<Media::ResourceBuffer> createMask(uint32_t width, uint32_t height, float progress, int32_t blur,
                                                      bool keepAspect) const;
    // The mask of a PNG entry: dark parts of the image are revealed first.
    std::shared_ptr<Media::ResourceBuffer> createImageMask(uint32_t width, uint32_t height, float progress,
                                                           int32_t blur, bool keepAspect) const;

private:
    std::shared_ptr<Media::ResourceBuffer> createFigureMask(uint32_t width, uint32_t height, float progress,
                                                            int32_t blur, bool keepAspect) const;
};

class TransitionList {
public:
    TransitionList();

    // Appends the built-ins (pointing into paths, the service's eight outlines) and the "*.png"
    // files of the folder (path variables expanded; a missing folder gives none), then fills the
    // choice list.
    void load(const std::vector<PathData>& paths, const std::wstring& folder);
    // The entries would point into a vector gone at the end of the statement.
    void load(std::vector<PathData>&& paths, const std::wstring& folder) = delete;

    const std::vector<Transition>& entries() const { return entries_; }
    const std::shared_ptr<Effect::SelectSharedList>& choices() const { return choices_; }
    // The names of the seven built-ins, for choice items made while no list exists (tools, tests).
    static const std::shared_ptr<Effect::SelectSharedList>& builtinChoices();

private:
    std::vector<Transition> entries_;
    std::shared_ptr<Effect::SelectSharedList> choices_;
};

} // namespace Resource
