/*
 * Keeps the footer texts and the main window title in step with the current scene and project.
 * Scene events refresh the scene info, times, footer and title; frame and object events refresh
 * only the times and footer, and only when the cursor or last frame changed. Each value is cached
 * as a short text, and the footer formats' brace tags are replaced with those cached texts.
 */
#include "ui/preview/status_component.h"

#include "core/wide_format.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "media/style_config.h"
#include "platform/window/frame_window.h"
#include "window/window_service.h"

#include <cmath>

namespace Component {

namespace {

// The value texts are fixed buffers of 16 characters: longer results are cut.
std::wstring cut(std::wstring text) {
    // 15 characters plus the terminator fill the 16-character buffer.
    if (text.size() > 15)
        text.resize(15);
    return text;
}

double seconds(int64_t frames, const Edit::Scene& scene) {
    // A rate below 1 counts as 1. With rate 30 and scale 1, 90 frames give 3.0 seconds.
    return static_cast<double>(frames) * scene.scale / std::max(1, scene.rate);
}

} // namespace

StatusComponent::StatusComponent()
    : Event::EventInstance(Event::EventService::current()), edit(System::Singleton<Edit::EditService>::get()),
      windows(Window::WindowService::current()), leftFormat(Media::StyleConfig::readText("Format", "FooterLeft")),
      rightFormat(Media::StyleConfig::readText("Format", "FooterRight")) {
    if (auto* events = eventService()) {
        addListener(events->sceneEvent, [this](int) {
            updateSceneInfo();
            updateTimes();
            updateFooter();
            updateTitle();
        });
        addListener(events->frameEvent, [this](int frame) { onFrame(frame); });
        // An object edit can change the last frame, so it goes through the same change check with
        // the unchanged cursor.
        addListener(events->objectEvent, [this](std::shared_ptr<Edit::Object>) { onFrame(edit.currentScene().cursorFrame); });
    }
}

void StatusComponent::onFrame(int frame) {
    const int last = edit.currentScene().lastFrame;
    // Unchanged cursor and length: the footer is left as it is.
    if (frame == shownFrame && last == shownLastFrame)
        return;
    shownFrame = frame;
    shownLastFrame = last;
    updateTimes();
    updateFooter();
}

std::wstring StatusComponent::numberText(double value) { return System::toStringTrimmed(value); }

std::wstring StatusComponent::timeText(double value) {
    const bool negative = value < 0;
    const double a = std::fabs(value);
    const int64_t s = static_cast<int64_t>(a);
    wchar_t text[64];
    // The seconds are split into hours, minutes and seconds, and the hundredths are truncated, not
    // rounded. For example, -3725.456 gives "-01:02:05.45".
    System::formatTo(text, 64, L"%ls%02d:%02d:%02d.%02d", negative ? L"-" : L"", static_cast<int>(s / 3600),
                  static_cast<int>(s % 3600 / 60), static_cast<int>(s % 60),
                  static_cast<int>(static_cast<int64_t>(a * 100) % 100));
    return text;
}

void StatusComponent::updateSceneInfo() {
    const auto& scene = edit.currentScene();
    std::wstring path = edit.project.path;
    System::FileName::expandVariable(path);
    const size_t slash = path.find_last_of(L"/\\");
    std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of(L'.');
    // The project name is the file name after variable expansion, without its directory and last
    // extension.
    projectName = dot == std::wstring::npos ? file : file.substr(0, dot);
    sceneName = scene.name;
    wchar_t text[64];
    System::formatTo(text, 64, L"%dx%d", scene.width, scene.height);
    resolution = cut(text);
    // Frames per second is rate divided by scale, with a scale below 1 counted as 1.
    frameRate = cut(numberText(static_cast<double>(scene.rate) / std::max(1, scene.scale)) + L"fps");
    // 48000 Hz becomes "48khz".
    samplingRate = cut(numberText(scene.audioRate / 1000.0) + L"khz");
}

void StatusComponent::updateTimes() {
    const auto& scene = edit.currentScene();
    currentTime = cut(timeText(seconds(scene.cursorFrame, scene)));
    // Frames are shown 1-based, and the total covers frames 0 to lastFrame, so 0..299 gives a
    // total of 300.
    totalTime = cut(timeText(seconds(static_cast<int64_t>(scene.lastFrame) + 1, scene)));
    currentFrame = cut(std::to_wstring(static_cast<int64_t>(scene.cursorFrame) + 1));
    totalFrame = cut(std::to_wstring(static_cast<int64_t>(scene.lastFrame) + 1));
}

std::wstring StatusComponent::expandStatusVariable(const std::wstring& name) {
    if (name == L"ProjectName")
        return projectName;
    if (name == L"SceneName")
        return sceneName;
    if (name == L"Resolution")
        return resolution;
    if (name == L"FrameRate")
        return frameRate;
    if (name == L"SamplingRate")
        return samplingRate;
    if (name == L"CurrentTime")
        return currentTime;
    if (name == L"TotalTime")
        return totalTime;
    if (name == L"CurrentFrame")
        return currentFrame;
    if (name == L"TotalFrame")
        return totalFrame;
    // An unknown tag is logged and expands to an empty text.
    System::Log::warn("Component::StatusComponent::expandStatusVariable", "invalid footer text variable. {%ls}",
                      name.c_str());
    return {};
}

void StatusComponent::updateFooter() {
    auto expand = [this](const std::wstring& format) {
        std::wstring text = format;
        System::replaceBraceTags(text, [this](const std::wstring& name) {
            // The callback returns a pointer into its result, so the text is kept in a member; a
            // local string would be gone by the time the pointer is read.
            expanded_ = expandStatusVariable(name);
            return expanded_.c_str();
        });
        return text;
    };
    leftText = expand(leftFormat);
    rightText = expand(rightFormat);
    if (windows)
        windows->setFooterText(leftText.c_str(), rightText.c_str());
}

void StatusComponent::updateTitle() {
    std::wstring path = edit.project.path;
    const size_t slash = path.find_last_of(L"/\\");
    // Unlike the project name, the title keeps the extension and does not expand variables; an
    // empty path falls back to the default title.
    std::wstring caption = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (caption.empty())
        caption = Window::WindowService::DefaultTitle;
    // The window text is set only when the caption changes.
    if (!windows || caption == windows->title)
        return;
    windows->title = caption;
    Platform::setWindowText(windows->mainWindow, caption);
}

} // namespace Component
