// Ctrl+Space in the text window: the font menu inside a font tag, the colour menu inside a colour
// tag, and the word list of the user's default.word elsewhere.

#include "tests/ui/panels/text/text_fixture.h"
#include "tests/support/temp_dir.h"

#include "effect/effect_item.h"
#include "effect/effect_service.h"
#include "effect/palette.h"
#include "media/direct2d_service.h"
#include "platform/window/menu.h"
#include "ui/panels/text_setting_component.h"
#include "ui/panels/word_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace TimelineTest;
using namespace TextWindowTest;

// Ctrl+Space with the popup menus answered by look; whether a menu was shown.
bool completeWith(const std::function<int(Platform::MenuHandle)>& look) {
    // Set from inside the hook, so it stays false when the key opened no menu.
    bool shown = false;
    // Every popup opened by the key is answered by look; its return value is the identifier
    // chosen, and the tests return 0 for no choice.
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        return look(menu);
    });
    key(Qt::Key_Space, Qt::ControlModifier);
    // The hook is cleared before the pump so no later menu is answered by this look.
    Platform::setPopupMenuHook(nullptr);
    pump();
    return shown;
}

TEST(TextWindowMenu, CtrlSpaceInAFontTagSelectsTheNameAndOffersTheFonts) {
    runInProgram([] {
        // The font menu lists the fonts the user chose to show: one of them here.
        auto fonts = Media::Direct2DService::Get().getFontMenuList();
        ASSERT_FALSE(fonts.empty());
        // The font's hide value is kept and restored at the end, because the font list is shared
        // by the whole program.
        const int savedHide = fonts.front()->hide;
        fonts.front()->hide = 0;
        auto object = textObject(0, 0, 99, L"x<@Sans>y<s40,Sans>");
        auto& w = window();
        editByKey(object, 10, 0);
        // In "x<@Sans>y<s40,Sans>", x is index 0, < is 1, @ is 2 and S is 3, so four Right presses
        // put the caret at 4, inside the font name.
        key(Qt::Key_Right, Qt::NoModifier, 4);
        ASSERT_EQ(w.edit.caret, 4);

        std::wstring font;
        int seenItems = 0;
        ASSERT_TRUE(completeWith([&](Platform::MenuHandle menu) {
            // The font name is selected while the menu is open.
            EXPECT_EQ(w.edit.selectionStart, 3);
            EXPECT_EQ(w.edit.selectionEnd, 7);
            const int id = firstItem(menu, &font);
            seenItems = id;
            return id;
        }));
        ASSERT_GT(seenItems, 0) << "the font menu lists fonts";
        // Only the first tag's name is replaced; the font in the size tag is left alone.
        EXPECT_EQ(textItem(object).text, L"x<@" + font + L">y<s40,Sans>");
        EXPECT_EQ(w.edit.selectionStart, 3) << "the chosen name stays selected";
        EXPECT_EQ(w.edit.selectionEnd, 3 + static_cast<int>(font.size()));

        // In a size tag the size field gives the word menu, the font field the font menu.
        const int sizeTag = static_cast<int>(textItem(object).text.find(L"<s40"));
        key(Qt::Key_Home);
        // With the caret at sizeTag+3 it sits between 4 and 0 of "<s40", inside the size field;
        // the next three presses reach sizeTag+6, between S and a of the font field.
        key(Qt::Key_Right, Qt::NoModifier, sizeTag + 3);
        bool fontMenu = false;
        ASSERT_TRUE(completeWith([&](Platform::MenuHandle menu) {
            fontMenu = findItem(menu, font) != 0;
            return 0;
        }));
        EXPECT_FALSE(fontMenu) << "the size field offers the word list";
        key(Qt::Key_Right, Qt::NoModifier, 3);
        ASSERT_TRUE(completeWith([&](Platform::MenuHandle menu) {
            fontMenu = findItem(menu, font) != 0;
            EXPECT_EQ(w.edit.text.substr(w.edit.selectionStart, w.edit.selectionEnd - w.edit.selectionStart), L"Sans");
            return 0;
        }));
        EXPECT_TRUE(fontMenu);
        EXPECT_EQ(w.edit.text, textItem(object).text) << "a menu closed without a choice changes nothing";
        // The change does not stay in the program's font list.
        fonts.front()->hide = savedHide;
    });
}

