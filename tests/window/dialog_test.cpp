/*
 * Tests the input dialogs, their validators, the list views and the file dialog wrappers. Each
 * dialog test installs a hook that runs while the dialog is open. The hook checks sizes and
 * placement against font-derived row heights, then types, clicks or sends keys to close the
 * dialog. The test then checks what `create` or `show` returned and which values reached the
 * fields. Because the hooks and the setting service are process-wide, every test must clear or
 * restore what it changed.
 */
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "media/resource_service.h"
#include "plugin/module_service.h"
#include "platform/window/dialog_window.h"
#include "platform/window/file_dialog.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/list_view.h"
#include "platform/window/popups.h"
#include "tests/window/window_fixture.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/file_dialog.h"
#include "window/dialog/list_view_item.h"
#include "window/tool_tips.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace Dialog;

class DialogTest : public ::Test::WindowTest {
protected:
    // Clears both hooks so a later dialog never runs a lambda that captured this test's finished
    // locals, and hides any tooltip left by a refused value before the base fixture tears down.
    void TearDown() override {
        Platform::setDialogHook(nullptr);
        Platform::setFileDialogHook(nullptr);
        Window::ToolTips::hide();
        WindowTest::TearDown();
    }
    // Expected row height: the normal font's height for a sample string plus 4 pixels of padding,
    // which the tests compare with the dialog's own `rowHeight`.
    static int rowHeight() {
        QFont font = System::Singleton<Resource::ResourceService>::get().gdiFonts.normal;
        return Platform::textExtent(font, L"!#@/").y + 4;
    }
    // Pixel width of a label in the normal font, used to predict the label column that sits left
    // of each field.
    static int labelWidth(const wchar_t* label) {
        QFont font = System::Singleton<Resource::ResourceService>::get().gdiFonts.normal;
        return Platform::textExtent(font, label).x;
    }
};

// Checks the validators directly, without a window, so the rules are tested apart from any layout.
TEST(DialogValidation, IntegersNumbersNamesAndFolders) {
    struct IntCase {
        const wchar_t* text;
        int minimum, maximum;
        bool ok;
        int value;
    } ints[] = {
        {L"7", 8, 10000, false, 7},        {L"10001", 8, 10000, false, 10001}, {L"12abc", 8, 10000, true, 12},
        {L"", 8, 10000, false, -1},        {L" -5", -10, 10, true, -5},        {L"abc", 0, 10, false, -1},
        {L"99999999999", 0, 10, false, -1}, {L"+3", 0, 10, true, 3},
    };
    for (const IntCase& c : ints) {
        int value = -1;
        CheckResult r = validateInteger(c.text, value, c.minimum, c.maximum);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        // A refused integer carries a fixed message and a detail naming the range, e.g. "(8 -
        // 10000)".
        if (!r.ok) {
            EXPECT_STREQ(r.message, L"値が不正です");
            EXPECT_EQ(r.detail, L"(" + std::to_wstring(c.minimum) + L" - " + std::to_wstring(c.maximum) + L")");
        }
    }
    struct NumberCase {
        const wchar_t* text;
        bool ok;
        double value;
    } numbers[] = {
        {L" 1.5 ", true, 1.5}, {L"   ", false, -1}, {L"1e-1", true, 0.1}, {L"x", false, -1},
        {L"10", true, 10},     {L"11", false, 11},  {L"nan", false, -1}, {L"0", true, 0},
    };
    for (const NumberCase& c : numbers) {
        double value = -1;
        CheckResult r = validateNumber(c.text, value, 0, 10);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        // A refused "nan" may leave NaN in `value`, which never compares equal, so the value check
        // is skipped then.
        if (!std::isnan(value)) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
        if (!r.ok) {
            EXPECT_EQ(r.detail, L"(0 - 10)");
        }
    }
    EXPECT_TRUE(validateName(L"テキスト-1_a").ok);
    // Every listed character is refused, and each refusal shows the same forbidden-character list
    // as its detail.
    for (const wchar_t* bad : {L"a.b", L"50%", L"a=b", L"x\\y", L"a:b", L"'q'"}) {
        CheckResult r = validateName(bad);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_STREQ(r.message, L"使用できない文字が含まれています");
        EXPECT_EQ(r.detail, L"  \\ / :*? \"'<>|%=,.");
    }
    EXPECT_TRUE(validateFolder(L"a\\b").ok);
    // Backslash separates folders, but a leading, trailing or doubled one is a format error with
    // an empty detail.
    for (const wchar_t* bad : {L"\\a", L"a\\", L"a\\\\b"}) {
        CheckResult r = validateFolder(bad);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_STREQ(r.message, L"フォーマットが正しくありません");
        EXPECT_EQ(r.detail, L"");
    }
    // A slash is refused as a forbidden character. This detail list lacks the backslash, since
    // folders allow it as a separator.
    CheckResult slash = validateFolder(L"a/b");
    EXPECT_FALSE(slash.ok);
    EXPECT_EQ(slash.detail, L"  / :*? \"'<>|%=,.");
    // Numbers are shown with no trailing zeros, so 2.0 prints as "2".
    EXPECT_EQ(formatNumber(0.25), L"0.25");
    EXPECT_EQ(formatNumber(2.0), L"2");
    EXPECT_EQ(formatNumber(1.5), L"1.5");
    EXPECT_EQ(formatNumber(-0.125), L"-0.125");
}

