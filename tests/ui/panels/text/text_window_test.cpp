// The text window edited as a user edits it: Ctrl+E on a text object, typing, the position tags of
// Ctrl+arrows, undo, and text files dropped on the field.

#include "tests/ui/panels/text/text_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include "effect/effect_item.h"
#include "platform/window/message_box.h"
#include "ui/panels/text_setting_component.h"
#include "window/tool_tips.h"
#include "window/window_mouse.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace TextWindowTest;

TEST(TextWindow, CtrlEFocusesTheFieldAndEveryEditIsOneUndoStep) {
    runInProgram([] {
        auto object = textObject(0, 0, 99, L"");
        auto& w = window();
        ASSERT_TRUE(w.isHidden()) << "the window starts hidden";
        editByKey(object, 10, 0);
        EXPECT_FALSE(w.isHidden());
        EXPECT_TRUE(w.edit.hasTarget());
        EXPECT_EQ(w.edit.object, object);
        EXPECT_TRUE(w.edit.focused);
        EXPECT_EQ(Window::WindowMouseService::current()->focus, &w.edit);
        EXPECT_TRUE(w.edit.caretVisible) << "the caret shows as after typing";
        EXPECT_TRUE(w.edit.text.empty()) << "the E of Ctrl+E is not typed";

        const size_t steps = undoSteps();
        SettingTest::typeText("a");
        EXPECT_EQ(textItem(object).text, L"a");
        EXPECT_EQ(undoSteps(), steps + 1);

        // A word selected from its end back to its start.
        key(Qt::Key_Backspace);
        SettingTest::typeText("word");
        ASSERT_EQ(textItem(object).text, L"word");
        key(Qt::Key_Home, Qt::ShiftModifier);
        ASSERT_EQ(w.edit.selectionStart, 0);
        ASSERT_EQ(w.edit.selectionEnd, 4);

        const size_t before = undoSteps();
        key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(textItem(object).text, L"<p+1,+0>word<p-1,+0>");
        EXPECT_EQ(w.edit.text, textItem(object).text);
        EXPECT_EQ(w.edit.selectionStart, 8) << "the word stays selected";
        EXPECT_EQ(w.edit.selectionEnd, 12);
        EXPECT_EQ(undoSteps(), before + 1);

        key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(textItem(object).text, L"<p+2,+0>word<p-2,+0>") << "the same tags change";
        EXPECT_EQ(w.edit.selectionStart, 8);
        EXPECT_EQ(w.edit.selectionEnd, 12);

        key(Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(textItem(object).text, L"<p+2,+1>word<p-2,-1>");
        key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(textItem(object).text, L"<p+2,+1><s+1>word<s-1><p-2,-1>");
        EXPECT_EQ(undoSteps(), before + 4);

        // The undo key acts on the field's own steps, and the field shows the restored text.
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(textItem(object).text, L"<p+2,+1>word<p-2,-1>");
        EXPECT_EQ(w.edit.text, textItem(object).text);

        // Without a selection the tags are left alone and the caret stays.
        key(Qt::Key_End);
        const int caret = w.edit.caret;
        key(Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(textItem(object).text, L"<p+2,+1>word<p-2,-1>");
        EXPECT_EQ(w.edit.caret, caret);

        // Variation selectors are not typed: the text drawing would take them for glyphs.
        SettingTest::typeText("b");
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent selector(type, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xFE0F)));
            QApplication::sendEvent(mainSurface(), &selector);
        }
        pump();
        EXPECT_EQ(textItem(object).text, L"<p+2,+1>word<p-2,-1>b");
    });
}

TEST(TextWindow, AnUndoThatShortensTheTextLeavesCaretAnchorAndSelectionInside) {
    runInProgram([] {
        auto object = textObject(0, 0, 99, L"");
        auto& w = window();
        editByKey(object, 10, 0);
        SettingTest::typeText("x");
        key(Qt::Key_End);
        SettingTest::typeText("yz");
        key(Qt::Key_End);
        ASSERT_EQ(w.edit.caret, 3);
        ASSERT_EQ(w.edit.anchor, 3);

        // The main window's undo (the timeline's Edit menu) takes the whole text back to "xy".
        SettingTest::clickAt(areaPoint(10, 0));
        SettingTest::undoKey();
        ASSERT_EQ(textItem(object).text, L"xy");
        EXPECT_EQ(w.edit.text, L"xy");
        EXPECT_LE(w.edit.caret, 2);
        EXPECT_LE(w.edit.anchor, 2);
        EXPECT_LE(w.edit.selectionEnd, 2);
        EXPECT_LE(w.edit.selectionStart, w.edit.selectionEnd);

        // Typing goes on at a place inside the text.
        key(Qt::Key_E, Qt::ControlModifier);
        SettingTest::typeText("!");
        EXPECT_EQ(textItem(object).text.size(), 3u);
        EXPECT_NE(textItem(object).text.find(L'!'), std::wstring::npos);
    });
}