TEST(TextWindowMenu, AColourChosenForATagFieldIsWrittenAsSixHexDigits) {
    runInProgram([] {
        // A named colour of the default palette is a preset colour of the menu.
        auto& palettes = Effect::EffectService::instance()->palettes;
        // Naming entry 10 of the default palette makes it a preset that the colour menu lists
        // under that name.
        palettes.setColorName(L"default", 10, std::wstring(L"テスト色"));
        const auto* preset = palettes.findPresetColor(L"テスト色");
        ASSERT_NE(preset, nullptr);
        wchar_t expected[8] = {};
        // Each channel is clamped to 0..1, scaled by 255 and rounded; 0.5 gives 127.5, which
        // rounds to 128 and prints as 80.
        const auto byte = [](float c) { return static_cast<unsigned>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
        // Six hex digits plus the terminator fit in the eight-character buffer.
        std::swprintf(expected, 8, L"%02x%02x%02x", byte(preset->color[0]), byte(preset->color[1]), byte(preset->color[2]));

        auto object = textObject(0, 0, 99, L"<#ff0000,000000>");
        auto& w = window();
        editByKey(object, 10, 0);
        // In "<#ff0000,000000>" the second colour runs from 9 to 15, so the caret at 11 is inside
        // it.
        key(Qt::Key_Right, Qt::NoModifier, 11);
        ASSERT_TRUE(completeWith([&](Platform::MenuHandle menu) {
            EXPECT_EQ(w.edit.selectionStart, 9) << "the second colour is selected";
            EXPECT_EQ(w.edit.selectionEnd, 15);
            return findItem(menu, L"テスト色");
        }));
        EXPECT_EQ(textItem(object).text, std::wstring(L"<#ff0000,") + expected + L">");
        EXPECT_EQ(w.edit.selectionStart, 9) << "the six digits stay selected";
        EXPECT_EQ(w.edit.selectionEnd, 15);
        // The name is removed so the palette is left as other tests expect it.
        palettes.setColorName(L"default", 10, std::nullopt);
    });
}

TEST(TextWindowMenu, AWordWithAClosingTextWrapsTheSelection) {
    const auto user = ::Test::appDataDir() / "Default" / "default.word";
    std::filesystem::create_directories(user.parent_path());
    ::Test::writeFile(user, "\xEF\xBB\xBF太字|<s,,B>|<s>\n; the user's list\n改行|\\n\n");
    runInProgram([] {
        auto object = textObject(0, 0, 99, L"ab");
        auto& w = window();
        editByKey(object, 10, 0);
        key(Qt::Key_End);
        // Shift+Left from the end selects "b", indexes 1 to 2.
        key(Qt::Key_Left, Qt::ShiftModifier);
        int items = 0;
        ASSERT_TRUE(completeWith([&](Platform::MenuHandle menu) {
            items = Platform::menuItemCount(menu);
            return findItem(menu, L"太字\t<s,,B>");
        }));
        // Two items: the two entries, not the ; line.
        EXPECT_EQ(items, 2) << "the user's list, not the installed one";
        EXPECT_EQ(textItem(object).text, L"a<s,,B>b<s>");
        // In "a<s,,B>b<s>" indexes 3 to 6 are ",,B", the parameters after "<s".
        EXPECT_EQ(w.edit.selectionStart, 3) << "the opening tag's parameters are selected";
        EXPECT_EQ(w.edit.selectionEnd, 6);

        key(Qt::Key_End);
        ASSERT_TRUE(completeWith([&](Platform::MenuHandle menu) { return findItem(menu, L"改行\t\\n"); }));
        // The escaped \n from the file is inserted as a real newline character.
        EXPECT_EQ(textItem(object).text, L"a<s,,B>b<s>\n");
    });
    std::filesystem::remove(user);
}

// A default.word of more entries than the menu lists: the first ones are offered, the last of them
// works, and a WARN line names the file.
TEST(TextWindowMenu, AWordListPastTheLimitOffersItsFirstEntries) {
    const auto user = ::Test::appDataDir() / "Default" / "default.word";
    std::filesystem::create_directories(user.parent_path());
    // Five hundred entries more than the menu may list, each written as "wN|<N>".
    const size_t total = Component::MaxWordListEntries + 500;
    std::string bytes;
    for (size_t i = 1; i <= total; ++i)
        bytes += "w" + std::to_string(i) + "|<" + std::to_string(i) + ">\n";
    ::Test::writeFile(user, bytes);
    runInProgram([&] {
        auto object = textObject(0, 0, 99, L"");
        editByKey(object, 10, 0);
        ::Test::LogRecorder log;
        int items = 0;
        // Entries are numbered from 1, so the entry numbered by the limit is the last one offered.
        const std::wstring last = std::to_wstring(Component::MaxWordListEntries);
        ASSERT_TRUE(completeWith([&](Platform::MenuHandle menu) {
            items = Platform::menuItemCount(menu);
            return findItem(menu, L"w" + last + L"\t<" + last + L">");
        }));
        EXPECT_EQ(items, static_cast<int>(Component::MaxWordListEntries));
        EXPECT_EQ(textItem(object).text, L"<" + last + L">");
        const auto warnings = log.withType("WARN");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find("default.word"), std::string::npos) << warnings[0].text;
    });
    // The user's file is removed so it is not left in the app data folder after the test.
    std::filesystem::remove(user);
}

} // namespace
