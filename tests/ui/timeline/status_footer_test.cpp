// The footer texts and the caption of the main window, as the program made by its entry function
// shows them.

#include "tests/ui/timeline/timeline_fixture.h"

#include "core/event_service.h"
#include "core/singleton.h"
#include "edit/edit_hooks.h"
#include "edit/update_section.h"
#include "tests/support/ui_thread.h"
#include "ui/preview/status_component.h"
#include "window/window_service.h"

#include <string>

namespace {

using namespace TimelineTest;

TEST(StatusFooter, FormatsExpandFromTheSceneAndTheCursor) {
    runInProgram([] {
        auto* status = System::Singleton<Component::StatusComponent>::instance();
        ASSERT_NE(status, nullptr);
        auto* windows = Window::WindowService::current();
        {
            // The scene values are set inside this scope, which closes before addFigure, so the
            // figure is added to the changed scene.
            Edit::UpdateSection section(edit());
            auto& s = section.scene();
            // 30000/1001 is the 29.97003 fps the second row expects; 300 frames then last 300 x
            // 1001 / 30000 = 10.01 s.
            s.rate = 30000;
            s.scale = 1001;
            s.audioRate = 48000;
            s.width = 640;
            s.height = 360;
            section.layerRefresh = true;
        }
        // Frames 0 to 299 make TotalFrame 300, and frame 0 shows as CurrentFrame 1.
        addFigure(0, 0, 299);
        edit().setCurrentFrame(0);
        struct Row {
            const wchar_t* format;
            const wchar_t* expected;
        } rows[] = {
            {L"{CurrentFrame}/{TotalFrame}", L"1/300"},
            {L"{FrameRate} {SamplingRate}", L"29.97003fps 48khz"},
            {L"{Resolution}", L"640x360"},
            {L"a{Unknown}b", L"ab"},
            {L"{Resolution}|{Resolution}", L"640x360|640x360"},
            {L"{TotalTime}", L"00:00:10.01"}, // 300 x 1001 / 30000 = 10.01 s
            {L"{ lone", L"{ lone"},
        };
        for (const auto& row : rows) {
            status->leftFormat = row.format;
            status->rightFormat = L"[{CurrentFrame}]";
            ::Test::LogRecorder log;
            auto* events = Event::EventService::current();
            int id = 0;
            // The scene event is what rewrites both footer texts from the formats just set.
            events->fireEvent(events->sceneEvent, id);
            EXPECT_EQ(windows->footer.leftText, row.expected) << row.format;
            EXPECT_EQ(windows->footer.rightText, L"[1]");
            const bool unknown = std::wstring(row.format).find(L"Unknown") != std::wstring::npos;
            bool warned = false;
            for (const auto& line : log.withType("WARN"))
                warned = warned || (line.tag == "Component::StatusComponent::expandStatusVariable" &&
                                    line.text == "invalid footer text variable. {Unknown}");
            EXPECT_EQ(warned, unknown) << row.format;
        }
        // The cursor moved: the frame texts follow; the same frame again changes nothing.
        status->leftFormat = L"{CurrentTime} {CurrentFrame}";
        // 45 x 1001 / 30000 = 1.5015 s shows as 00:00:01.50, and frame 45 as 46.
        edit().setCurrentFrame(45);
        EXPECT_EQ(windows->footer.leftText, L"00:00:01.50 46");
        // The marker text stays only if setting the same frame again skips the refresh.
        windows->footer.leftText = L"untouched";
        edit().setCurrentFrame(45);
        EXPECT_EQ(windows->footer.leftText, L"untouched");
        // Without a project file the caption is the program's name; with one, its file name.
        EXPECT_EQ(windows->title, L"Korvel Zandri2");
        // The path is set directly, so a scene event is fired by hand; ProjectName drops the
        // extension, the caption keeps it.
        edit().project.path = L"/tmp/somewhere/clip.kvp2";
        status->leftFormat = L"<{ProjectName}>";
        auto* events = Event::EventService::current();
        int id = 0;
        events->fireEvent(events->sceneEvent, id);
        EXPECT_EQ(windows->footer.leftText, L"<clip>");
        EXPECT_EQ(windows->title, L"clip.kvp2");
        edit().project.path.clear();
        // The scene's settings changed through the edit service: the footer shows the new size.
        status->leftFormat = L"{Resolution} {FrameRate}";
        // The hook answers in place of the dialog with 1280x720 at 24/1 and is restored right
        // after the call.
        auto& ask = Edit::editHooks().showSceneValuesDialog;
        const auto saved = ask;
        ask = [](const std::wstring&, Edit::SceneValues& values) {
            values.width = 1280;
            values.height = 720;
            values.rate = 24;
            values.scale = 1;
            return true;
        };
        edit().settingScene(scene().id, Edit::EditService::sceneValues(scene()));
        ask = saved;
        EXPECT_EQ(windows->footer.leftText, L"1280x720 24fps");
    });
}

// numberText drops trailing zeros (30000/1001 = 29.9700299... shows 29.97003); timeText puts the
// sign before hh:mm:ss.cc, so 3725.25 s is 1 h 2 min 5.25 s.
TEST(StatusFooter, NumberAndTimeTexts) {
    EXPECT_EQ(Component::StatusComponent::numberText(30.0), L"30");
    EXPECT_EQ(Component::StatusComponent::numberText(44.1), L"44.1");
    EXPECT_EQ(Component::StatusComponent::numberText(30000.0 / 1001.0), L"29.97003");
    EXPECT_EQ(Component::StatusComponent::timeText(90.5), L"00:01:30.50");
    EXPECT_EQ(Component::StatusComponent::timeText(-3725.25), L"-01:02:05.25");
}

} // namespace
