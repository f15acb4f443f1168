// Plug-ins on the real main window: the sample plug-ins built in C from the public headers are put
// into the plug-in folder and trusted at start-up, then used as a user uses them. A generic plug-in's
// layer entry edits the project (timeline and preview show it, one undo takes it back, its data goes
// through a save and a load); a reader a generic plug-in hands over opens its files; the sample
// filter plug-in, added from the timeline's menu, inverts the preview as computed here. Under a
// virtual display the inverted preview is saved as build/screenshots/plugin_filter.png (two circles,
// salmon and steel blue: red-orange and sky blue inverted by 30 %, the filter object on layer 3).

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/ui/timeline/installed_plugins.h"

#include "core/text.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "media/render_target_window.h"
#include "platform/window/message_box.h"
#include "plugin/common_plugin_service.h"
#include "plugin/module_service.h"
#include "plugin/plugin_module.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/plugin/sample/sample_generic.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "ui/menu/object_menu.h"
#include "ui/preview/preview_edit_component.h"
#include "window/window_service.h"

#include <QColor>
#include <QImage>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

// A named namespace: the folder's test files compile in batches.
namespace PluginWindowTest {

using namespace TimelineTest;
namespace fs = std::filesystem;

// The current scene at 640 x 360, as after the scene dialog.
void smallScene() {
    Edit::UpdateSection section(edit());
    section.sceneEvent = true;
    section.sceneId = section.scene().id;
    section.scene().width = 640;
    section.scene().height = 360;
}

Component::PreviewEditComponent& preview() { return *Component::PreviewEditComponent::current(); }

// The window point where the preview shows the scene point (x, y).
QPoint previewPoint(double x, double y) {
    auto& control = preview().preview;
    const auto rect = control.getImageRect();
    return {control.video.fullRect.x + int(std::lround(rect.left + (x + 0.5) * rect.width() / scene().width - 0.5)),
            control.video.fullRect.y + int(std::lround(rect.top + (y + 0.5) * rect.height() / scene().height - 0.5))};
}

// What the window shows there.
QColor previewPixel(double x, double y) {
    return QColor(Window::WindowService::current()->windowTarget->image().pixel(previewPoint(x, y)));
}

bool near(const QColor& c, int r, int g, int b, int tolerance) {
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

std::string rgbText(const QColor& c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

// Waits until the preview shows a colour near (r, g, b) at the scene point; false after 20 s.
bool previewShows(double x, double y, int r, int g, int b, int tolerance = 3) {
    return ::Test::pumpUntil([&] { return preview().preview.hasBitmap() && near(previewPixel(x, y), r, g, b, tolerance); },
                             20000);
}

// The timeline's object area at a frame of a layer's row, where an object's bar lies.
QColor barPixel(int frame, int layer) {
    repaint();
    auto& t = timeline();
    const QImage image = t.renderWindow().windowTarget->image();
    return QColor(image.pixel(areaPoint(frame, layer, 1).x(), areaPoint(frame, layer).y() + t.layerHeight / 4));
}

// The module of a generic plug-in as the running program loaded it.
void* loadedModule(const wchar_t* name) {
    for (const auto& plugin : Plugin::CommonPluginService::current()->plugins)
        if (plugin->name == name && plugin->module)
            return plugin->module->handle();
    return nullptr;
}

// A green figure 200 pixels right of the middle, as get_object_alias gives it; the figure is made
// and deleted again in the same edit section, through the plug-in's own edit handle.
std::string greenFigureAlias(EDIT_HANDLE* handle) {
    static std::string alias;
    alias.clear();
    EXPECT_TRUE(handle->call_edit_section([](EDIT_SECTION* edit) {
        OBJECT_HANDLE figure = edit->create_object(u"図形", 0, 0, 20);
        EXPECT_TRUE(edit->set_object_item_value(figure, u"図形", u"色", "30d040"));
        EXPECT_TRUE(edit->set_object_item_value(figure, u"標準描画", u"X", "200"));
        const char* written = edit->get_object_alias(figure);
        alias = written ? written : "";
        edit->delete_object(figure);
    }));
    return alias;
}

// The object on a layer covering a frame, or null.
std::shared_ptr<Edit::Object> objectAt(int layer, int frame) {
    return layer < scene().getLayerCount() ? scene().getLayer(layer).findObjectAt(frame) : nullptr;
}

// The layer entry of the sample generic plug-in, chosen from the empty-place menu: in one callback it
// makes a figure, an object of an ffmpeg-made clip and one from an alias, moves the figure and renames
// it. The timeline draws their bars and the preview shows them; one undo takes all back. The data the
// plug-in keeps in the project comes back when the saved project is dropped on the preview.
TEST(TimelinePlugin, AGenericPluginsLayerEntryEditsWhatTimelineAndPreviewShowInOneUndoStep) {
    ::Test::TempDir dir("korvel-timeline-generic");
    const fs::path clip = dir / "clip.avi";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=0xdc5028:size=96x72:rate=30 -frames:v 40 -c:v mpeg4 -q:v 2 " +
                                  ::Test::quoted(clip)));
    const fs::path project = dir / "kept.kvp2";
    InstalledPlugins installed({KORVEL_SAMPLE_GENERIC_PLUGIN});
    runInProgram([&] {
        void* module = loadedModule(L"sample_generic");
        ASSERT_TRUE(module);
        SAMPLE_STATE* state = reinterpret_cast<SampleStateProc>(dlsym(module, "SampleState"))();
        EDIT_HANDLE* handle = reinterpret_cast<SampleEditHandleProc>(dlsym(module, "SampleEditHandle"))();
        ASSERT_TRUE(state && handle);
        smallScene();
        setZoom(10000);
        const std::string alias = greenFigureAlias(handle);
        ASSERT_NE(alias.find("X="), std::string::npos) << alias;
        ASSERT_EQ(scene().getLayerCount() > 0 ? scene().getLayer(0).objects.size() : 0u, 0u);
        const auto path = System::toUtf16(clip.wstring());
        std::memcpy(state->clip, path.c_str(), (path.size() + 1) * sizeof(char16_t));
        std::strncpy(state->alias, alias.c_str(), sizeof state->alias - 1);

        // Before: an empty scene, black in the preview.
        edit().setCurrentFrame(20);
        ASSERT_TRUE(previewShows(320, 180, 0, 0, 0));

        chooseAt(300, 6, {L"プラグイン"}, L"サンプル配置");
        ASSERT_EQ(state->layer_menu_runs, 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(state->made[i], nullptr) << i;
        // The figure moved from layer 0 to layer 3 at frame 40 and renamed; the clip on layer 1 from
        // frame 0; the alias's figure on layer 2 at 10 for 20 frames.
        const auto figure = objectAt(3, 50), movie = objectAt(1, 20), aliased = objectAt(2, 20);
        ASSERT_TRUE(figure && movie && aliased);
        EXPECT_EQ(figure->name, L"moved by plug-in");
        EXPECT_EQ(figure->start, 40);
        EXPECT_FALSE(objectAt(0, 5));
        EXPECT_EQ(std::wstring(movie->effects.front()->name), L"動画ファイル");
        EXPECT_EQ(std::make_pair(aliased->start, aliased->end), std::make_pair(10, 29));
        // The bars: drawn where the objects are, not where the figure was made (row 4 stays empty).
        EXPECT_NE(barPixel(5, 1).rgb(), barPixel(5, 4).rgb());
        EXPECT_NE(barPixel(15, 2).rgb(), barPixel(15, 4).rgb());
        EXPECT_NE(barPixel(45, 3).rgb(), barPixel(45, 4).rgb());
        EXPECT_EQ(barPixel(5, 0).rgb(), barPixel(5, 4).rgb());
        // The preview at frame 20: the clip's colour in the middle, the alias's green figure right of it.
        edit().setCurrentFrame(20);
        EXPECT_TRUE(previewShows(320, 180, 0xdc, 0x50, 0x28, 8)) << rgbText(previewPixel(320, 180));
        EXPECT_TRUE(previewShows(520, 180, 0x30, 0xd0, 0x40)) << rgbText(previewPixel(520, 180));
        // At frame 50 the moved figure (white) alone.
        edit().setCurrentFrame(50);
        EXPECT_TRUE(previewShows(320, 180, 255, 255, 255)) << rgbText(previewPixel(320, 180));
        EXPECT_TRUE(previewShows(520, 180, 0, 0, 0)) << rgbText(previewPixel(520, 180));

        // One undo: the scene as before, in the timeline and in the preview.
        undo().undo();
        EXPECT_FALSE(objectAt(3, 50) || objectAt(1, 20) || objectAt(2, 20)) << "one undo takes the callback back";
        EXPECT_EQ(barPixel(5, 1).rgb(), barPixel(5, 4).rgb());
        EXPECT_EQ(barPixel(45, 3).rgb(), barPixel(45, 4).rgb());
        EXPECT_TRUE(previewShows(320, 180, 0, 0, 0)) << rgbText(previewPixel(320, 180));

        // Saved with the plug-in's data, then dropped on the preview after a change.
        undo().redo();
        ASSERT_TRUE(objectAt(3, 50));
        std::strcpy(state->save_text, "kept by the plug-in");
        for (int i = 0; i < 8; ++i)
            state->save_bytes[i] = static_cast<unsigned char>(0x0f + 0x21 * i);
        ASSERT_TRUE(edit().saveProject(project.wstring(), false));
        EXPECT_EQ(state->saves, 1);
        undo().undo();
        state->loaded_text[0] = 0;
        std::memset(state->loaded_bytes, 0, sizeof state->loaded_bytes);
        const int loads = state->loads;
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDNO; });
        const auto& video = preview().preview.video.fullRect;
        dropFiles({project.string()}, QPoint(video.x + 10, video.y + 10));
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        EXPECT_GT(state->loads, loads);
        EXPECT_STREQ(state->loaded_text, "kept by the plug-in");
        EXPECT_TRUE(state->loaded_binary);
        EXPECT_EQ(std::memcmp(state->loaded_bytes, state->save_bytes, 8), 0);
        ASSERT_TRUE(objectAt(3, 50));
        EXPECT_EQ(objectAt(3, 50)->name, L"moved by plug-in");
        edit().setCurrentFrame(20);
        EXPECT_TRUE(previewShows(520, 180, 0x30, 0xd0, 0x40)) << rgbText(previewPixel(520, 180));
    });
    EXPECT_TRUE(Menu::pluginMenuList().layerMenu.empty()) << "the entries go with the plug-in service";
}

