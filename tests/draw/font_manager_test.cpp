#include "core/text.h"
#include "media/resource_service.h"
#include "media/style_config.h"
#include "platform/text/font_face.h"
#include "tests/draw/draw_fixture.h"
#include "tests/support/temp_dir.h"

#include <algorithm>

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
        EXPECT_LE(System::compareNatural(byName[i - 1]->getName(), byName[i]->getName()), 0);
    auto byOrder = service->getFontMenuList();
    ASSERT_EQ(byOrder.size(), service->fontCount());
    for (size_t i = 1; i < byOrder.size(); ++i)
        EXPECT_LT(byOrder[i - 1]->order(), byOrder[i]->order());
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

TEST_F(FontManagerTest, ResourceServiceListsFiguresAndSharesItsLists) {
    ::Test::writeFile(
        ::Test::appDataDir() / "Figure" / "leaf.svg",
        R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2"><circle cx="1" cy="1" r="1"/></svg>)x");
    System::Singleton<Resource::ResourceService> holder;
    struct User : Resource::StrokeStyleResource, Resource::FontResource, Resource::FigureResource {
        using Resource::FigureResource::figures;
        using Resource::FontResource::textFormats;
        using Resource::StrokeStyleResource::strokeStyles;
    } user;
    Resource::ResourceService& resources = Resource::ResourceService::Get();
    EXPECT_EQ(user.figures, &resources.figures);
    EXPECT_EQ(user.textFormats, &resources.textFormats);
    EXPECT_EQ(user.strokeStyles, &resources.strokeStyles);
    ASSERT_EQ(resources.figures.entries().size(), 9u);
    EXPECT_EQ(resources.figures.entries()[8].name, L"leaf");
    EXPECT_EQ(resources.figures.choices()->size(), 9u);
    EXPECT_EQ(resources.figures.entries()[1].path, &resources.figurePaths[Resource::PathCircle]);
    // The round style is made up front and is the process's one object.
    EXPECT_NE(resources.strokeStyles[Resource::StrokeStyleList::Round].get(), nullptr);
    Platform::Ref<Platform::StrokeStyle> round(Resource::StrokeStyleList::roundStyle());
    EXPECT_EQ(resources.strokeStyles[Resource::StrokeStyleList::Round].get(), round.get());
    EXPECT_EQ(resources.strokeStyles[Resource::StrokeStyleList::Dotted].createResource()->dashes(),
              (std::vector<float>{3, 3}));
    EXPECT_EQ(resources.gdiFonts.normal.pixelSize(), 12);
    EXPECT_EQ(resources.gdiFonts.bold.weight(), QFont::Bold);
}

} // namespace