TEST_F(DialogTest, OneFieldOpensAtTheCursorWithoutButtonsEnterSubmitsEscCancels) {
    startService();
    Platform::Rect owner = Platform::windowRect(mainWindow());
    // Puts the pointer 20 pixels left of and 10 above the owner's bottom-right corner, so a dialog
    // opened at the cursor would spill past those edges unless it is pulled back.
    Platform::notePointerEvent({owner.right - 20, owner.bottom - 10});
    int row = rowHeight();
    // The same dialog is run twice: once closed with Enter, once with Escape.
    for (bool enter : {true, false}) {
        InputIntegerDialog dialog(L"長さ");
        auto* field = dialog.addInteger(L"フレーム数", 30, 1, 1000);
        bool inspected = false;
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            inspected = true;
            // Label column is the label's text width plus an 8 pixel gap.
            int labelColumn = labelWidth(L"フレーム数") + 8;
            EXPECT_EQ(dialog.rowHeight, row);
            // A 300 pixel field plus 12 pixel margins on both sides plus the label column.
            EXPECT_EQ(dialog.width, 300 + 24 + labelColumn);
            EXPECT_EQ(dialog.height, 18 + row + 6) << "no button row";
            // A single field opens with no OK button, so Enter and Escape are the only ways out.
            EXPECT_EQ(Platform::dialogControl(window, DialogTemplate::OkId), 0u);
            EXPECT_EQ(Platform::controlRect(field->control),
                      (Platform::Rect{12 + labelColumn, 12, 12 + labelColumn + 300, 12 + row}));
            // Kept inside the owner's right and bottom edges, and its frame inside the screen (the
            // owner may reach the screen's right edge).
            Platform::Rect r = Platform::dialogRect(window);
            const QRect area = Platform::windowWidget(window)->screen()->availableGeometry();
            EXPECT_EQ(r.left, std::min(owner.right - dialog.width, area.left() + area.width() - r.width()));
            EXPECT_EQ(r.top, owner.bottom - dialog.height);
            // Typed text is applied only on submit, so after Escape the field keeps its initial
            // 30.
            Platform::typeControlText(field->control, L"120");
            Platform::sendDialogKey(window, enter ? Platform::VK_RETURN : Platform::VK_ESCAPE);
        });
        // `create` returns true on submit and false on cancel.
        EXPECT_EQ(dialog.create(0), enter);
        EXPECT_TRUE(inspected);
        EXPECT_EQ(field->value, enter ? 120 : 30);
    }
}