// A reader handed over by a generic plug-in while it registers opens files of its extension once
// the program is up: the file dropped on the timeline becomes a video object the preview shows.
TEST(TimelinePlugin, AReaderAGenericPluginHandsOverOpensItsFilesAfterStartUp) {
    ::Test::TempDir dir("korvel-timeline-reader");
    const fs::path file = dir / "colour.kvsr";
    std::ofstream(file) << "any";
    InstalledPlugins installed({KORVEL_SAMPLE_GENERIC_READER_PLUGIN});
    runInProgram([&] {
        smallScene();
        setZoom(10000);
        dropFiles({file.string()}, areaPoint(0, 0, 2));
        const auto placed = objectsOn(0);
        ASSERT_EQ(placed.size(), 1u) << "the drop was refused";
        EXPECT_EQ(placed[0]->end - placed[0]->start + 1, 30);
        edit().setFocusObject(nullptr); // its anchors would cover the middle
        edit().setCurrentFrame(5);
        EXPECT_TRUE(previewShows(320, 180, 40, 160, 220, 2)) << rgbText(previewPixel(320, 180));
    });
}

// ---- the sample filter plug-in ----

// The first item with that caption in the menu or its submenus: its command, or 0.
int deepItemId(Platform::MenuHandle menu, const std::wstring& caption) {
    for (int i = 0; menu && i < Platform::menuItemCount(menu); ++i) {
        std::wstring item;
        Platform::menuItemTextByPosition(menu, i, item);
        if (const auto sub = Platform::subMenu(menu, i)) {
            if (const int id = deepItemId(sub, caption))
                return id;
        } else if (item == caption) {
            return Platform::menuItemId(menu, i);
        }
    }
    return 0;
}

