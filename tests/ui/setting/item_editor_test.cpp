// The colour, list, text and string editors of the setting window as a user meets them: the program
// started by its entry function, objects made by edit commands, clicks and keys sent to the main
// window, menus answered through the popup hook, a screen pick's colour injected where the screen
// would deliver it.

#include "tests/ui/setting/setting_input.h"
#include "tests/ui/setting/setting_fixture.h"

#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "edit/project.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_select.h"
#include "effect/effect_service.h"
#include "effect/palette.h"
#include "effects/object/input_common.h"
#include "platform/window/frame_window.h"
#include "platform/window/menu.h"
#include "plugin/module_service.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "ui/setting/effect_item_color_control.h"
#include "ui/setting/effect_item_select_controls.h"
#include "ui/setting/effect_item_text_controls.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/list_box.h"
#include "window/tool_tips.h"
#include "window/window_mouse.h"
#include "window/window_service.h"

#include <QMainWindow>
#include <QTest>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace SettingTest;
// Built in one unit with the other tests of the window, some of which have a rowOf of their own.
using SettingTest::rowOf;

// Integer division puts the point at the middle of the shown part: a rectangle at x 10 and 41 wide
// gives x 30. Aiming at the visible rectangle keeps a click inside what is actually on show.
QPoint centreOf(const Window::WindowControl& control) {
    const auto& r = control.visibleRect;
    return QPoint(r.x + r.w / 2, r.y + r.h / 2);
}

// Clicks a control through the main surface the way a user would. The two assertions stop the test
// before the click if the control is partly scrolled away or lives in another window, because the
// centre of its visible part would then not be the centre of the control, or would be on a
// different surface.
void click(const Window::WindowControl& control) {
    ASSERT_EQ(control.visibleRect, control.fullRect) << "the control shows whole";
    ASSERT_EQ(control.window, Platform::mainWindow()) << "the setting window is docked in the main window";
    advanceClickClock();
    QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, centreOf(control));
    pump();
}

// Sends one press and release with the given modifiers, then pumps so the next expectation sees
// the result.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(mainSurface(), k, modifiers);
    pump();
}

// A snapshot of a colour item that is compared as one value through the defaulted equality. An
// expectation therefore checks the three channels and the unset flag together, and the stream
// operator below lets a failed check print it.
struct Rgb {
    int r, g, b;
    bool unset;
    bool operator==(const Rgb&) const = default;
};
// The item's unset field is turned into a bool with a comparison against zero, so two snapshots
// compare equal whatever non-zero value marks an unset colour.
Rgb rgbOf(const Effect::EffectItemColor& item) {
    return {item.red, item.green, item.blue, item.unset != 0};
}
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    // Unset colours print with the prefix "unset " followed by their stored channels, so a failure
    // shows both parts.
    return out << (c.unset ? "unset " : "") << c.r << ',' << c.g << ',' << c.b;
}

// Types a whole code into the colour field and ends editing with Enter.
void typeColour(Component::EffectItemColorControl& row, const char* code) {
    // Enter ends the edit. The cases below count undo steps across that Enter.
    click(row.hexField);
    SettingTest::typeText(code);
    key(Qt::Key_Return);
}

// The command of the item with that caption anywhere in the menu's tree; 0 when none.
int findItemId(Platform::MenuHandle menu, const std::wstring& caption) {
    // Depth-first walk in menu order: an entry that has a submenu is searched recursively and is
    // never compared by its own caption. The first match found wins.
    for (int i = 0; i < Platform::menuItemCount(menu); ++i) {
        if (Platform::MenuHandle sub = Platform::subMenu(menu, i)) {
            if (int id = findItemId(sub, caption))
                return id;
            // An entry that opens a submenu is not itself a command, so its caption check is
            // skipped.
            continue;
        }
        std::wstring text;
        if (Platform::menuItemTextByPosition(menu, i, text) && text == caption)
            return Platform::menuItemId(menu, i);
    }
    // Zero means nothing matched. The popup hook below treats only ids above zero as found.
    return 0;
}

