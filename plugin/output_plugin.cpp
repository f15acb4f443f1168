/*
 * Implements the base writer's registration of its settings section and "order" key, the summary
 * text of its save dialog's extension area, and that area's layout and Setting button. bindOrder
 * must run before any setting is read: it fixes section, points the parameter list at it, rebinds
 * "order" to the ini and then lets a subclass bind its own keys. In the dialog, initDialog fills
 * and sizes both controls and ends with resize, which puts the button under OK and fits the
 * summary to its left; command handles only the button.
 */
#include "plugin/output_plugin.h"

#include "core/exception.h"
#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/scene.h"
#include "platform/window/dialog_window.h"
#include "plugin/output_file.h"

#include <cmath>
#include <cstdlib>

namespace Plugin {

namespace {

// Control ids of the summary text and the Setting button inside the extension area, looked up in
// the dialog window.
constexpr int SummaryId = 1003;
constexpr int SettingButtonId = 1002;

} // namespace

OutputPlugin::OutputPlugin() = default;

OutputPlugin::~OutputPlugin() = default;

void OutputPlugin::bindOrder(int32_t index) {
    // parameters.section keeps the pointer from section.c_str(), so section must not be reassigned
    // later without setting parameters.section again.
    section = "Output." + System::toUtf8(name);
    parameters.section = section.c_str();
    // The default is set before binding, so without a saved "order" key the writer keeps its
    // registration index.
    orderParameter_.defaultValue = index;
    order = index;
    // Drops any earlier binding first, so calling bindOrder again leaves exactly one.
    orderBinding_.reset();
    // Without an ini instance nothing is loaded and order stays index.
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        orderBinding_ = std::make_unique<System::Config::Binding>(parameters, *ini);
    bindConfig(section.c_str());
}

// The base has no keys of its own; writers with settings override this.
void OutputPlugin::bindConfig(const char*) {}

void OutputPlugin::showSetting() { throw System::makeException("Plugin::OutputPlugin::showSetting", "not implement."); }

std::wstring OutputPlugin::getSettingText() { return name; }

std::wstring OutputPlugin::getInfoText() { return infoText(OutputScene::current(), flags); }

std::wstring OutputPlugin::infoText(const OutputScene& scene, int32_t flags) {
    if (!(flags & (FlagVideo | FlagAudio)))
        return {};
    std::wstring text = System::formatString(L"%dx%d / ", scene.width, scene.height);
    // A still image has no rate or duration, so only its size is shown.
    if (flags & FlagImage)
        return text;
    if (flags & FlagVideo)
        text += System::toStringTrimmed(Edit::Scene::frameRateToDouble(scene.rate, scene.scale)) + L"fps / ";
    if (flags & FlagAudio)
        text += System::toStringTrimmed(scene.audioRate / 1000.0) + L"khz / ";
    const int32_t frames = scene.outputFrameCount();
    // d is the output length in seconds; a rate of 0 gives 0 instead of a division by zero.
    const double d = scene.rate > 0 ? double(frames) * scene.scale / scene.rate : 0.0;
    const double a = std::fabs(d);
    const int64_t whole = int64_t(a);
    // The sign is printed apart from the absolute parts, minutes are not wrapped into hours, and
    // hundredths are truncated: 450 frames at rate 30, scale 1 give 15.0 s and "00:15.00"; 12.345
    // s gives "00:12.34".
    text += System::formatString(L"%ls%02d:%02d.%02d", d < 0 ? L"-" : L"", int(whole / 60), int(whole % 60),
                                 int(int64_t(a * 100) % 100));
    // The label is added only when both ends of the range selection are set.
    if (scene.rangeStart >= 0 && scene.rangeEnd >= 0)
        text += L"(" + Translate::dialogText(L"選択範囲") + L")";
    text += L" / ";
    return text;
}

bool OutputPlugin::chooseFile(std::wstring& path, bool defaultExtension, bool overwritePrompt) {
    // Only a writer with FlagSetting passes itself as the dialog's extension, so its summary and
    // button appear only then.
    return Dialog::showSaveFileDialog(path, fileFilter, name.c_str(), (flags & FlagSetting) ? this : nullptr,
                                      defaultExtension, overwritePrompt ? Platform::OFN_OVERWRITEPROMPT : 0);
}

void OutputPlugin::initDialog() {
    // Either control may be missing; each step below touches only those found.
    Platform::WindowHandle summary = Platform::dialogControl(window, SummaryId);
    Platform::WindowHandle button = Platform::dialogControl(window, SettingButtonId);
    if (summary) {
        Platform::setControlFont(summary, font);
        Platform::setControlText(summary, getInfoText() + getSettingText());
    }
    if (button) {
        Platform::setControlFont(button, font);
        Platform::setControlText(button, Translate::dialogText(L"設定"));
    }
    // Without the dialog's OK button, both controls keep their template sizes and resize is not
    // called.
    if (!okButton)
        return;
    const Platform::Rect ok = Platform::controlScreenRect(okButton);
    if (button) {
        const Platform::Rect r = Platform::controlRect(button);
        // The button takes OK's width and height; the summary keeps its width but takes OK's
        // height, so they share one row.
        Platform::setControlRect(button, r.left, r.top, ok.width(), ok.height());
    }
    if (summary) {
        const Platform::Rect r = Platform::controlRect(summary);
        Platform::setControlRect(summary, r.left, r.top, r.width(), ok.height());
    }
    resize();
}

void OutputPlugin::resize() {
    if (!okButton || !window)
        return;
    // The button stands under the dialog's OK button; the summary fills the room to its left.
    const int x = Platform::controlScreenRect(okButton).left - Platform::controlScreenRect(window).left;
    // The button moves to OK's left edge, relative to the dialog window, keeping its top and size.
    if (Platform::WindowHandle button = Platform::dialogControl(window, SettingButtonId)) {
        const Platform::Rect r = Platform::controlRect(button);
        Platform::setControlRect(button, x, r.top, r.width(), r.height());
    }
    if (Platform::WindowHandle summary = Platform::dialogControl(window, SummaryId)) {
        const Platform::Rect r = Platform::controlRect(summary);
        // The summary ends 8 pixels before the button and is never negative: x 300 and left 10
        // give a width of 282.
        Platform::setControlRect(summary, r.left, r.top, std::max(x - r.left - 8, 0), r.height());
    }
}

void OutputPlugin::command(int id) {
    if (id != SettingButtonId)
        return;
    // The base throws, so a FlagSetting writer must override showSetting; if it throws, the
    // summary is left unchanged.
    showSetting();
    if (Platform::WindowHandle summary = Platform::dialogControl(window, SummaryId))
        Platform::setControlText(summary, getSettingText());
}

} // namespace Plugin