// The sample's inversion of a straight 8-bit channel at t tenths of a percent, shown over black with
// the pixel's alpha.
int inverted(int in, int t, int alpha = 255) { return (in * (1000 - t) + (255 - in) * t) / 1000 * alpha / 255; }

// Scene points over the two figures (opaque) and over the empty background, where the frame is
// transparent: the inversion keeps alpha, so nothing shows there but the preview's black.
struct Probe {
    double x, y;
    int alpha;
    QColor before;
};

// Two figures of different colours, then the sample filter added as a filter object from the empty
// place's menu on the row above them, its "反転" track at 30 %: the preview shows every point as the
// sample's formula makes it of what was shown before.
void invertTwoFigures() {
    smallScene();
    setZoom(10000);
    const auto left = addFigure(0, 0, 99, {200, 60, 30}), right = addFigure(1, 0, 99, {20, 140, 250});
    {
        Edit::UpdateSection section(edit());
        section.objectEvent = true;
        for (const auto& [object, x] : {std::make_pair(left, -150.0), std::make_pair(right, 130.0)})
            for (const auto& effect : object->effects)
                for (Effect::EffectItem* item : effect->items)
                    if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                        if (item->label == L"X" || item->label == L"サイズ")
                            number->setValue(item->label == L"X" ? x : 200, 0);
    }
    edit().setCurrentFrame(10);
    ASSERT_TRUE(previewShows(170, 180, 200, 60, 30)) << rgbText(previewPixel(170, 180));
    ASSERT_TRUE(previewShows(450, 200, 20, 140, 250)) << rgbText(previewPixel(450, 200));
    std::vector<Probe> probes = {
        {170, 180, 255, {}}, {120, 110, 255, {}}, {450, 200, 255, {}}, {500, 250, 255, {}}, {320, 40, 0, {}}};
    for (auto& probe : probes)
        probe.before = previewPixel(probe.x, probe.y);

    contextMenu(areaPoint(0, 2, 2), [](Platform::MenuHandle menu) {
        const int id = deepItemId(subMenuAt(menu, {L"フィルタオブジェクトを追加"}), L"サンプル反転");
        EXPECT_GT(id, 0) << "the plug-in's filter is not offered as a filter object";
        return id;
    });
    const auto filters = objectsOn(2);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_LE(filters[0]->start, 10);
    Effect::EffectItemNumber* track = nullptr;
    for (const auto& effect : filters[0]->effects)
        for (Effect::EffectItem* item : effect->items)
            if (std::wstring(effect->name) == L"サンプル反転" && item->label == L"反転")
                track = dynamic_cast<Effect::EffectItemNumber*>(item);
    ASSERT_TRUE(track) << "the filter object holds the plug-in's filter with its track";
    {
        Edit::UpdateSection section(edit());
        section.objectEvent = true;
        track->setValue(30, 0);
    }
    edit().setCurrentFrame(10);
    const auto& first = probes.front();
    ASSERT_TRUE(previewShows(first.x, first.y, inverted(first.before.red(), 300), inverted(first.before.green(), 300),
                             inverted(first.before.blue(), 300), 2))
        << rgbText(previewPixel(first.x, first.y));
    for (const auto& probe : probes) {
        const QColor now = previewPixel(probe.x, probe.y);
        EXPECT_TRUE(near(now, inverted(probe.before.red(), 300, probe.alpha),
                         inverted(probe.before.green(), 300, probe.alpha), inverted(probe.before.blue(), 300, probe.alpha), 2))
            << probe.x << "," << probe.y << ": " << rgbText(probe.before) << " -> " << rgbText(now);
    }
}