TEST(TextWindow, ADroppedTextFileGoesInAtTheCaret) {
    ::Test::TempDir folder("korvel-text-drop");
    // "日本語" CR LF "テキスト" in CP932.
    const auto cp932 = folder.path() / "cp932.txt";
    ::Test::writeFile(cp932, "\x93\xfa\x96\x7b\x8c\xea\r\n\x83\x65\x83\x4c\x83\x58\x83\x67");
    // A folder with the extension of a text file cannot be read as one.
    const auto unreadable = folder.path() / "folder.txt";
    std::filesystem::create_directories(unreadable);
    runInProgram([&] {
        auto object = textObject(0, 0, 99, L"ab");
        auto& w = window();
        editByKey(object, 10, 0);
        key(Qt::Key_Right);
        ASSERT_EQ(w.edit.caret, 1);

        // Over the field the drag is offered as text to add.
        {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(cp932.string()))});
            QDragEnterEvent enter(fieldPoint(), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(mainSurface(), &enter);
            QDragMoveEvent move(fieldPoint(), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(mainSurface(), &move);
            pump();
            EXPECT_TRUE(move.isAccepted());
            EXPECT_TRUE(Window::ToolTips::visible());
            EXPECT_EQ(Window::ToolTips::text(), L"テキストを追加");
            QDragLeaveEvent leave;
            QApplication::sendEvent(mainSurface(), &leave);
            pump();
        }
        dropFiles({cp932.string()}, fieldPoint());
        EXPECT_EQ(textItem(object).text, L"a日本語\nテキストb");
        EXPECT_EQ(w.edit.text, textItem(object).text);
        EXPECT_EQ(w.edit.caret, 1) << "the caret stays";

        std::vector<std::wstring> boxes;
        Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return Platform::IDOK;
        });
        dropFiles({unreadable.string()}, fieldPoint());
        ::Test::pumpUntil([&] { return !boxes.empty(); }, 2000);
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], L"ファイルの読み込みに失敗しました");
        EXPECT_EQ(textItem(object).text, L"a日本語\nテキストb") << "the text is unchanged";
    });
}

// The window menu of the title's menu button; chooses the item with that caption (under the submenu).
void chooseWindowMenu(const wchar_t* submenu, const wchar_t* caption, bool* checked = nullptr) {
    bool shown = false;
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        Platform::MenuHandle sub = subMenuAt(menu, {submenu});
        const int id = sub ? itemId(sub, caption) : -1;
        if (checked && id > 0)
            *checked = Platform::isMenuItemChecked(sub, id);
        return id > 0 ? id : 0;
    });
    SettingTest::click(window().title.iconButton);
    Platform::setPopupMenuHook(nullptr);
    pump();
    EXPECT_TRUE(shown) << "no window menu";
}

TEST(TextWindow, FollowsTheFocusWhileShownAndShowsItselfForATextObjectWhenAsked) {
    runInProgram([] {
        auto text = textObject(0, 0, 49, L"first");
        auto figure = addFigure(1, 0, 49);
        auto& w = window();
        editByKey(text, 10, 0);
        ASSERT_TRUE(w.edit.hasTarget());

        // Another object's focus unbinds: the field empties and takes no input.
        SettingTest::clickAt(areaPoint(10, 1));
        ASSERT_EQ(scene().focusObject, figure);
        EXPECT_FALSE(w.edit.hasTarget());
        EXPECT_TRUE(w.edit.text.empty());
        EXPECT_FALSE(w.edit.enabled);
        SettingTest::clickAt(areaPoint(10, 0));
        EXPECT_EQ(w.edit.object, text);
        EXPECT_EQ(w.edit.text, L"first");

        bool checked = true;
        chooseWindowMenu(L"オプション", L"テキストオブジェクトのフォーカス時にウィンドウを表示", &checked);
        EXPECT_FALSE(checked) << "off at first";
        EXPECT_EQ(w.showWindowFocusTextObject, 1);

        // Closed, the window holds nothing; a text object's focus shows it again.
        chooseWindowMenu(L"ウィンドウ配置", L"ウィンドウを閉じる");
        ASSERT_TRUE(w.isHidden());
        EXPECT_FALSE(w.edit.hasTarget());
        SettingTest::clickAt(areaPoint(10, 1));
        EXPECT_TRUE(w.isHidden()) << "a figure does not show it";
        SettingTest::clickAt(areaPoint(10, 0));
        EXPECT_FALSE(w.isHidden());
        EXPECT_EQ(w.edit.object, text);

        // Made again as a floating window, it binds the focus object and still answers the Edit menu.
        chooseWindowMenu(L"ウィンドウ配置", L"ウィンドウを分離");
        auto& floating = window();
        EXPECT_TRUE(floating.isFloating());
        EXPECT_EQ(floating.edit.object, text);
        EXPECT_EQ(floating.showWindowFocusTextObject, 1) << "the option was saved and read again";
        key(Qt::Key_E, Qt::ControlModifier);
        EXPECT_TRUE(floating.edit.focused);

        // The focus object deleted by the timeline's command: the binding goes with it.
        SettingTest::clickAt(areaPoint(10, 0));
        key(Qt::Key_Delete);
        ASSERT_EQ(text->layer, -1);
        EXPECT_FALSE(floating.edit.hasTarget());
        EXPECT_TRUE(floating.edit.text.empty());
    });
}

} // namespace
