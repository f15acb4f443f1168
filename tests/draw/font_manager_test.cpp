#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/text.h"
#include "media/resource_service.h"
#include "media/style_config.h"
#include "platform/system/collation.h"
#include "platform/text/font_face.h"
#include "tests/draw/draw_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

class FontManagerTest : public Test::DrawTest {
protected:
    void TearDown() override {
        Media::StyleConfig::setSource(nullptr);
        DrawTest::TearDown();
    }
    static bool hasGlyph(Platform::Font* font, wchar_t c) {
        Platform::Ref<Platform::FontFace> face(font->createFontFace());
        return face && face->glyphIndex(c) != 0;
    }
};

TEST_F(FontManagerTest, RegistersUprightFamiliesUnderTheirLegacyNames) {
    ASSERT_NE(service->find(L"Noto Sans CJK JP"), nullptr);
    ASSERT_NE(service->find(L"DejaVu Sans"), nullptr);
    // A light weight and a condensed width form families of their own.
    EXPECT_NE(service->find(L"DejaVu Sans Light"), nullptr);
    EXPECT_NE(service->find(L"DejaVu Sans Condensed"), nullptr);
    // Regular and bold share one entry, kept with the regular face.
    EXPECT_EQ(service->find(L"DejaVu Sans")->font()->weight(), 400);
    EXPECT_EQ(service->find(L"DejaVu Sans")->font()->style(), Platform::FontStyle::Normal);

    auto byName = service->getFontListByName();
    ASSERT_EQ(byName.size(), service->fontCount());
    for (size_t i = 1; i < byName.size(); ++i)
        EXPECT_LE(System::compareNatural(byName[i - 1]->name(), byName[i]->name()), 0);
    auto byOrder = service->getFontMenuList();
    ASSERT_EQ(byOrder.size(), service->fontCount());
    for (size_t i = 1; i < byOrder.size(); ++i)
        EXPECT_LT(byOrder[i - 1]->order, byOrder[i]->order);
}

// The start makes the collator of the font list's sort on the font-listing thread; the thread that
// sorts takes it and sorts the list and a table of names exactly as with a collator of its own.
TEST_F(FontManagerTest, ACollatorMadeOnAnotherThreadSortsAsOneMadeByTheSorter) {
    const std::vector<std::wstring> table = {L"f10.png", L"F1.png", L"f2.png", L"Ｆ3.png", L"ab", L"a-c", L"äb",
                                             L"ヒラガナ", L"ひらがな2", L"Z", L"z1", L"clip 9", L"clip10"};
    auto sorted = [&](bool& waitingAfter) {
        std::vector<std::wstring> names, sortedTable = table;
        for (const Media::FontDefine* font : service->getFontListByName())
            names.push_back(font->name());
        std::sort(sortedTable.begin(), sortedTable.end(),
                  [](const auto& a, const auto& b) { return System::compareNatural(a, b) < 0; });
        names.insert(names.end(), sortedTable.begin(), sortedTable.end());
        waitingAfter = Platform::naturalCompareWaiting();
        return names;
    };
    ASSERT_FALSE(Platform::naturalCompareWaiting());
    std::function<void()> work = Platform::prepareNaturalCompare();
    ASSERT_TRUE(work);
    std::thread(work).join();
    EXPECT_TRUE(Platform::naturalCompareWaiting());
    std::thread(Platform::prepareNaturalCompare()).join(); // one waits already: nothing more

    std::vector<std::wstring> withMade, withOwn;
    bool waitingAfterMade = true, waitingAfterOwn = true;
    std::thread([&] { withMade = sorted(waitingAfterMade); }).join();
    EXPECT_FALSE(waitingAfterMade) << "the sorting thread took the collator made ahead";
    std::thread([&] { withOwn = sorted(waitingAfterOwn); }).join();
    EXPECT_FALSE(waitingAfterOwn);
    ASSERT_EQ(withMade.size(), service->fontCount() + table.size());
    EXPECT_EQ(withMade, withOwn);
    const std::vector<std::wstring> tail(withMade.end() - static_cast<std::ptrdiff_t>(table.size()), withMade.end());
    EXPECT_LT(std::find(tail.begin(), tail.end(), L"F1.png"), std::find(tail.begin(), tail.end(), L"f10.png"));
    EXPECT_LT(std::find(tail.begin(), tail.end(), L"clip 9"), std::find(tail.begin(), tail.end(), L"clip10"));
}