// With a generic plug-in beside it: both load in one start (each through its own descriptor).
TEST(TimelinePlugin, AFilterPluginAddedFromTheMenuInvertsThePreviewAsComputed) {
    InstalledPlugins installed({KORVEL_SAMPLE_FILTER_PLUGIN, KORVEL_SAMPLE_GENERIC_PLUGIN});
    runInProgram([] {
        const auto& entries = Menu::pluginMenuList().layerMenu;
        ASSERT_EQ(entries.size(), 1u) << "the generic plug-in loaded after the filter plug-in";
        EXPECT_EQ(entries[0].name, L"サンプル配置");
        invertTwoFigures();
    });
}

// The child's part: only under the parent's display.
TEST(TimelinePluginScreenshotScene, DISABLED_InvertedPreview) {
    const char* file = std::getenv("KORVEL_PLUGIN_SHOT");
    if (!file)
        GTEST_SKIP() << "run by TimelinePluginScreenshot under a virtual display";
    InstalledPlugins installed({KORVEL_SAMPLE_FILTER_PLUGIN});
    runInProgram([&] {
        invertTwoFigures();
        ::Test::pumpUntil([] { return false; }, 300);
        ASSERT_TRUE(saveScreen(file));
        // On the screen as computed: the left figure's colour inverted by 30 %.
        const QImage picture(QString::fromUtf8(file));
        ASSERT_FALSE(picture.isNull());
        const QColor shown(picture.pixel(mainSurface()->mapToGlobal(previewPoint(170, 180))));
        EXPECT_TRUE(near(shown, inverted(200, 300), inverted(60, 300), inverted(30, 300), 4)) << rgbText(shown);
    });
}

TEST(TimelinePluginScreenshot, TheInvertedPreviewUnderAVirtualDisplay) {
    const fs::path shot = fs::path(KORVEL_BINARY_DIR) / "screenshots" / "plugin_filter.png";
    fs::create_directories(shot.parent_path());
    fs::remove(shot);
    if (!runUnderDisplay("TimelinePluginScreenshotScene.*", {{"KORVEL_PLUGIN_SHOT", QString::fromStdString(shot.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(shot));
}

} // namespace PluginWindowTest