TEST_F(DialogTest, TwoFieldsAreCentredWithOkAndARefusedValueKeepsTheDialogOpen) {
    startService();
    auto& settings = System::Singleton<Setting::SettingService>::get();
    Platform::Rect owner = Platform::windowRect(mainWindow());
    InputIntegerDialog dialog(L"グリッド(XY軸)の設定");
    auto* widthField = dialog.addInteger(L"横幅", 200, 8, 10000);
    auto* nameField = dialog.addNameText(L"", true);
    std::vector<std::string> steps;
    Platform::setDialogHook([&](Platform::WindowHandle window) {
        Platform::Rect r = Platform::dialogRect(window);
        // With two fields the dialog is centred on the owner: half the leftover width and height
        // on each side.
        EXPECT_EQ(r.left, owner.left + (owner.width() - dialog.width) / 2);
        EXPECT_EQ(r.top, owner.top + (owner.height() - dialog.height) / 2);
        Platform::WindowHandle ok = Platform::dialogControl(window, DialogTemplate::OkId);
        ASSERT_NE(ok, 0u);
        int row = dialog.rowHeight;
        // OK is 4 rows wide and ends 12 pixels from the right edge. It sits below two field rows
        // of `row + 6` each, after the 12 pixel top margin and a 6 pixel gap.
        EXPECT_EQ(Platform::controlRect(ok).left, dialog.width - 4 * row - 12);
        EXPECT_EQ(Platform::controlRect(ok).top, 12 + 2 * (row + 6) + 6);
        // Enter does nothing while EnableEnterSubmit is 0.
        Platform::typeControlText(widthField->control, L"7");
        Platform::sendDialogKey(window, Platform::VK_RETURN);
        EXPECT_TRUE(Platform::isDialog(window));
        // OK refuses the value: the tip under the field, the dialog open.
        Platform::clickControl(ok);
        EXPECT_TRUE(Platform::isDialog(window));
        // The refusal shows a tooltip with the message and the range, kept for 3000 ms.
        EXPECT_TRUE(Window::ToolTips::visible());
        EXPECT_EQ(Window::ToolTips::text(), L"値が不正です (8 - 10000)");
        EXPECT_EQ(Window::ToolTips::hideDelay(), 3000);
        Platform::Rect tip = Platform::toolTipWindowRect();
        Platform::Rect control = Platform::controlScreenRect(widthField->control);
        // The tip is aligned with the field's left edge, one pixel below its bottom.
        EXPECT_EQ(tip.left, control.left);
        EXPECT_EQ(tip.top, control.bottom + 1);
        // Recorded once. The later clicks must not re-run the hook, so `steps` proves the dialog
        // stayed the same window throughout.
        steps.push_back("refused");
        // The required name: empty is refused too. (12abc is pasted: the field takes digits only
        // when typed.)
        Platform::setControlText(widthField->control, L"12abc");
        Platform::clickControl(ok);
        // After the number passes, the empty required name field is the next refusal.
        EXPECT_EQ(Window::ToolTips::text(), L"必須項目です ");
        Platform::typeControlText(nameField->control, L"グリッド");
        Platform::clickControl(ok);
    });
    EXPECT_TRUE(dialog.create(0));
    EXPECT_EQ(steps, (std::vector<std::string>{"refused"}));
    // "12abc" was accepted as 12, the same as in the validator cases.
    EXPECT_EQ(widthField->value, 12);
    EXPECT_EQ(nameField->value, L"グリッド");

    // With EnableEnterSubmit on, Enter submits.
    settings.enableEnterSubmit = 1;
    InputIntegerDialog second(L"x");
    second.addInteger(L"a", 1, 0, 9);
    second.addInteger(L"b", 2, 0, 9);
    Platform::setDialogHook([](Platform::WindowHandle window) { Platform::sendDialogKey(window, Platform::VK_RETURN); });
    EXPECT_TRUE(second.create(0));
    // Restored because the setting service is shared by later tests.
    settings.enableEnterSubmit = 0;
}