// The key colour (type 14, unset at first) of a chroma key on a figure, with a second selected
// figure carrying the same filter: the field, the screen pick and the unset text.
TEST(ColourEditor, HexFieldScreenPickAndUnset) {
    runInProgram([] {
        widenMainWindow();
        // Two figures on layers 0 and 1, each given the same filter. Below, index 2 of their
        // effects is taken to be that filter, and the assertions on type 14 and unset confirm it
        // is the expected item.
        auto f = figureWith(0, 0, 99, {L"クロマキー"});
        auto p = figureWith(1, 0, 99, {L"クロマキー"});
        focus(f);
        // The second figure is selected alongside the focus object, so each step can check whether
        // an edit also reaches it.
        edit().selectObject(p, false);
        pump();
        auto& keyColour = itemOf<Effect::EffectItemColor>(*f->effects[2], L"基準色");
        auto& peerColour = itemOf<Effect::EffectItemColor>(*p->effects[2], L"基準色");
        ASSERT_EQ(keyColour.type, 14);
        ASSERT_TRUE(keyColour.unset);
        // Held as a pointer, not a reference, because it is looked up again after later steps
        // instead of being reused.
        auto* row = &editorOf<Component::EffectItemColorControl>(f->effects[2], keyColour);
        reveal(*row);

        {
            SCOPED_TRACE("typing codes");
            struct Case {
                const char* typed;
                bool written;
                Rgb stored;
                const wchar_t* shown;
            };
            // Each case types one character at a time after a reset to 0a0b0c. Only the sixth
            // accepted character writes. Upper case is stored like lower case and shown in lower
            // case. In "1z0000" the z is refused, so only five characters arrive, nothing is
            // written, Enter makes no step, and the field shows the old code again.
            const Case cases[] = {
                {"ff8000", true, {255, 128, 0, false}, L"ff8000"},
                {"FF8000", true, {255, 128, 0, false}, L"ff8000"},
                {"1z0000", false, {10, 11, 12, false}, L"0a0b0c"}, // z is refused: five characters
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.typed);
                // Resets to 0a0b0c, which is 10,11,12, so every case starts from the same known
                // colour that differs from ff8000.
                typeColour(*row, "0a0b0c");
                ASSERT_EQ(rgbOf(keyColour), (Rgb{10, 11, 12, false}));
                // Counted after the reset, so only the case's own edit is measured.
                const size_t steps = undoSteps();
                click(row->hexField);
                const std::string typed = c.typed;
                for (size_t i = 0; i < typed.size(); ++i) {
                    SettingTest::typeText(typed.substr(i, 1).c_str());
                    // True on the last character typed. For "1z0000" that character is only the
                    // fifth accepted, and its expected value is still 10,11,12.
                    const bool sixth = i == typed.size() - 1;
                    EXPECT_EQ(rgbOf(keyColour), sixth ? c.stored : (Rgb{10, 11, 12, false}))
                        << "after " << i + 1;
                    // Checked after every character, written or not: the selected figure always
                    // holds the focus figure's colour.
                    EXPECT_EQ(rgbOf(peerColour), rgbOf(keyColour)) << "the selected object follows";
                }
                key(Qt::Key_Return);
                // The whole code is one undo step, not one step per character as in the string
                // field further down.
                EXPECT_EQ(undoSteps(), steps + (c.written ? 1 : 0));
                EXPECT_EQ(row->hexField.text, c.shown);
                // The value text shows the decimal channels. 255,128,0 is ff8000, and 10,11,12 is
                // the reset code.
                EXPECT_EQ(row->valueText.text, c.written ? L"255,128,0" : L"10,11,12");
            }
        }
        {
            SCOPED_TRACE("emptied");
            const size_t steps = undoSteps();
            click(row->hexField);
            // A single Backspace after the click empties the field, and both objects become unset
            // before Enter is pressed. The Enter then closes one undo step.
            key(Qt::Key_Backspace);
            EXPECT_TRUE(keyColour.unset);
            EXPECT_TRUE(peerColour.unset);
            key(Qt::Key_Return);
            EXPECT_EQ(undoSteps(), steps + 1);
            EXPECT_EQ(row->hexField.text, L"");
            // The field's text stays empty and the unset wording appears only as its placeholder.
            EXPECT_EQ(row->hexField.placeholderText, L"未指定") << "an empty field shows the unset text";
            EXPECT_EQ(row->valueText.text, L"");
        }
        {
            SCOPED_TRACE("a plain colour is not emptied");
            auto& figureColour = itemOf<Effect::EffectItemColor>(*f->effects[0], L"色");
            // Type 7, unlike the type 14 key colour, cannot be emptied: Backspace and Enter change
            // nothing, make no step and leave no placeholder.
            ASSERT_EQ(figureColour.type, 7);
            auto& plain = editorOf<Component::EffectItemColorControl>(f->effects[0], figureColour);
            reveal(plain);
            const Rgb before = rgbOf(figureColour);
            const size_t steps = undoSteps();
            click(plain.hexField);
            key(Qt::Key_Backspace);
            key(Qt::Key_Return);
            EXPECT_EQ(rgbOf(figureColour), before);
            EXPECT_EQ(undoSteps(), steps);
            EXPECT_EQ(plain.hexField.placeholderText, L"");
            // The key colour's row is fetched and revealed again, because revealing the other row
            // came in between.
            row = &editorOf<Component::EffectItemColorControl>(f->effects[2], keyColour);
            reveal(*row);
        }
        // The mouse service records in colorPickTarget the row that waits for a screen pick.
        auto* mouse = Window::WindowMouseService::current();
        ASSERT_NE(mouse, nullptr);
        {
            SCOPED_TRACE("a pick cancelled while unset");
            const size_t steps = undoSteps();
            click(row->pickButton);
            // Starting a pick sets the target and pick mode and shows the click prompt, but leaves
            // the colour unset.
            EXPECT_EQ(mouse->colorPickTarget, row);
            EXPECT_TRUE(row->pickMode);
            EXPECT_EQ(row->valueText.text, L"マウスクリックで色を取得");
            EXPECT_TRUE(keyColour.unset);
            // Escape ends the pick: the target and pick mode are cleared and no value or step is
            // written.
            key(Qt::Key_Escape);
            EXPECT_EQ(mouse->colorPickTarget, nullptr);
            EXPECT_FALSE(row->pickMode);
            EXPECT_TRUE(keyColour.unset);
            EXPECT_EQ(undoSteps(), steps);
        }
        {
            SCOPED_TRACE("a pick delivered");
            const size_t steps = undoSteps();
            click(row->pickButton);
            ASSERT_EQ(mouse->colorPickTarget, row);
            // Where the screen would deliver the pixel under the pointer.
            const uint8_t picked[3] = {30, 60, 90};
            // The target is cleared by hand before the row receives the pixel, as happens when the
            // screen delivers one. The array holds red, green and blue.
            mouse->colorPickTarget = nullptr;
            row->procColorPick(picked);
            pump();
            EXPECT_EQ(rgbOf(keyColour), (Rgb{30, 60, 90, false}));
            EXPECT_EQ(rgbOf(peerColour), (Rgb{30, 60, 90, false}));
            EXPECT_EQ(undoSteps(), steps + 1);
            // The row is looked up again rather than reused before its text is read.
            row = &editorOf<Component::EffectItemColorControl>(f->effects[2], keyColour);
            EXPECT_EQ(row->valueText.text, L"30,60,90");
            // One undo returns the colour to unset on both objects, so the pick, including the
            // change from unset, is a single step.
            undo().undo();
            pump();
            EXPECT_TRUE(keyColour.unset) << "one step restores the unset colour";
            EXPECT_TRUE(peerColour.unset);
            row = &editorOf<Component::EffectItemColorControl>(f->effects[2], keyColour);
            reveal(*row);
        }
        {
            SCOPED_TRACE("a pick started and cancelled while set");
            // 102030 is 16,32,48. Typing it first lets this case check that a cancelled pick from
            // a set colour keeps the value.
            typeColour(*row, "102030");
            const size_t steps = undoSteps();
            click(row->pickButton);
            EXPECT_EQ(rgbOf(keyColour), (Rgb{16, 32, 48, false}))
                << "nothing is written when the pick starts";
            key(Qt::Key_Escape);
            EXPECT_EQ(rgbOf(keyColour), (Rgb{16, 32, 48, false}));
            EXPECT_EQ(undoSteps(), steps);
        }
        {
            SCOPED_TRACE("a preset colour from the label's menu");
            auto* registry = Effect::EffectService::instance();
            ASSERT_NE(registry, nullptr);
            // The preset list comes from the effect service's palettes. The last entry is used,
            // and the assertion requires at least one.
            const auto presets = registry->palettes.getPresetColorList();
            ASSERT_FALSE(presets.empty());
            // The last preset differs from the colour typed above.
            Effect::PresetColorDefine& preset = *presets.back();
            // The preset's colour is converted to 8-bit channels so it can be compared with the
            // item's stored values.
            const Media::RGB8 wanted =
                System::Color::toRGB8(preset.color[0], preset.color[1], preset.color[2]);
            const size_t steps = undoSteps();
            bool found = false;
            // The hook answers the label's menu with the id of the entry captioned as the preset,
            // or 0 when there is none, and records whether it was found.
            Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
                const int id = findItemId(menu, preset.name);
                found = id > 0;
                return std::max(id, 0);
            });
            click(row->labelButton);
            // Removed right after the click so it does not answer later menus.
            Platform::setPopupMenuHook(nullptr);
            ASSERT_TRUE(found) << "the preset is in the menu";
            EXPECT_EQ(rgbOf(keyColour), (Rgb{wanted.r, wanted.g, wanted.b, false}));
            EXPECT_EQ(rgbOf(peerColour), rgbOf(keyColour));
            EXPECT_EQ(undoSteps(), steps + 1);
        }
    });
}