TEST_F(FontManagerTest, BoldAndItalicPickTheMatchingFace) {
    Platform::Ref<Platform::Font> regular(service->getFont(L"Noto Sans CJK JP", false, false));
    Platform::Ref<Platform::Font> bold(service->getFont(L"Noto Sans CJK JP", true, false));
    EXPECT_EQ(regular->weight(), 400);
    EXPECT_EQ(bold->weight(), 700);
    Platform::Ref<Platform::Font> oblique(service->getFont(L"DejaVu Sans", false, true));
    EXPECT_EQ(oblique->style(), Platform::FontStyle::Oblique);
    Platform::Ref<Platform::Font> boldOblique(service->getFont(L"DejaVu Sans", true, true));
    EXPECT_EQ(boldOblique->weight(), 700);
    EXPECT_NE(boldOblique->style(), Platform::FontStyle::Normal);
}

TEST_F(FontManagerTest, UnknownNamesFallBackToAJapaneseCapableDefault) {
    // Names a user may pick or a project may carry from another machine.
    for (const wchar_t* name : {L"NoSuchFont", L"", L"Yu Gothic UI"}) {
        Platform::Ref<Platform::Font> font(service->getFont(name, false, false));
        ASSERT_TRUE(font);
        EXPECT_TRUE(hasGlyph(font.get(), L'日'));
        Platform::Ref<Platform::Font> bold(service->getFont(name, true, false));
        EXPECT_GE(bold->weight(), 600);
    }
    // Even when the style names a default family this machine lacks.
    Media::StyleConfig::setSource(
        [](const std::string& section, const std::string& key) -> std::optional<std::wstring> {
            if (section == "Font" && key == "DefaultFamily")
                return L"Yu Gothic UI";
            return std::nullopt;
        });
    Platform::Ref<Platform::Font> font(service->getFont(L"MS UI Gothic", false, false));
    ASSERT_TRUE(font);
    EXPECT_TRUE(hasGlyph(font.get(), L'あ'));
}

} // namespace