TEST_F(DialogTest, ButtonsNotesStaticsAndModes) {
    InputStringDialog dialog(L"信頼");
    dialog.note = L"注意";
    auto* text = dialog.addStatic(L"このファイルを信頼しますか");
    text->style = Platform::WS_BORDER;
    text->icon = Platform::StandardIcon::Warning;
    dialog.addMargin(10);
    auto* confirm = dialog.addConfirmButton(L"キャンセル");
    int pressed = 0;
    int first = dialog.addButton(L"詳細", [&] { ++pressed; });
    // A null label still uses an identifier but makes no control.
    int reserved = dialog.addButton(nullptr, nullptr);
    // Custom button identifiers are handed out from 10000 upward, one per call.
    EXPECT_EQ(first, 10000);
    EXPECT_EQ(reserved, 10001);
    Platform::setDialogHook([&](Platform::WindowHandle window) {
        EXPECT_TRUE(dialog.showOk) << "fields of their own height force OK";
        EXPECT_TRUE(dialog.centred);
        QFont font = System::Singleton<Resource::ResourceService>::get().gdiFonts.normal;
        Platform::Point extent = Platform::textExtent(font, L"このファイルを信頼しますか");
        // A static's height is its text height plus 8, or the icon size when that is larger. A
        // warning icon here gives 32.
        EXPECT_EQ(text->height, std::max(extent.y + 8, text->iconSize));
        EXPECT_EQ(text->iconSize, 32);
        EXPECT_NE(Platform::dialogControl(window, first), 0u);
        EXPECT_EQ(Platform::dialogControl(window, reserved), 0u) << "a reserved identifier makes no button";
        // A confirm button is as wide as its label in the bold font plus 32 pixels.
        EXPECT_EQ(confirm->buttonWidth,
                  Platform::textExtent(System::Singleton<Resource::ResourceService>::get().gdiFonts.bold, L"キャンセル").x + 32);
        // The custom button runs its callback without closing the dialog; `pressed` ends at 1.
        Platform::clickControl(Platform::dialogControl(window, first));
        // The confirm button (command 6) submits.
        Platform::clickControl(confirm->control);
    });
    EXPECT_TRUE(dialog.create(0));
    EXPECT_EQ(pressed, 1);

    // Mode 2: no OK, at the cursor; mode 3: no OK, centred, Enter ignored.
    for (int mode : {2, 3}) {
        InputStringDialog d(L"m");
        d.buttonMode = mode;
        d.addInteger(L"a", 1, 0, 9);
        d.addInteger(L"b", 2, 0, 9);
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            EXPECT_EQ(Platform::dialogControl(window, DialogTemplate::OkId), 0u);
            EXPECT_EQ(d.centred, mode == 3);
            Platform::sendDialogKey(window, Platform::VK_RETURN);
        });
        EXPECT_EQ(d.create(0), mode == 2);
    }
}

TEST_F(DialogTest, PluginTrustQuestionShowsTheKeyAndAnswersOnlyWithItsButtons) {
    // Four rows cover adding versus installing, each answered by confirming and by refusing. The
    // title, heading, refuse label and note follow the install flag.
    struct Row {
        bool install;
        bool confirm;
        const wchar_t* title;
        const wchar_t* heading;
        const wchar_t* cancel;
        const wchar_t* note;
    } rows[] = {
        {false, true, L"スクリプト・プラグインの追加", L"下記のプラグインまたはスクリプトのファイルが追加されています",
         L"使用しない", L"※使用しない場合はファイルを削除してください"},
        {false, false, L"スクリプト・プラグインの追加", L"下記のプラグインまたはスクリプトのファイルが追加されています",
         L"使用しない", L"※使用しない場合はファイルを削除してください"},
        {true, true, L"プラグイン・スクリプトのインストール", L"下記のプラグインまたはスクリプトのファイルをインストールします",
         L"インストールしない", L"※インストール後にアプリケーションを再起動します"},
        {true, false, L"プラグイン・スクリプトのインストール", L"下記のプラグインまたはスクリプトのファイルをインストールします",
         L"インストールしない", L"※インストール後にアプリケーションを再起動します"},
    };
    for (const Row& row : rows) {
        bool shown = false;
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            shown = true;
            QWidget* dialog = Platform::windowWidget(window);
            EXPECT_EQ(dialog->windowTitle().toStdWString(), row.title);
            std::vector<std::wstring> texts;
            // Collects every non-empty label so each expected line can be looked up without
            // depending on layout order.
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts.push_back(label->text().toStdWString());
            for (const wchar_t* text :
                 {row.heading, L"motion/揺れ.anm2", L"プラグインやスクリプトは有用ですがマルウェア等のプログラムが含まれるリスクがあります",
                  L"信頼できる開発元から提供されていることを確認して使用してください", row.note})
                EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << System::toUtf8(text);
            Platform::WindowHandle confirm = Platform::dialogControl(window, DialogTemplate::OkId);
            // The refuse button uses identifier 2, the confirm button `OkId`.
            Platform::WindowHandle cancel = Platform::dialogControl(window, 2);
            ASSERT_NE(confirm, 0u);
            ASSERT_NE(cancel, 0u);
            EXPECT_EQ(Platform::controlText(confirm), L"このプラグイン・スクリプトを信頼して使用する");
            EXPECT_EQ(Platform::controlText(cancel), row.cancel);
            // Enter answers nothing: the question stays open until a button is pressed.
            Platform::sendDialogKey(window, Platform::VK_RETURN);
            Platform::clickControl(row.confirm ? confirm : cancel);
        });
        // The result is true only when the confirm button was clicked.
        EXPECT_EQ(Plugin::ModuleService::showTrustDialog({row.install, L"motion/揺れ.anm2"}), row.confirm);
        EXPECT_TRUE(shown);
    }
}