// A script filter whose items are a string, a text and a list choice, on a figure.
const char* const ScriptName = "editor_items";

// Writes, for the life of the object, a script with a string, a text and a file item into the
// Script folder of the app data directory. It also swaps the module trust dialog for one that
// always answers yes. The destructor restores the saved dialog and deletes the file. Each test
// builds it before runInProgram.
class ScriptFile {
public:
    ScriptFile() {
        ::Test::writeFile(path(), "--value@s:文字列,\"\"\n--text@t:本文,;\n--file@p:画像\n");
        trust_ = Plugin::ModuleService::dialog();
        Plugin::ModuleService::dialog() = [](const Plugin::ModuleService::Question&) { return true; };
    }
    ~ScriptFile() {
        Plugin::ModuleService::dialog() = trust_;
        std::filesystem::remove(path());
    }
    static std::filesystem::path path() {
        return ::Test::appDataDir() / "Script" / (std::string(ScriptName) + ".anm2");
    }

private:
    Plugin::ModuleService::TrustDialog trust_;
};

// Finds the filter by comparing each effect's name, as UTF-8, with the script name. Returns null
// when the filter is missing, which the callers assert against.
std::shared_ptr<Effect::EffectBase> scriptFilterOf(const Edit::Object& object) {
    for (const auto& effect : object.effects)
        if (System::toUtf8(effect->name) == ScriptName)
            return effect;
    return nullptr;
}