namespace {

TEST(FontMenuSettings, FamiliesOfTheUsersLanguageStartVisibleAndSettingsPersist) {
    ::Test::ScopedEnv language("LC_ALL", "ja_JP.UTF-8");
    ::Test::application();
    System::Singleton<System::IniFile> settings;
    {
        Media::Direct2DService service;
        const Media::FontDefine* japanese = service.find(L"Noto Sans CJK JP");
        const Media::FontDefine* latin = service.find(L"DejaVu Sans");
        ASSERT_TRUE(japanese && latin);
        EXPECT_TRUE(japanese->localized());
        EXPECT_EQ(japanese->hide, 0);
        EXPECT_FALSE(latin->localized());
        EXPECT_EQ(latin->hide, 1);
        // The font menu dialog moves a family to the front and shows another.
        const_cast<Media::FontDefine*>(latin)->order = -5;
        const_cast<Media::FontDefine*>(latin)->hide = 0;
    }
    EXPECT_TRUE(settings.get().hasSection("Font.DejaVu Sans"));
    Media::Direct2DService again;
    EXPECT_EQ(again.find(L"DejaVu Sans")->order, -5);
    EXPECT_EQ(again.find(L"DejaVu Sans")->hide, 0);
    EXPECT_EQ(again.getFontMenuList().front()->name(), L"DejaVu Sans");
}

// Without a language of the user's own, English is theirs: the font menu does not start empty.
TEST(FontMenuSettings, InTheCLocaleFamiliesNamedInEnglishStartVisible) {
    ::Test::ScopedEnv language("LC_ALL", "C");
    ::Test::application();
    System::Singleton<System::IniFile> settings;
    Media::Direct2DService service;
    const Media::FontDefine* latin = service.find(L"DejaVu Sans");
    ASSERT_TRUE(latin);
    EXPECT_TRUE(latin->localized());
    EXPECT_EQ(latin->hide, 0);
}

// The service is made before the window service, which needs it but not its fonts: making it does not
// wait for the font listing prepared on its own thread; the first read of the table (or takeFonts)
// takes that listing, once.
TEST(FontTable, TakesThePreparedListingAtItsFirstReadNotWhenTheServiceIsMade) {
    ::Test::application();
    System::Singleton<System::IniFile> settings;
    // A font added makes the next preparation list again; its then is held until released.
    ASSERT_TRUE(Platform::FontCollection::addApplicationFont(KORVEL_TEST_DATA_DIR "/colr_test.ttf"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Platform::FontCollection::prepareSystem([released] { released.wait(); });
    // Made on another thread, so that a service that waits for the held listing fails here instead of
    // hanging (the bound is on that fault only).
    auto made = std::async(std::launch::async, [] { return std::make_unique<Media::Direct2DService>(); });
    const bool madeWithoutWaiting = made.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(madeWithoutWaiting) << "the service waited for the listing when made";
    EXPECT_TRUE(Media::Direct2DService::fontsPending());
    release.set_value();
    std::unique_ptr<Media::Direct2DService> service = made.get();
    ASSERT_TRUE(Media::Direct2DService::exists());
    // Each read takes the listing first, whichever comes first.
    const Media::FontDefine* added = service->find(L"Korvel Colour Test");
    EXPECT_NE(added, nullptr) << "the table was not filled from the prepared listing";
    EXPECT_FALSE(Media::Direct2DService::fontsPending());
    const size_t count = service->fontCount();
    EXPECT_GT(count, 2u);
    const std::vector<Media::FontDefine*> menu = service->getFontMenuList();
    // Taken once: the start's takeFonts afterwards registers nothing again.
    service->takeFonts();
    EXPECT_EQ(service->fontCount(), count);
    EXPECT_EQ(service->getFontMenuList(), menu);
    EXPECT_EQ(service->find(L"Korvel Colour Test"), added);
    ASSERT_NE(service->fontCollection(), nullptr);
    uint32_t index = 0;
    EXPECT_TRUE(service->fontCollection()->findFamilyName(L"Korvel Colour Test", index));

    // A service whose table was never read takes nothing and is released as before.
    service.reset();
    Media::Direct2DService unread;
    EXPECT_TRUE(Media::Direct2DService::exists());
}

// Every reader of the table fills it first, on a fresh service each.
TEST(FontTable, EveryReaderFillsTheTableFirst) {
    ::Test::application();
    System::Singleton<System::IniFile> settings;
    const std::vector<std::function<bool(Media::Direct2DService&)>> readers = {
        [](Media::Direct2DService& s) { return s.find(L"DejaVu Sans") != nullptr; },
        [](Media::Direct2DService& s) { return s.fontCount() > 0; },
        [](Media::Direct2DService& s) { return !s.getFontListByName().empty(); },
        [](Media::Direct2DService& s) { return !s.getFontMenuList().empty(); },
        [](Media::Direct2DService& s) {
            Platform::Ref<Platform::Font> font(s.getFont(L"DejaVu Sans", false, false));
            return font && s.find(L"DejaVu Sans") && font.get() == s.find(L"DejaVu Sans")->font();
        },
        [](Media::Direct2DService& s) { return s.fontCollection() && s.fontCollection()->familyCount() > 0; },
    };
    for (size_t i = 0; i < readers.size(); ++i) {
        Media::Direct2DService service;
        EXPECT_TRUE(readers[i](service)) << "reader " << i;
    }
}

} // namespace