// Rows of a list that record their check state and take an edited value.
class Row : public DialogItemListViewBase::Item {
public:
    // A two-column row: the name, and the count shown as text.
    Row(std::wstring name, int count) : name(std::move(name)), count(count) {}
    std::wstring getText(int column) override { return column == 0 ? name : std::to_wstring(count); }
    // The editor is assumed to be an integer item, as the test's editable column supplies. Editing
    // copies the count in and writes the edited value back when the edit ends.
    void beginEdit(int, DialogItem& editor) override { static_cast<DialogItemInteger&>(editor).value = count; }
    void endEdit(int, DialogItem& editor) override { count = static_cast<DialogItemInteger&>(editor).value; }
    void setChecked(bool on) override { checked = on; }
    bool isChecked() override { return checked; }
    std::wstring name;
    int count;
    bool checked = false;
};

// Synthesises a press then a release at `p` in viewport coordinates, so the view handles a click
// the way it handles a real one. The release reports no held buttons.
void clickList(Platform::WindowHandle list, Platform::Point p, Qt::MouseButton button = Qt::LeftButton) {
    auto* view = qobject_cast<QAbstractItemView*>(Platform::windowWidget(list));
    QWidget* viewport = view->viewport();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p.x, p.y), viewport->mapToGlobal(QPointF(p.x, p.y)), button,
                     button, Qt::NoModifier);
    QApplication::sendEvent(viewport, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p.x, p.y), viewport->mapToGlobal(QPointF(p.x, p.y)), button,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &up);
}

TEST_F(DialogTest, ListViewSortsChecksEditsAndKeepsItsOrder) {
    InputStringDialog dialog(L"一覧");
    auto field = std::make_unique<DialogItemListView<Row>>(200, false);
    field->checkBoxes = true;
    field->addColumn(L"名前", 120);
    // Only the second column has an editor, an integer limited to 0..100.
    field->addColumn(L"数", 80, std::make_unique<DialogItemInteger>(nullptr, 0, 0, 100));
    for (auto [name, count] : std::vector<std::pair<const wchar_t*, int>>{{L"file10", 1}, {L"File2", 2}, {L"file1", 3}})
        field->rows.push_back(std::make_unique<Row>(name, count));
    auto* list = dialog.addItem(std::move(field));
    // Keeps a pointer to "File2"; the row object is the same after sorting, so checks and edits
    // can follow it.
    Row* second = list->row(1);
    Platform::setDialogHook([&](Platform::WindowHandle window) {
        Platform::WindowHandle view = list->control;
        ASSERT_EQ(Platform::listViewItemCount(view), 3);
        // State image 1 is the expected unchecked image; after the check box click it becomes 2.
        EXPECT_EQ(Platform::listViewStateImage(view, 0), 1);
        // Sorting by name: numbers by value and case ignored, then the other way.
        Platform::ListViewNotify click{view, 0, Platform::LVN_COLUMNCLICK, -1, 0};
        list->procNotify(&click);
        // Natural, case-blind order puts file1 < File2 < file10, where plain text order would put
        // "file10" before "file2".
        EXPECT_EQ(list->getItem(0)->getText(0), L"file1");
        EXPECT_EQ(list->getItem(1)->getText(0), L"File2");
        EXPECT_EQ(list->getItem(2)->getText(0), L"file10");
        list->procNotify(&click);
        EXPECT_EQ(list->getItem(0)->getText(0), L"file10");
        // A click on a check box toggles that row once.
        int row = list->getItemLine(second);
        Platform::Rect cell;
        ASSERT_TRUE(Platform::listViewItemLabelRect(view, row, 0, cell));
        // x = 4 lands on the check box at the left of the row, mid-height.
        clickList(view, {4, cell.top + cell.height() / 2});
        EXPECT_TRUE(second->checked);
        EXPECT_EQ(Platform::listViewStateImage(view, row), 2);
        // An editor with a refused value keeps its cell in edit and OK does nothing.
        ASSERT_TRUE(Platform::listViewItemLabelRect(view, row, 1, cell));
        // A click inside column 1's cell opens its editor on that row.
        clickList(view, {cell.left + 5, cell.top + 3});
        EXPECT_EQ(list->editRow, row);
        EXPECT_EQ(list->editColumn, 1);
        DialogItem* editor = list->columns[1].editor.get();
        EXPECT_TRUE(Platform::isControlVisible(editor->control));
        // 500 exceeds the editor's maximum of 100, so OK keeps both the dialog and the cell edit
        // open.
        Platform::typeControlText(editor->control, L"500");
        Platform::WindowHandle ok = Platform::dialogControl(window, DialogTemplate::OkId);
        Platform::clickControl(ok);
        EXPECT_TRUE(Platform::isDialog(window));
        EXPECT_EQ(list->editRow, row);
        Platform::typeControlText(editor->control, L"42");
        Platform::clickControl(ok);
    });
    EXPECT_TRUE(dialog.create(0));
    EXPECT_EQ(second->count, 42);
    // `order` keeps the last displayed order, here the reversed name sort.
    ASSERT_EQ(list->order.size(), 3u);
    EXPECT_EQ(list->order[0]->getText(0), L"file10");
    EXPECT_EQ(list->order[2]->getText(0), L"file1");
}