TEST(TextEditors, StringStepsTextUndoKeysAndUndoneTextShown) {
    ScriptFile script;
    runInProgram([] {
        widenMainWindow();
        // Made before the focus figure. It serves only as the target of an unrelated edit in the
        // text case.
        auto other = figureWith(1, 0, 99, {});
        auto f = figureWith(0, 0, 99, {});
        // Adds the script filter to the figure by its wide name. The filter is then found by name
        // instead of by position.
        Edit::EditCommand::setEffect(edit(), f, System::toWide(ScriptName).c_str(), nullptr, false);
        focus(f);
        auto filter = scriptFilterOf(*f);
        ASSERT_TRUE(filter) << "the script filter was added";
        auto& string = itemOf<Effect::EffectItemString>(*filter, L"文字列");
        auto& text = itemOf<Effect::EffectItemText>(*filter, L"本文");
        {
            SCOPED_TRACE("string");
            auto& row = editorOf<Component::EffectItemStringControl>(filter, string);
            reveal(row);
            const size_t steps = undoSteps();
            click(row.field);
            SettingTest::typeText("abc");
            EXPECT_EQ(string.text, L"abc");
            // Unlike the colour field, the string field commits each typed character as its own
            // step, so "abc" is three steps.
            EXPECT_EQ(undoSteps(), steps + 3) << "one step per typed character";
            key(Qt::Key_Return);
            EXPECT_EQ(undoSteps(), steps + 3) << "Enter types nothing and makes no step";
            // Three undos peel off one character each, down to the empty string.
            for (const wchar_t* left : {L"ab", L"a", L""}) {
                undo().undo();
                pump();
                EXPECT_EQ(string.text, left);
            }
        }
        {
            // With the text field in focus, Ctrl+Z undoes the field's newest step. Once an
            // unrelated edit is the newest step, Ctrl+Z from the field undoes neither the text nor
            // that edit.
            SCOPED_TRACE("text: Ctrl+Z undoes the field's own step only");
            auto* row = &editorOf<Component::EffectItemTextControl>(filter, text);
            reveal(*row);
            click(row->field);
            SettingTest::typeText("ab");
            ASSERT_EQ(text.text, L"ab");
            key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(text.text, L"a");
            EXPECT_EQ(row->field.text, L"a");
            // Another change becomes the newest step while the field keeps the focus.
            Edit::EditCommand::setEnableObject(edit(), {other}, false);
            pump();
            ASSERT_EQ(other->effects[0]->disabled, 1);
            key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(text.text, L"a") << "the newest step is not the field's";
            EXPECT_EQ(other->effects[0]->disabled, 1) << "nor is it undone from the field";
        }
        {
            SCOPED_TRACE("text: an undone replacement shows before the next key");
            focus(f);
            auto* row = &editorOf<Component::EffectItemTextControl>(filter, text);
            reveal(*row);
            click(row->field);
            // Ctrl+End puts the caret after the existing "a". Shift+Left then selects the last
            // character, so typing "d" replaces "c" in one step.
            key(Qt::Key_End, Qt::ControlModifier);
            SettingTest::typeText("bc");
            ASSERT_EQ(text.text, L"abc");
            key(Qt::Key_Left, Qt::ShiftModifier);
            SettingTest::typeText("d");
            ASSERT_EQ(text.text, L"abd") << "one character replaced in one step";
            key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(text.text, L"abc");
            // The field shows the undone text straight away, and the next key builds on it, giving
            // "abcx".
            EXPECT_EQ(row->field.text, L"abc") << "the field shows the undone text at once";
            key(Qt::Key_End, Qt::ControlModifier);
            SettingTest::typeText("x");
            EXPECT_EQ(text.text, L"abcx") << "the next key edits the undone text";
        }
    });
}

