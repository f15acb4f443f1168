// The error and message boxes the core shows, and the modal scope around them.

#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "platform/window/message_box.h"
#include "platform/window/message_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "window/dialog/message_box.h"
#include "window/modal_scope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Platform;

// Each test runs on the UI thread. Teardown clears the main window and both ModalScope hooks, so
// no window or callback leaks into the next test.
class DialogTest : public testing::Test {
protected:
    void SetUp() override { ::Test::ensureUiThread(); }
    void TearDown() override {
        setMainWindow(0);
        Window::ModalScope::floatingWindows = nullptr;
        Window::ModalScope::stopPlayback = nullptr;
    }
    static WindowHandle makeWindow() {
        // A window whose procedure answers 0 to every message.
        return createWindow([](WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    }
    ::Test::LogRecorder log;
};

TEST_F(DialogTest, ErrorBeforeTheMainWindowIsTaskModalWithoutOwner) {
    ::Test::BoxAnswerer boxes;
    Dialog::showError(L"cannot open %ls (%d)", L"a.kvp2", 5);
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    // With no main window the box has no owner and is made task-modal instead.
    EXPECT_EQ(shown[0].request.owner, 0u);
    EXPECT_EQ(shown[0].request.text, L"cannot open a.kvp2 (5)");
    EXPECT_EQ(shown[0].request.caption, L"Korvel Zandri2");
    EXPECT_EQ(shown[0].request.flags, MB_ICONERROR | MB_TASKMODAL);
    auto errors = log.withType("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].tag, "Dialog::showError");
    // The log records a fixed heading line followed by the formatted text.
    EXPECT_EQ(errors[0].text, "show error dialog.\ncannot open a.kvp2 (5)");
}

TEST_F(DialogTest, ErrorOverTheMainWindowRunsInAModalScope) {
    ::Test::BoxAnswerer boxes;
    WindowHandle main = makeWindow();
    setMainWindow(main);
    Dialog::showError(L"x");
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].request.owner, main);
    EXPECT_EQ(shown[0].request.flags, MB_ICONERROR);
    // The main window is disabled while the box is up and enabled again afterwards.
    EXPECT_FALSE(shown[0].mainWindowEnabled);
    EXPECT_TRUE(isWindowEnabled(main));
    destroyWindow(main);
}

TEST_F(DialogTest, LongTextIsCutAt1023Characters) {
    ::Test::BoxAnswerer boxes;
    std::wstring longText(2000, L'あ');
    Dialog::showError(L"%ls", longText.c_str());
    ASSERT_EQ(boxes.count(), 1u);
    // The cut counts wide characters, not bytes.
    EXPECT_EQ(boxes.shown()[0].request.text, std::wstring(1023, L'あ'));
}

TEST_F(DialogTest, ErrorTextsAreTranslatedWhenTranslationIsOn) {
    ::Test::writeFile(::Test::appDataDir() / "Language" / "en.kvl2", "[Message]\n保存に失敗しました=Saving failed\n");
    ::Test::writeFile(::Test::appDataDir() / "korvel2.ini", "[Translate]\nLanguage=en\n");
    // The singletons are built after the language file and the ini are written, so the services
    // read them.
    System::Singleton<Setting::SettingService> settings;
    System::Singleton<Translate::TranslateService> translation;
    ::Test::BoxAnswerer boxes;
    Dialog::showError(L"保存に失敗しました");
    EXPECT_TRUE(Dialog::showConfirm(L"保存に失敗しました", true));
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].request.text, L"Saving failed");
    EXPECT_EQ(boxes.shown()[1].request.text, L"Saving failed");
    EXPECT_EQ(log.withType("ERROR")[0].text, "show error dialog.\n保存に失敗しました") << "the log keeps the original";
}

TEST_F(DialogTest, ConfirmAnswersWithTheDefaultButtonOnEnter) {
    ::Test::BoxAnswerer enter([](const MessageBoxRequest& request) { return defaultButton(request.flags); });
    // Passing false adds MB_DEFBUTTON2, so Enter picks Cancel and the call returns false.
    EXPECT_FALSE(Dialog::showConfirm(L"削除しますか？", false));
    EXPECT_TRUE(Dialog::showConfirm(L"削除しますか？", true));
    auto shown = enter.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].request.flags, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 | MB_TASKMODAL);
    EXPECT_EQ(shown[1].request.flags, MB_OKCANCEL | MB_ICONWARNING | MB_TASKMODAL);
}

