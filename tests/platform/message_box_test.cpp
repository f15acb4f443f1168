/*
 * Tests messageBox and its hook. With a hook set, the hook gives the answer and no box is shown;
 * the BoxAnswerer helper also keeps each request it saw. A replaced hook no longer answers.
 * Without a hook a real QMessageBox comes up, and a timer running inside its modal loop reads the
 * box and presses Cancel. defaultButton maps MB_ flags to the button Enter picks.
 */
#include "platform/window/message_box.h"
#include "tests/support/ui_thread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace Platform;

TEST(MessageBoxHook, AnswersInsteadOfShowingAndSeesTheRequest) {
    ::Test::ensureUiThread();
    // Captured by reference, so changing it between calls changes the reply.
    int answer = IDCANCEL;
    ::Test::BoxAnswerer answerer([&](const MessageBoxRequest&) { return answer; });
    EXPECT_EQ(messageBox(0, L"本当に？", L"Korvel Zandri2", MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
    answer = IDYES;
    EXPECT_EQ(messageBox(0, L"second", L"caption", MB_YESNO), IDYES);
    auto shown = answerer.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].request.text, L"本当に？");
    EXPECT_EQ(shown[0].request.caption, L"Korvel Zandri2");
    EXPECT_EQ(shown[0].request.flags, MB_OKCANCEL | MB_ICONWARNING);
    // The request reached the answerer on the UI thread.
    EXPECT_TRUE(shown[0].onUiThread);
    EXPECT_EQ(shown[1].request.text, L"second");
}

TEST(MessageBoxHook, ReplacedHookNoLongerAnswers) {
    int first = 0, second = 0;
    setMessageBoxHook([&](const MessageBoxRequest&) { return ++first, IDNO; });
    EXPECT_EQ(messageBox(0, L"a", L"b", MB_YESNO), IDNO);
    setMessageBoxHook([&](const MessageBoxRequest&) { return ++second, IDYES; });
    EXPECT_EQ(messageBox(0, L"a", L"b", MB_YESNO), IDYES);
    // Clears the hook so it does not outlive the counters it captures by reference.
    setMessageBoxHook(nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// Without a hook a real box comes up; a timer presses its Cancel button.
TEST(MessageBoxReal, ShowsTextAndCaptionAndReturnsThePressedButton) {
    ::Test::ensureUiThread();
    // Makes sure no hook from another test intercepts the box.
    setMessageBoxHook(nullptr);
    QString seenText, seenTitle;
    bool cancelIsDefault = false;
    // messageBox blocks in the box's modal loop, so this timer's slot runs inside it, polling
    // every 5 ms until the active modal widget is a message box.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping first keeps a later tick from clicking a box that is already closing.
        presser.stop();
        seenText = box->text();
        seenTitle = box->windowTitle();
        // MB_DEFBUTTON2 with MB_OKCANCEL should make Cancel, the second button, the default.
        cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        box->button(QMessageBox::Cancel)->click();
    });
    presser.start(5);
    int result = messageBox(0, L"続けますか", L"Korvel Zandri2", MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    EXPECT_EQ(result, IDCANCEL);
    // The wide text must arrive intact after conversion to QString.
    EXPECT_EQ(seenText, QString::fromUtf8("続けますか"));
    EXPECT_EQ(seenTitle, QString("Korvel Zandri2"));
    EXPECT_TRUE(cancelIsDefault);
}

TEST(MessageBoxDefaults, EnterChoosesTheDefaultButton) {
    // Without a DEFBUTTON flag the first button is default; DEFBUTTON2 and DEFBUTTON3 pick the
    // second and third; icon and modality flags change nothing.
    struct Case {
        unsigned flags;
        int expected;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_ICONWARNING, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OK | MB_ICONERROR | MB_TASKMODAL, IDOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultButton(c.flags), c.expected) << std::hex << c.flags;
}

} // namespace