TEST(CheckAndFileEditors, RowPressToggleFileChoiceClearSecondButtonAndUnlistedKeys) {
    ScriptFile script;
    runInProgram([] {
        widenMainWindow();
        auto f = figureWith(0, 0, 99, {});
        auto p = figureWith(1, 0, 99, {});
        Edit::EditCommand::setEffect(edit(), f, System::toWide(ScriptName).c_str(), nullptr, false);
        auto& figure = itemOf<Effect::EffectItemComboFile>(*f->effects[0], L"図形の種類");
        auto& blend = itemOf<Effect::EffectItemSelect>(*f->effects[1], L"合成モード");
        {
            // Keys their lists lack, as only a damaged file could give them.
            Edit::UpdateSection section(edit());
            // Written directly inside an update section that closes at the end of the block. The
            // list editors then show the raw numbers, because no entry matches them.
            figure.index = 999;
            blend.selected = 77;
        }
        focus(f);
        edit().selectObject(p, false);
        pump();
        {
            SCOPED_TRACE("unlisted keys");
            EXPECT_EQ(editorOf<Component::EffectItemComboFileControl>(f->effects[0], figure).listButton.text,
                      L"999");
            EXPECT_EQ(editorOf<Component::EffectItemSelectControl>(f->effects[1], blend).listButton.text,
                      L"77");
        }
        {
            SCOPED_TRACE("a press on the check row's label");
            auto& check = itemOf<Effect::EffectItemCheck>(*f->effects[0], L"角を丸くする");
            auto& peer = itemOf<Effect::EffectItemCheck>(*p->effects[0], L"角を丸くする");
            auto& row = editorOf<Component::EffectItemCheckControl>(f->effects[0], check);
            reveal(row);
            const uint8_t before = check.value;
            const size_t steps = undoSteps();
            // A press on the label toggles the check just as the box would. The selected figure
            // follows, and the box shows the new state.
            click(row.label);
            EXPECT_EQ(check.value, before ? 0 : 1);
            EXPECT_EQ(peer.value, check.value) << "the selected object with the same effect follows";
            EXPECT_TRUE(row.box.checked == (check.value != 0));
            EXPECT_EQ(undoSteps(), steps + 1);
        }
        {
            SCOPED_TRACE("folding the input's rows");
            auto& check = itemOf<Effect::EffectItemCheck>(*f->effects[0], L"角を丸くする");
            // Looks up the group label of the figure's first effect on every use instead of
            // holding it, because folding, undo and redo come in between. It returns null when the
            // label is absent.
            auto inputLabel = [&]() -> Component::EffectItemGroupLabelControl* {
                auto& panel =
                    *window().panels.at(static_cast<size_t>(window().panelIndexOf(f->effects[0].get())));
                for (const auto& row : panel.itemControls)
                    if (auto* label = dynamic_cast<Component::EffectItemGroupLabelControl*>(row.get()))
                        if (label->effect->get() == f->effects[0].get())
                            return label;
                return nullptr;
            };
            ASSERT_NE(inputLabel(), nullptr);
            ASSERT_NE(rowOf<Component::EffectItemCheckControl>(f->effects[0], check), nullptr);
            const uint8_t toggled = check.value;
            const size_t steps = undoSteps();
            reveal(*inputLabel());
            // A click on the heading folds the group: the check row is no longer in the panel and
            // no undo step is added.
            click(inputLabel()->heading);
            EXPECT_EQ(rowOf<Component::EffectItemCheckControl>(f->effects[0], check), nullptr) << "folded";
            EXPECT_EQ(undoSteps(), steps) << "folding is no edit";
            // The toggle from the block above is the step undone, which shows that the fold was
            // not recorded. Redo then brings the toggle back before the fold button unfolds the
            // group.
            undo().undo();
            pump();
            EXPECT_NE(check.value, toggled) << "undo takes back the check, the edit before the fold";
            undo().redo();
            pump();
            ASSERT_NE(inputLabel(), nullptr);
            reveal(*inputLabel());
            click(inputLabel()->foldButton);
            EXPECT_NE(rowOf<Component::EffectItemCheckControl>(f->effects[0], check), nullptr) << "unfolded";
        }
        auto filter = scriptFilterOf(*f);
        ASSERT_TRUE(filter);
        auto& file = itemOf<Effect::EffectItemFile>(*filter, L"画像");
        {
            SCOPED_TRACE("file chosen and cleared");
            auto* row = &editorOf<Component::EffectItemFileControl>(filter, file);
            reveal(*row);
            EXPECT_EQ(row->name.text, L"未選択");
            // The open-file hook is swapped for one that returns a fixed path, and it is restored
            // right after the click so later tests see the saved hook.
            auto& dialog = Edit::editHooks().showOpenFileDialog;
            auto saved = dialog;
            dialog = [](const wchar_t*, std::wstring& path) {
                path = L"/tmp/pictures/sky.png";
                return true;
            };
            const size_t steps = undoSteps();
            click(row->label);
            dialog = saved;
            EXPECT_EQ(file.path, L"/tmp/pictures/sky.png");
            // The file name shows only the last part of the path. The empty state shows its own
            // text.
            EXPECT_EQ(row->name.text, L"sky.png");
            EXPECT_EQ(undoSteps(), steps + 1);
            // The clear box at the field's right end while the pointer is over it.
            const auto& r = row->name.fullRect;
            // The middle of a square as high as the field at the field's right end. The pointer
            // first moves to a point left of it and then onto it, because the box is there only
            // while the pointer hovers.
            const QPoint box(r.x + r.w - r.h / 2, r.y + r.h / 2);
            advanceClickClock();
            QTest::mouseMove(mainSurface(), box - QPoint(r.w / 2, 0));
            QTest::mouseMove(mainSurface(), box);
            pump();
            QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, box);
            pump();
            EXPECT_EQ(file.path, L"");
            EXPECT_EQ(row->name.text, L"未選択");
            EXPECT_EQ(undoSteps(), steps + 2);
        }
        {
            SCOPED_TRACE("second button");
            auto control = Component::EffectSettingPanel::findItemControl(
                *window().panels.at(static_cast<size_t>(window().panelIndexOf(filter.get()))), file);
            ASSERT_TRUE(control);
            int clicks = 0;
            // Adds a second button to the file row with a callback that counts clicks. procMove
            // lays the panel out again before the button's position is checked.
            Effect::settingControlAccess().setSecondButton(control, L"YUV", [&clicks] { ++clicks; });
            auto& row = static_cast<Component::EffectItemFileControl&>(*control);
            ASSERT_TRUE(row.secondButton);
            window().procMove();
            pump();
            EXPECT_EQ(row.secondButton->fullRect.x + row.secondButton->fullRect.w,
                      row.fullRect.x + row.fullRect.w - row.marginWidth)
                << "at the value area's right end";
            // The name field ends two pixels before the button, and the button ends at the row's
            // right edge minus marginWidth.
            EXPECT_EQ(row.name.fullRect.x + row.name.fullRect.w + 2, row.secondButton->fullRect.x);
            EXPECT_GT(row.secondButton->fullRect.w, 2 * row.marginWidth) << "as wide as its text and margins";
            click(*row.secondButton);
            EXPECT_EQ(clicks, 1);
        }
    });
}