TEST_F(DialogTest, ExceptionBoxCarriesTheBackupNotice) {
    ::Test::BoxAnswerer boxes;
    Dialog::showException(std::runtime_error("device lost."));
    ASSERT_EQ(boxes.count(), 1u);
    auto request = boxes.shown()[0].request;
    // The notice follows the exception text after a blank line.
    EXPECT_EQ(request.text, L"device lost.\n\nプロジェクトをバックアップしてアプリケーションを終了します");
    EXPECT_EQ(request.caption, L"Korvel Zandri2 [2.0beta25] : Application Exception");
    auto errors = log.withType("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].tag, "Dialog::showException");
    EXPECT_EQ(errors[0].text, "show exception dialog.\ndevice lost.");
}

// The exception boxes end the handling of an exception, in catch handlers and releases that must
// not throw: a second failure that ends a box while it is up is logged, not thrown out of the box.
TEST_F(DialogTest, AnExceptionBoxEndedByAnotherFailureLogsItAndDoesNotThrow) {
    // With no hook, a real modal box runs its own event loop, and the posted WM_USER is dispatched
    // inside that loop.
    setMessageBoxHook(nullptr); // a real box, with its own loop
    WindowHandle failing = createWindow([](WindowHandle, uint32_t message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER)
            throw std::runtime_error("second failure");
        return 0;
    });
    // Should the failure not end the box, its button does, and the log shows it.
    QTimer closer;
    // Fallback: if the box is still up after five seconds, this presses its Ok button.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    closer.start(5000);
    const std::function<void()> boxes[] = {
        [] { Dialog::showException(std::runtime_error("first failure")); },
        [] { Dialog::showExceptionTextA("first failure"); },
    };
    for (const auto& show : boxes) {
        // The timer fires only once the box's loop is running, so the throwing message arrives
        // while the box is showing.
        QTimer::singleShot(0, [failing] { postMessage(failing, WM_USER, 0, 0); });
        try {
            show();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "thrown out of the box: " << e.what();
        }
        // The second failure must have been consumed by the box's logging, with nothing left
        // pending to rethrow.
        EXPECT_NO_THROW(rethrowPendingException());
    }
    destroyWindow(failing);
    std::vector<std::string> texts;
    for (const auto& line : log.withType("ERROR"))
        if (line.tag == "Dialog::showException")
            texts.push_back(line.text);
    // Each of the two calls logs the first failure and then the failure that ended its box.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "show exception dialog.\nfirst failure", "show exception dialog.\nsecond failure",
                         "show exception dialog.\nfirst failure", "show exception dialog.\nsecond failure"}));
}

TEST_F(DialogTest, NarrowTextsAreUtf8OrLegacyCp932) {
    ::Test::BoxAnswerer boxes;
    Dialog::showErrorBoxA("テスト", "caption");
    Dialog::showErrorBoxA("\x83\x65\x83\x58\x83\x67", "caption"); // the same word in CP932
    // "%%" comes out as a single "%".
    Dialog::showErrorA("%d%% done", 50);
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].request.text, L"テスト");
    EXPECT_EQ(shown[1].request.text, L"テスト");
    EXPECT_EQ(shown[2].request.text, L"50% done");
    EXPECT_EQ(shown[2].request.caption, L"Korvel Zandri2");
}

TEST_F(DialogTest, PostsWithoutAMainWindowFail) {
    // TearDown left the main window at 0, so there is no window to post to.
    EXPECT_FALSE(Dialog::postError(L"nobody listens"));
    EXPECT_FALSE(Dialog::postException(std::runtime_error("nobody")));
}

TEST_F(DialogTest, MessageBoxReturnsTheAnswer) {
    ::Test::BoxAnswerer boxes([](const MessageBoxRequest&) { return IDNO; });
    EXPECT_EQ(Dialog::showMessageBox(L"保存しますか？", L"Korvel Zandri2", MB_YESNOCANCEL | MB_ICONWARNING), IDNO);
    // No main window exists, so MB_TASKMODAL is added to the caller's flags.
    EXPECT_EQ(boxes.shown()[0].request.flags, MB_YESNOCANCEL | MB_ICONWARNING | MB_TASKMODAL);
}

TEST_F(DialogTest, ModalScopesDisableWindowsAndRestoreOnlyWhatTheyDisabled) {
    WindowHandle main = makeWindow(), floating = makeWindow(), hidden = makeWindow();
    setMainWindow(main);
    // The window is disabled before the scope, which lets the test check that the scope does not
    // enable it afterwards.
    enableWindow(hidden, false);
    int stops = 0;
    // stopPlayback is called once for each scope constructed, including nested ones.
    Window::ModalScope::stopPlayback = [&] { ++stops; };
    Window::ModalScope::floatingWindows = [&] { return std::vector<WindowHandle>{floating, hidden, main}; };
    {
        Window::ModalScope outer;
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(isWindowEnabled(main));
        EXPECT_FALSE(isWindowEnabled(floating));
        {
            Window::ModalScope inner;
            EXPECT_EQ(stops, 2);
        }
        EXPECT_FALSE(isWindowEnabled(main)) << "the inner scope leaves them to the outer one";
        EXPECT_FALSE(isWindowEnabled(floating));
    }
    // Leaving the outermost scope enables again only the windows that it disabled.
    EXPECT_TRUE(isWindowEnabled(main));
    EXPECT_TRUE(isWindowEnabled(floating));
    EXPECT_FALSE(isWindowEnabled(hidden)) << "a window disabled before the scope stays disabled";
    destroyWindow(main);
    destroyWindow(floating);
    destroyWindow(hidden);
}

} // namespace