TEST_F(DialogTest, MovingRowsAndTheTableDialog) {
    InputStringDialog dialog(L"順番");
    auto field = std::make_unique<DialogItemListView<Row>>(200, true);
    field->addColumn(L"名前", 120);
    for (int i = 0; i < 4; ++i)
        field->rows.push_back(std::make_unique<Row>(L"r" + std::to_wstring(i), i));
    auto* list = dialog.addItem(std::move(field));
    Platform::setDialogHook([&](Platform::WindowHandle window) {
        // Moving row 0 to 99 places it last, giving r1 r2 r3 r0.
        list->moveItem(0, 99); // past the last row: to the last row
        EXPECT_EQ(list->getItem(3)->getText(0), L"r0");
        EXPECT_EQ(list->getItem(0)->getText(0), L"r1");
        // The test expects both of these calls to leave the order as it was.
        list->moveItem(2, 2);
        list->moveItem(-1, 2);
        EXPECT_EQ(list->getItem(2)->getText(0), L"r3");
        Platform::clickControl(Platform::dialogControl(window, DialogTemplate::OkId));
    });
    EXPECT_TRUE(dialog.create(0));
    ASSERT_EQ(list->order.size(), 4u);
    EXPECT_EQ(list->order[0]->getText(0), L"r1");
    EXPECT_EQ(list->order[3]->getText(0), L"r0");

    ListViewDialog table;
    table.title = L"プラグイン情報";
    table.addColumn(L"名前", 150);
    table.addColumn(L"情報", 250);
    table.rows = {{L"a", L"1"}, {L"b", L"2"}};
    Platform::setDialogHook([&](Platform::WindowHandle window) {
        // The table is at least as wide as its columns together: 150 + 250.
        EXPECT_EQ(table.width, 400) << "the sum of the column widths is the minimum width";
        EXPECT_EQ(Platform::listViewItemCount(table.list->control), 2);
        Platform::sendDialogKey(window, Platform::VK_ESCAPE);
    });
    // Escape cancels, so `show` returns false, and the rows are cleared afterwards.
    EXPECT_FALSE(table.show());
    EXPECT_TRUE(table.rows.empty());
}