TEST(FontEditor, TheClosedListLeavesTheWheelAndTheOpenListChoosesAFamily) {
    runInProgram([] {
        widenMainWindow();
        auto text = Edit::EditCommand::createObject(edit(), L"テキスト", 0, 0);
        ASSERT_TRUE(text);
        focus(text);
        auto& font = itemOf<Effect::EffectItemFontSelect>(*text->effects[0], L"フォント");
        ASSERT_NE(font.list, nullptr);
        // The first family, so that a row toward the user exists.
        {
            Edit::UpdateSection section(edit());
            // Writes the key of the first family inside an update section, so the list's first row
            // is the current one and a next row exists.
            font.selected = font.list->entries.begin()->first;
        }
        focus(nullptr);
        // Focus is dropped and set again before the row is looked up after the direct write.
        focus(text);
        ASSERT_GE(font.list->size(), 2u) << "two font families at least";
        auto& row = editorOf<Component::EffectItemFontSelectControl>(text->effects[0], font);
        reveal(row);
        const int first = font.selected;
        EXPECT_EQ(row.listButton.text, font.list->entries.begin()->second);
        // The wheel over the closed list is the window's: the value stays.
        QTest::mouseMove(mainSurface(), centreOf(row.listButton));
        pump();
        // The closed list does not take the wheel. Because no step is recorded before the click
        // opens the list, the value is left to the window.
        EXPECT_FALSE(row.listButton.acceptsWheel());
        const size_t steps = undoSteps();
        click(row.listButton);
        ASSERT_TRUE(Window::ListBox::visible());
        EXPECT_EQ(Window::ListBox::selection(), 0) << "the current family is the selected row";
        // A row of the open list chosen (as its arrow keys do) is one step.
        Window::ListBox::moveSelection(1);
        pump();
        EXPECT_EQ(font.selected, std::next(font.list->entries.begin())->first);
        EXPECT_NE(font.selected, first);
        EXPECT_EQ(undoSteps(), steps + 1);
        Window::ListBox::hide();
        pump();
    });
}

