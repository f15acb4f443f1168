#pragma once
// The one holder of the drawing resources every window and effect shares: stroke styles, the text
// formats of the interface, the built-in figure outlines, the GPU state lists and common shaders, the
// dialog fonts, the figure and transition lists and the two noise tables. Created once on the UI thread at start-up, after
// the settings, 2-D and Direct3D services, and released at shutdown; users reach its lists through the
// mix-ins below, whose pointers are taken at construction (the service must exist by then).
//
// Threads: built on the UI thread; afterwards its lists are read without a lock from the UI thread and
// the render workers. The round stroke style that both use is made during construction.

#include "core/singleton.h"
#include "media/com_resource.h"
#include "media/figure_list.h"
#include "media/noise_texture.h"
#include "media/path_data.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/text_resources.h"
#include "media/transition_list.h"

#include <QFont>
#include <vector>

namespace Resource {

// The two fonts of the dialogs' native controls, from style.conf [Font] "Control" ("size[,family]").
class GdiFontList {
public:
    GdiFontList();
    QFont normal;
    QFont bold;
};

class ResourceService {
public:
    ResourceService();
    ~ResourceService();
    ResourceService(const ResourceService&) = delete;
    ResourceService& operator=(const ResourceService&) = delete;

    // The live service; throws when none exists.
    static ResourceService& Get();

    // Members in construction order; destruction runs in reverse.
    StrokeStyleList strokeStyles;
    TextFormatList textFormats;
    std::vector<PathData> figurePaths;
    ShaderLists shaderLists; // the sampler, blend and rasterizer states and the common shaders
    GdiFontList gdiFonts;
    FigureList figures;
    TransitionList transitions;
    // The noise tables of the shaders, made on first use (by the object render worker).
    Media::ComResource<Media::ResourceBuffer> randomBuffer{Media::createRandomBuffer};
    Media::ComResource<Media::ResourceBuffer> noiseBuffer{Media::createNoiseBuffer};
};

// Mix-ins: a pointer into the live service, taken at construction.
class StrokeStyleResource {
protected:
    StrokeStyleResource() : strokeStyles(&ResourceService::Get().strokeStyles) {}
    StrokeStyleList* strokeStyles;
};

class FontResource {
protected:
    FontResource() : textFormats(&ResourceService::Get().textFormats) {}
    TextFormatList* textFormats;
};

class FigureResource {
protected:
    FigureResource() : figures(&ResourceService::Get().figures) {}
    FigureList* figures;
};

// The wipe filter's list; null while no service exists (registries of tools and tests), whose wipes
// then leave pictures as they are.
class TransitionResource {
protected:
    TransitionResource() {
        if (auto* service = System::Singleton<ResourceService>::instance())
            transitions = &service->transitions;
    }
    TransitionList* transitions = nullptr;
};

} // namespace Resource