TEST_F(DialogTest, FileDialogsChooseTheFilterRetryARefusedNameAndCutLongPaths) {
    // The explicit length keeps the embedded nulls, up to the null after the last pattern; a plain
    // wide literal would stop at the first null. The pairs are label then patterns.
    std::wstring filter(L"Image\0*.png;*.jpg\0Movie\0*.avi;*.mp4\0All\0*.*\0\0", 44);
    std::vector<Platform::FileDialogOptions> seen;
    // Stands in for the system dialog: records the options it got and always returns a chosen
    // path.
    Platform::setFileDialogHook([&](const Platform::FileDialogOptions& options, std::wstring& chosen) {
        seen.push_back(options);
        chosen = L"/tmp/out.avi";
        return true;
    });
    std::wstring path = L"/home/user/clip.mp4";
    EXPECT_TRUE(showOpenFileDialog(path, filter));
    EXPECT_EQ(path, L"/tmp/out.avi");
    ASSERT_EQ(seen.size(), 1u);
    // The path's ".mp4" matches the second pair (Movie), so the 1-based filter index is 2. That
    // pair's first pattern supplies the default extension "avi".
    EXPECT_EQ(seen[0].filterIndex, 2);
    EXPECT_EQ(seen[0].defaultExtension, L"avi");
    EXPECT_FALSE(seen[0].save);

    // A name the dialog cannot show: shown once more with an empty name.
    seen.clear();
    // The control character makes the name unusable. The hook still runs only once, already with
    // an empty path.
    std::wstring bad = L"/tmp/bad\x01name.png";
    EXPECT_TRUE(showSaveFileDialog(bad, filter, L"保存", nullptr, false, Platform::OFN_OVERWRITEPROMPT));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, L"");
    EXPECT_TRUE(seen[0].flags & Platform::OFN_OVERWRITEPROMPT);
    // With the boolean argument false, no default extension is set, even though the filter has
    // one.
    EXPECT_EQ(seen[0].defaultExtension, L"") << "only with the flag";

    // 300 characters are cut to 259.
    seen.clear();
    std::wstring longPath(300, L'a');
    showOpenFileDialog(longPath, filter);
    // A 300-character path reaches the hook cut to 259 characters.
    EXPECT_EQ(seen.at(0).path.size(), 259u);

    // An output plug-in's area: made, told, removed; cancelling leaves the path.
    struct Plugin : FileDialogTemplate {
        std::vector<std::string> calls;
        void initDialog() override { calls.push_back("init"); }
        void destroy() override { calls.push_back("destroy"); }
    } plugin;
    Platform::setFileDialogHook([&](const Platform::FileDialogOptions& options, std::wstring&) {
        EXPECT_TRUE(static_cast<bool>(options.extension));
        // The extra area must exist while the dialog is open, including control 1002.
        EXPECT_NE(Platform::dialogControl(plugin.window, 1002), 0u) << "the Setting button";
        // Returning false acts as a cancel, so the path passed in must be left as it was.
        return false;
    });
    std::wstring kept = L"/tmp/keep.avi";
    EXPECT_FALSE(showSaveFileDialog(kept, filter, L"出力", &plugin, true, 0));
    EXPECT_EQ(kept, L"/tmp/keep.avi");
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"init", "destroy"}));
    // Each label and pattern pair becomes "label (patterns)", with the semicolons turned into
    // spaces.
    EXPECT_EQ(Platform::qtNameFilters(filter),
              (std::vector<std::wstring>{L"Image (*.png *.jpg)", L"Movie (*.avi *.mp4)", L"All (*.*)"}));

    // A label naming its patterns already shows them once, in Qt's form; other brackets stay.
    auto filterOf = [](std::initializer_list<const wchar_t*> parts) {
        std::wstring text;
        for (const wchar_t* part : parts)
            text += std::wstring(part) + L'\0';
        return text + L'\0';
    };
    const struct {
        std::wstring filter;
        std::vector<std::wstring> shown;
    } named[] = {
        {filterOf({L"ProjectFile (*.kvp2)", L"*.kvp2", L"AllFile (*.*)", L"*.*"}),
         {L"ProjectFile (*.kvp2)", L"AllFile (*.*)"}},
        {filterOf({L"Image (*.png;*.jpg)", L"*.png;*.jpg"}), {L"Image (*.png *.jpg)"}},
        {filterOf({L"Image (png, jpg)", L"*.png;*.jpg"}), {L"Image (png, jpg) (*.png *.jpg)"}},
        {filterOf({L"Movie (*.avi)", L"*.avi;*.mp4"}), {L"Movie (*.avi) (*.avi *.mp4)"}},
    };
    // A label already ending in its own pattern list is kept as is, after converting semicolons.
    // Any other bracket is kept as text and the patterns are added after it.
    for (const auto& row : named)
        EXPECT_EQ(Platform::qtNameFilters(row.filter), row.shown) << System::toUtf8(row.shown[0]);
}

} // namespace