// Scenes 1 and 2 besides the root, made through the scene command (its dialog answered), the root
// current again.
void makeScenes(int count) {
    // Swaps the scene values dialog for one that accepts, creates the scenes with -1 as the
    // position argument, and restores the saved dialog.
    auto& dialog = Edit::editHooks().showSceneValuesDialog;
    auto saved = dialog;
    dialog = [](const std::wstring&, Edit::SceneValues&) { return true; };
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(edit().createScene(Edit::SceneValues{}, -1));
    dialog = saved;
}

// The captions of a menu's items in order.
std::vector<std::wstring> captionsOf(Platform::MenuHandle menu) {
    // A null menu gives an empty list. A caption that cannot be read is pushed as an empty string,
    // so positions still line up.
    std::vector<std::wstring> captions;
    for (int i = 0; menu && i < Platform::menuItemCount(menu); ++i) {
        std::wstring text;
        Platform::menuItemTextByPosition(menu, i, text);
        captions.push_back(text);
    }
    return captions;
}

TEST(SceneMenus, MaskSceneShowsTheLinkedCheckAndMenusSkipRootAndCurrent) {
    runInProgram([] {
        widenMainWindow();
        makeScenes(1);
        // The scene just created is the current one, so the objects below go into scene 1.
        ASSERT_EQ(edit().currentScene().id, 1);
        // In scene 1: a figure with a mask, and a scene input.
        auto masked = figureWith(0, 0, 99, {L"マスク"});
        // The scene input sits on layer 1 and the masked figure on layer 0, in the same scene.
        auto sceneInput = Edit::EditCommand::createObject(edit(), L"シーン", 1, 0);
        ASSERT_TRUE(sceneInput);
        auto& mask = itemOf<Effect::EffectItemMaskSelect>(*masked->effects[2], L"マスクの種類");
        auto& linked = itemOf<Effect::EffectItemCheck>(*masked->effects[2], L"シーンの長さを合わせる");
        auto& sceneItem = itemOf<Effect::EffectItemScene>(*sceneInput->effects[0], L"シーン");
        {
            SCOPED_TRACE("only the root and the scene being edited");
            focus(sceneInput);
            auto& row = editorOf<Component::EffectItemSceneControl>(sceneInput->effects[0], sceneItem);
            reveal(row);
            EXPECT_EQ(row.name.text, L"未選択");
            bool shown = false;
            // The hook only records whether any menu was shown. With only the root and the scene
            // being edited, the label click offers no menu and shows a tool tip instead.
            Platform::setPopupMenuHook([&](Platform::MenuHandle) {
                shown = true;
                return 0;
            });
            Window::ToolTips::hide();
            click(row.label);
            EXPECT_FALSE(shown) << "no menu without a scene to offer";
            EXPECT_TRUE(Window::ToolTips::visible());
            EXPECT_EQ(Window::ToolTips::text(), L"シーンを追加すると表示されます");
            focus(masked);
            auto& maskRow = editorOf<Component::EffectItemMaskSelectControl>(masked->effects[2], mask);
            reveal(maskRow);
            bool greyed = false;
            // The mask menu still has its scene entry, but it is greyed and its submenu is empty
            // when there is no scene to offer.
            Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
                const int at = itemPosition(menu, L"シーン");
                greyed = at >= 0 && !Platform::isMenuItemEnabledByPosition(menu, at) &&
                         captionsOf(Platform::subMenu(menu, at)).empty();
                return 0;
            });
            click(maskRow.label);
            Platform::setPopupMenuHook(nullptr);
            EXPECT_TRUE(greyed) << "the empty scene submenu is greyed";
        }
        makeScenes(1);
        // A second scene is added and scene 1 is made current, so scene 2 is the only one that is
        // neither the root nor being edited.
        edit().setCurrentScene(1);
        // The scene keeps its focus object; the window is shown it again.
        focus(nullptr);
        pump();
        const std::wstring scene2 = Edit::Project::getDefaultSceneName(2);
        {
            SCOPED_TRACE("mask scene menu");
            focus(masked);
            // While the mask has no scene, the panel has no row for the scene-length check.
            EXPECT_EQ(rowOf<Component::EffectItemCheckControl>(masked->effects[2], linked), nullptr)
                << "no scene: no row for the scene-length check";
            auto& row = editorOf<Component::EffectItemMaskSelectControl>(masked->effects[2], mask);
            reveal(row);
            const size_t steps = undoSteps();
            std::vector<std::wstring> offered;
            // Walks to the scene submenu, records its captions and answers with scene 2's id, or 0
            // if it is missing.
            Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
                const Platform::MenuHandle scenes = subMenuAt(menu, {L"シーン"});
                offered = captionsOf(scenes);
                const int id = itemId(scenes, scene2);
                return id > 0 ? id : 0;
            });
            click(row.label);
            Platform::setPopupMenuHook(nullptr);
            pump();
            EXPECT_EQ(offered, std::vector<std::wstring>{scene2})
                << "neither the root nor the scene being edited";
            // Choosing scene 2 is one step, sets the mask's scene to 2 and shows the scene-length
            // check, so its row appears.
            EXPECT_EQ(mask.scene, 2);
            EXPECT_EQ(undoSteps(), steps + 1);
            EXPECT_TRUE(linked.showControl);
            EXPECT_NE(rowOf<Component::EffectItemCheckControl>(masked->effects[2], linked), nullptr)
                << "the panel was rebuilt with the scene-length check";
            auto& rebuilt = editorOf<Component::EffectItemMaskSelectControl>(masked->effects[2], mask);
            EXPECT_EQ(rebuilt.listButton.text, scene2);
            // Picking entry 1 of the list sets the scene to -1 and removes the check's row again.
            rebuilt.selectEntry(1);
            pump();
            EXPECT_EQ(mask.scene, -1);
            EXPECT_EQ(rowOf<Component::EffectItemCheckControl>(masked->effects[2], linked), nullptr)
                << "a list entry hides the check again";
        }
        {
            SCOPED_TRACE("scene input menu");
            focus(sceneInput);
            auto& row = editorOf<Component::EffectItemSceneControl>(sceneInput->effects[0], sceneItem);
            reveal(row);
            std::vector<std::wstring> offered;
            // For the scene input the scenes sit at the top level of the menu, not in a submenu.
            // Only scene 2 is offered, and choosing it sets the item to 2 and its name field to
            // that scene's name.
            Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
                offered = captionsOf(menu);
                const int id = itemId(menu, scene2);
                return id > 0 ? id : 0;
            });
            click(row.label);
            Platform::setPopupMenuHook(nullptr);
            pump();
            EXPECT_EQ(offered, std::vector<std::wstring>{scene2});
            EXPECT_EQ(sceneItem.value, 2);
            EXPECT_EQ(
                editorOf<Component::EffectItemSceneControl>(sceneInput->effects[0], sceneItem).name.text,
                scene2);
        }
    });
}

} // namespace
