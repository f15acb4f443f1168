#pragma once
// The footer texts of the main window and its caption. Two format texts of style.conf [Format],
// "FooterLeft" and "FooterRight", hold variables in braces ({ProjectName}, {SceneName}, {Resolution},
// {FrameRate}, {SamplingRate}, {CurrentTime}, {TotalTime}, {CurrentFrame}, {TotalFrame}) that are
// expanded from the open project, the current scene and the cursor frame whenever the scene, the frame
// or an object changes. Not a window: no input, no paint of its own (the window service paints the
// footer when a text changed).
//
// Made by the entry function after the timeline window, held by a System::Singleton; driven only by
// its three listeners, which it removes when destroyed. UI thread only.

#include "core/event_service.h"

#include <string>

namespace Edit {
class EditService;
}
namespace Window {
class WindowService;
}

namespace Component {

class StatusComponent : public Event::EventInstance {
public:
    StatusComponent();

    // The value of a variable (name without braces); an unknown name logs a warning and gives "".
    std::wstring expandStatusVariable(const std::wstring& name);
    // A number printed with "%f" without its trailing zeros and point (29.97003, 44.1, 30).
    static std::wstring numberText(double value);
    // "[-]hh:mm:ss.cc" of a time in seconds.
    static std::wstring timeText(double seconds);

    void updateSceneInfo();
    void updateTimes();
    void updateFooter();
    void updateTitle();

    Edit::EditService& edit;
    Window::WindowService* windows;
    int shownFrame = -1;
    int shownLastFrame = -1;
    std::wstring leftFormat, rightFormat;
    std::wstring leftText, rightText;
    // Value texts, at most 15 characters each.
    std::wstring currentTime, totalTime, currentFrame, totalFrame, resolution, frameRate, samplingRate;
    std::wstring projectName, sceneName;

private:
    void onFrame(int frame);
    std::wstring expanded_; // the value handed to the tag scanner
};

} // namespace Component
