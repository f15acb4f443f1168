/*
 * Helpers for the preview UI tests. They write a stereo sine WAV, set the current scene's size and
 * rate through an update section, and build a scene of a figure plus a tone object, waiting until
 * the preview holds a bitmap. They also read back the main window's picture and check a level
 * meter's pixel against the configured green colour. A static initialiser sets the list panels
 * hidden before any test runs.
 */
#include "tests/ui/preview/preview_fixture.h"

#include "edit/edit_command.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_service.h"
#include "media/render_target_window.h"
#include "media/style_config.h"
#include "media/style_set.h"
#include "tests/support/ui_thread.h"
#include "tests/support/wave_file.h"
#include "ui/preview/preview_edit_component.h"
#include "window/window_service.h"

#include <QColor>

#include <cmath>
#include <vector>

namespace PreviewTest {

namespace {

// These tests place their input by the main window's layout before the list panels joined it.
const bool listPanelsHidden = [] {
    // The lambda runs during static initialisation, so the setting is in place before the timeline
    // fixture starts the program.
    TimelineTest::hiddenAtStart() = {"Window.object.list", "Window.scene.list"};
    return true;
}();

} // namespace

using namespace TimelineTest;

std::string writeSineWave(const ::Test::TempDir& dir, const char* name, double seconds) {
    const uint32_t rate = 44100;
    // The frame count truncates: 0.5 s gives 22050 frames.
    const size_t count = size_t(seconds * rate);
    // The samples are interleaved stereo, so each frame writes the same value to both channels.
    std::vector<int16_t> samples(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // 16384 is half of the int16 range. At i = 25 the phase is 2π·440·25/44100 ≈ 1.567 rad,
        // close to the peak, so v ≈ 16384.
        const auto v = int16_t(std::lround(16384 * std::sin(2 * M_PI * 440 * double(i) / rate)));
        samples[2 * i] = v;
        samples[2 * i + 1] = v;
    }
    const std::string path = (dir / name).string();
    ::Test::writeFile(path, ::Test::pcm16Wave(rate, 2, samples));
    return path;
}

void setScene640x360() {
    // A scene setting: the scene listeners (the footer among them) hear of it, as after the dialog.
    Edit::UpdateSection section(edit());
    section.sceneEvent = true;
    section.sceneId = section.scene().id;
    section.scene().width = 640;
    section.scene().height = 360;
    section.scene().rate = 30;
    section.scene().scale = 1;
}

bool makeToneScene(const std::string& tone) {
    setScene640x360();
    addFigure(0, 0, 59);
    const std::wstring path = System::toWide(tone);
    const wchar_t* name = Effect::EffectService::getEffectNameForFile(path.c_str());
    // A null name means no effect takes this file, so no object is made.
    if (!name)
        return false;
    if (!Edit::EditCommand::createObject(edit(), name, 1, 0, Edit::EditCommand::fileInitialiser(path)))
        return false;
    edit().setCurrentFrame(0);
    auto* preview = Component::PreviewEditComponent::current();
    return ::Test::pumpUntil([&] { return preview->preview.hasBitmap(); }, 60000);
}

QImage shot() { return Window::WindowService::current()->windowTarget->image(); }

QRect toQRect(const Window::Rect& r) { return QRect(r.x, r.y, r.w, r.h); }

bool greenLit(const Component::LevelMeterControl& meter) {
    pump();
    const auto colours = Resource::parseColorList(Media::StyleConfig::readText("Color", "LevelMeterGreen"));
    // With no colour configured there is nothing to compare, so the check reads as unlit.
    if (colours.empty())
        return false;
    const QColor lit = QColor::fromRgbF(colours[0].r, colours[0].g, colours[0].b);
    // The pixel sampled is 2 px in plus half a bar width across, and 2 px above the meter's bottom
    // edge.
    const QColor pixel(shot().pixel(meter.fullRect.x + 2 + meter.barWidth / 2, meter.fullRect.y + meter.fullRect.h - 2));
    // Each channel allows ±2 to absorb rounding from the float colour.
    return std::abs(pixel.red() - lit.red()) <= 2 && std::abs(pixel.green() - lit.green()) <= 2 &&
           std::abs(pixel.blue() - lit.blue()) <= 2;
}

} // namespace PreviewTest
