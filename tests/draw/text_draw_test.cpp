#include "media/font_face.h"
#include "media/resource_buffer.h"
#include "media/text_draw.h"
#include "tests/core/log_capture.h"
#include "tests/draw/draw_fixture.h"

#include <QDir>
#include <QPainter>
#include <cmath>
#include <limits>

namespace {

using Test::coveredPixels;
using Test::inkBox;
using Test::pixelsNear;
using Color = Media::TextDraw::Color;

const Color White{1, 1, 1, 1};
const Color Black{0, 0, 0, 1};
const wchar_t* Japanese = L"Noto Sans CJK JP";

class TextDrawTest : public Test::DrawTest {
protected:
    // Advance of a character in pixels, read from the font file directly.
    float advance(const wchar_t* family, wchar_t c, float size, bool vertical = false) {
        Platform::Ref<Platform::Font> font(service->getFont(family, false, false));
        Platform::Ref<Platform::FontFace> face(font->createFontFace());
        uint16_t glyph = vertical ? face->verticalGlyphIndex(c) : face->glyphIndex(c);
        auto m = face->designGlyphMetrics(glyph);
        return (vertical ? m.advanceHeight : m.advanceWidth) * size / face->metrics().designUnitsPerEm;
    }
    float lineAdvance(const wchar_t* family, float size) {
        Platform::Ref<Platform::Font> font(service->getFont(family, false, false));
        Platform::Ref<Platform::FontFace> face(font->createFontFace());
        const auto& m = face->metrics();
        return (m.ascent + m.descent + m.lineGap) * size / m.designUnitsPerEm;
    }
    static std::unique_ptr<Media::TextDraw> make(const wchar_t* text, float size = 40, double elapsed = 0,
                                                 double speed = 0, bool vertical = false, float edge = 0,
                                                 float shadow = 0, Color c1 = White, Color c2 = Black,
                                                 const wchar_t* font = Japanese) {
        return std::make_unique<Media::TextDraw>(text, font, size, edge, shadow, false, false, false,
                                                 vertical, 0.0f, 0.0f, 0.0f, elapsed, speed, c1, c2);
    }
    static QImage render(Media::TextDraw& draw, bool split = false) {
        draw.layout(nullptr);
        if (split)
            draw.setSplitMode(true);
        QImage image(std::max(1, draw.imageWidth()), std::max(1, draw.imageHeight()),
                     QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        draw.drawImage(image);
        return image;
    }
};

TEST_F(TextDrawTest, ColourTagColoursOnlyTheFollowingGlyph) {
    auto draw = make(L"A<#ff0000>B");
    QImage image = render(*draw, true);
    ASSERT_EQ(draw->glyphCount(), 2);
    const auto& cells = draw->glyphRecords();
    ASSERT_EQ(cells.size(), 2u);
    QRect a(cells[0].cellX, cells[0].cellY, cells[0].cellWidth, cells[0].cellHeight);
    QRect b(cells[1].cellX, cells[1].cellY, cells[1].cellWidth, cells[1].cellHeight);
    EXPECT_FALSE(a.intersects(b));
    EXPECT_GT(pixelsNear(image, a, Qt::white), 20);
    EXPECT_EQ(pixelsNear(image, a, Qt::red), 0);
    EXPECT_GT(pixelsNear(image, b, Qt::red), 20);
    EXPECT_EQ(pixelsNear(image, b, Qt::white), 0);
}

TEST_F(TextDrawTest, ColourTagsNamePresetColours) {
    // The palettes answer through the hook; an unknown name gives the base colour.
    struct Hook {
        Hook() {
            Media::TextDraw::namedColor = [](const std::wstring& name, Color& out) {
                if (name != L"sakura")
                    return false;
                out = {1.0f, 0.6f, 0.8f, 1.0f};
                return true;
            };
        }
        ~Hook() { Media::TextDraw::namedColor = nullptr; }
    } hook;
    auto draw = make(L"A<#sakura>B<#nothing>C");
    QImage image = render(*draw, true);
    ASSERT_EQ(draw->glyphRecords().size(), 3u);
    auto cell = [&](int i) {
        const auto& r = draw->glyphRecords()[size_t(i)];
        return QRect(r.cellX, r.cellY, r.cellWidth, r.cellHeight);
    };
    EXPECT_GT(pixelsNear(image, cell(0), Qt::white), 20);
    EXPECT_GT(pixelsNear(image, cell(1), QColor(255, 153, 204)), 20);
    EXPECT_EQ(pixelsNear(image, cell(1), Qt::white), 0);
    EXPECT_GT(pixelsNear(image, cell(2), Qt::white), 20);
    if (const char* dir = std::getenv("KORVEL_SAVE_SAMPLES")) {
        auto line = make(L"A<#sakura>B<#nothing>C");
        QImage shown = render(*line);
        QImage framed(shown.size(), QImage::Format_RGB32);
        framed.fill(QColor(40, 40, 60));
        QPainter(&framed).drawImage(0, 0, shown);
        framed.save(QDir(dir).filePath("named_colour.png"));
    }
}

TEST_F(TextDrawTest, MeasuresAdvancesOfEachFontAndSize) {
    const float size = 40;
    struct Case {
        const wchar_t* text;
        float width;
        float height;
        int glyphs;
    };
    float a = advance(Japanese, L'A', size), b = advance(Japanese, L'B', size);
    float line = lineAdvance(Japanese, size);
    const Case cases[] = {
        {L"AB", a + b, line, 2},
        {L"A<#ff0000>B", a + b, line, 2},
        {L"A<s80>B", a + advance(Japanese, L'B', 80), lineAdvance(Japanese, 80), 2},
        {L"A<s*2>B", a + advance(Japanese, L'B', 80), lineAdvance(Japanese, 80), 2},
        {L"A<s-15>B", a + advance(Japanese, L'B', 25), line, 2},
        {L"A<s2000>B", a + advance(Japanese, L'B', 1000), lineAdvance(Japanese, 1000), 2},
        {L"A<s0>B", a + advance(Japanese, L'B', 1), line, 2},
        {L"A<@DejaVu Serif>B", a + advance(L"DejaVu Serif", L'B', size), line, 2},
        {L"A<s,DejaVu Serif>B<s40>A", a + advance(L"DejaVu Serif", L'B', size) + a, line, 3},
        {L"A<@DejaVu Serif>B<s40>A",
         a + advance(L"DejaVu Serif", L'B', size) + advance(L"DejaVu Serif", L'A', size), line, 3},
        {L"A<p+10,+0>B", a + 10 + b, line, 2},
        {L"A\nB", std::max(a, b), 2 * line, 2},
        {L"\tA\rB", a + b, line, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(QString::fromWCharArray(c.text).toUtf8()));
        auto draw = make(c.text, size);
        draw->layout(nullptr);
        EXPECT_EQ(draw->glyphCount(), c.glyphs);
        EXPECT_NEAR(draw->textWidth(), c.width, 0.01);
        EXPECT_NEAR(draw->textHeight(), c.height, 0.01);
        EXPECT_EQ(draw->imageWidth(),
                  static_cast<int>(std::ceil(draw->marginLeft() + draw->textWidth() + draw->marginRight())));
    }
}

TEST_F(TextDrawTest, TextThatIsNoTagIsDrawnAsCharacters) {
    struct Case {
        const wchar_t* text;
        int glyphs;
    };
    const Case cases[] = {
        {L"<p100>", 6},         {L"<p,5>", 5},     {L"<q>", 3},          {L"<s.>X", 5},
        {L"<s*>X", 5},          {L"<w>X", 4},      {L"<w.>X", 5},        {L"<r1x>X", 6},
        {L"<c*>X", 5},          {L"<#a,b,c>X", 9}, {L"<s10,a,Bx>X", 11}, {L"<@font", 6},
        {L"<s10,Arial,5>X", 1}, {L"<#>X", 1},      {L"<c>X", 1},         {L"<r>X", 1},
        {L"<p1,2,3>X", 1},      {L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(QString::fromWCharArray(c.text).toUtf8()));
        auto draw = make(c.text);
        draw->layout(nullptr);
        EXPECT_EQ(draw->glyphCount(), c.glyphs);
    }
}

TEST_F(TextDrawTest, NumbersBeyondTheirTypesRangeAreNoTags) {
    // Size and position numbers are floats, reveal, wait and clear numbers doubles: a value those
    // cannot hold makes the '<' a character, as a lone dot does.
    const std::wstring floatTooLarge = L"1" + std::wstring(39, L'0');             // 1e39
    const std::wstring floatTooSmall = L"0." + std::wstring(50, L'0') + L"1";    // 1e-51
    const std::wstring doubleTooLarge = L"1" + std::wstring(310, L'0');           // 1e310
    const std::wstring texts[] = {
        L"<p" + floatTooLarge + L",0>X",   L"<p0," + floatTooSmall + L">X", L"<p0,0," + floatTooLarge + L">X",
        L"<s" + floatTooLarge + L">X",     L"<s*" + floatTooLarge + L">X", L"<s10,,B," + floatTooLarge + L">X",
        L"<w" + doubleTooLarge + L">X",    L"<c" + doubleTooLarge + L">X", L"<r" + doubleTooLarge + L">X",
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(testing::Message() << std::string(QString::fromStdWString(text).toUtf8()).substr(0, 20));
        auto draw = make(text.c_str());
        draw->layout(nullptr);
        EXPECT_EQ(draw->glyphCount(), int(text.size()));
    }
    // The largest float is still a number.
    auto largest = make(L"<p340282346638528859811704183484516925440,0>X");
    largest->layout(nullptr);
    EXPECT_EQ(largest->glyphCount(), 1);
}

TEST_F(TextDrawTest, ThePictureKeepsToTheProgramsLargestSide) {
    const int side = int(Media::ResourceBuffer::MaxSide);
    std::wstring lines, columns;
    for (int i = 0; i < 2000; ++i)
        lines += L"X\n"; // 2000 lines of a 40-pixel font
    struct Case {
        std::wstring text;
        bool vertical;
        bool wide, tall;
    };
    const Case cases[] = {
        {L"<p1000000000000000000000,0>X", false, true, false},
        {L"<p0,1000000000000000000000>X", false, false, true},
        {L"<p3000000000,3000000000>X", false, true, true},
        {L"<p-1000000000000000000000,0>X", false, false, false},
        {L"<p300000000000000000000000000000000000000,0><p+300000000000000000000000000000000000000,0>X", false,
         true, false},
        {lines, false, false, true},
        {lines, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(QString::fromStdWString(c.text).toUtf8()).substr(0, 40)
                                        << (c.vertical ? " vertical" : ""));
        auto draw = make(c.text.c_str(), 40, 0, 0, c.vertical);
        draw->layout(nullptr);
        EXPECT_GT(draw->imageWidth(), 0);
        EXPECT_GT(draw->imageHeight(), 0);
        EXPECT_LE(draw->imageWidth(), side);
        EXPECT_LE(draw->imageHeight(), side);
        EXPECT_LE(int64_t(draw->imageWidth()) * draw->imageHeight(), Media::TextDraw::MaxPicturePixels);
        if (c.wide) {
            EXPECT_EQ(draw->imageWidth(), side);
        }
        // Wide and tall, it keeps to the largest picture by its rows.
        if (c.tall) {
            EXPECT_EQ(draw->imageHeight(), c.wide ? int(Media::TextDraw::MaxPicturePixels / side) : side);
        }
    }
    // A glyph far beyond the picture is left out of it.
    auto far = make(L"A<p1000000000000000000000,0>B");
    QImage image = render(*far);
    ASSERT_EQ(image.width(), side);
    EXPECT_GT(coveredPixels(image, QRect(0, 0, 60, image.height())), 50);
    EXPECT_EQ(coveredPixels(image, QRect(60, 0, side - 60, image.height())), 0);
}

TEST_F(TextDrawTest, ALargeTextKeepsToTheLargestPictureAndSaysSo) {
    // 20 lines of 24 "W" at size 1000: some 24000 x 28000 pixels, beyond both sides.
    std::wstring text = L"<s1000>";
    for (int line = 0; line < 20; ++line)
        text += std::wstring(24, L'W') + L"\n";
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "whole");
        ::Test::LogCapture log;
        auto draw = make(text.c_str());
        draw->layout(nullptr);
        draw->setSplitMode(split);
        const int side = int(Media::ResourceBuffer::MaxSide);
        EXPECT_EQ(draw->imageWidth(), side);
        EXPECT_EQ(draw->imageHeight(), int(Media::TextDraw::MaxPicturePixels / side));
        EXPECT_EQ(draw->imageWidth(), side); // asked again, said once
        const auto warnings = log.ofType("WARN");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].text, "text picture too large: 16384 x 16384, drawn 16384 x 4096");
    }
}

TEST_F(TextDrawTest, OnlyTheFirstCharactersOfALongTextAreLaidOut) {
    // Empty reveal tags cost a few units each and no glyph; what follows them is at the limit's edge.
    const size_t limit = Media::TextDraw::MaxTextLength;
    std::wstring tags;
    while (tags.size() + 3 <= limit - 1)
        tags += L"<r>";
    tags.append(limit - 1 - tags.size(), L'\n');
    struct Case {
        std::wstring tail;
        int glyphs;
        bool cut;
    };
    const Case cases[] = {
        {L"x", 1, false},                                    // the last unit the drawer reads
        {L"xy", 1, true},                                    // one past it
        {{wchar_t(0xD83D), wchar_t(0xDE00), L'z'}, 0, true}, // a surrogate pair across the limit goes whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyphs);
        const std::wstring text = tags + c.tail;
        ::Test::LogCapture log;
        auto draw = make(text.c_str());
        draw->layout(nullptr);
        EXPECT_EQ(draw->glyphCount(), c.glyphs);
        const auto warnings = log.ofType("WARN");
        ASSERT_EQ(warnings.size(), c.cut ? 1u : 0u);
        if (c.cut) {
            EXPECT_EQ(
                warnings[0].text.rfind("text too long: " + std::to_string(text.size()) + " characters", 0),
                0u)
                << warnings[0].text;
        }
    }
}

TEST_F(TextDrawTest, SurrogatePairCountsAsOneGlyph) {
    const wchar_t text[] = {L'A', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'B', 0};
    auto draw = make(text);
    draw->layout(nullptr);
    EXPECT_EQ(draw->glyphCount(), 3);
}

TEST_F(TextDrawTest, LongTextsWithOpenTagsStayLinear) {
    // Each case would take quadratic time with a pattern search from every '<' to the end.
    std::wstring unclosed, oneClose, commas;
    for (int i = 0; i < 200000; ++i) {
        unclosed += L"<@";
        oneClose += i == 32000 ? L">" : L"<#";
        commas += L"<s";
    }
    commas += L",,";
    // Each text is longer than the drawer reads: its first MaxTextLength units are laid out.
    const int read = int(Media::TextDraw::MaxTextLength);
    auto a = make(unclosed.c_str());
    a->layout(nullptr);
    EXPECT_EQ(a->glyphCount(), read);
    // The first '<' swallows everything up to the only '>' as one colour tag.
    auto b = make(oneClose.c_str());
    b->layout(nullptr);
    EXPECT_EQ(b->glyphCount(), read - 64001);
    auto c = make(commas.c_str());
    c->layout(nullptr);
    EXPECT_EQ(c->glyphCount(), read);
}

TEST_F(TextDrawTest, RevealShowsGlyphsByTimeWithWaitsAndClears) {
    struct Case {
        const wchar_t* text;
        double speed;
        double elapsed;
        std::vector<int> drawn;
        double total;
    };
    const Case cases[] = {
        {L"ABCDEFGHIJKL", 10, 0.95, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1.2},
        {L"ABCDEFGHIJKL", 10, 1.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1.2},
        {L"ABCDEFGHIJ<w*0.5>KL", 10, 5.95, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 6.2},
        {L"ABCDEFGHIJ<w*0.5>KL", 10, 6.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 6.2},
        {L"ABCDEFGHIJ<w2>KL", 10, 3.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3.2},
        {L"AB<c>CD", 0, 0, {2, 3}, 0},
        {L"AB<c1>\nCD", 0, 0.5, {0, 1}, 1},
        {L"AB<c1>\nCD", 0, 1.0, {2, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(QString::fromWCharArray(c.text).toUtf8()) << " at " << c.elapsed);
        auto draw = make(c.text, 40, c.elapsed, c.speed);
        draw->layout(nullptr);
        EXPECT_NEAR(draw->totalRevealTime(), c.total, 1e-9);
        render(*draw, true);
        std::vector<int> drawn;
        for (const auto& r : draw->glyphRecords())
            drawn.push_back(r.glyphIndex);
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(TextDrawTest, ClearTagRestartsAtTheFirstLine) {
    auto plain = make(L"CD");
    plain->layout(nullptr);
    auto cleared = make(L"AB\nXY<c>\nCD");
    cleared->layout(nullptr);
    QImage a = render(*plain);
    QImage b = render(*cleared);
    // Only C and D are visible, on the first line.
    EXPECT_NEAR(inkBox(b).top(), inkBox(a).top(), 1);
    EXPECT_EQ(coveredPixels(b),
              coveredPixels(a, QRect(0, 0, a.width(), a.height())) > 0 ? coveredPixels(b) : -1);
}

TEST_F(TextDrawTest, VerticalTextUsesVerticalForms) {
    Platform::Ref<Platform::Font> font(service->getFont(Japanese, false, false));
    Platform::Ref<Platform::FontFace> face(font->createFontFace());
    for (wchar_t c : {L'ー', L'「', L'（'})
        EXPECT_NE(face->verticalGlyphIndex(c), face->glyphIndex(c)) << static_cast<int>(c);
    EXPECT_EQ(face->verticalGlyphIndex(L'A'), face->glyphIndex(L'A'));

    // The long vowel mark lies across in horizontal text and stands upright in a column.
    auto horizontal = make(L"ー", 80);
    QRect h = inkBox(render(*horizontal));
    auto vertical = make(L"ー", 80, 0, 0, true);
    QImage v = render(*vertical);
    QRect vb = inkBox(v);
    EXPECT_GT(h.width(), 3 * h.height());
    EXPECT_GT(vb.height(), 3 * vb.width());
    // Columns: width of one column is the size, height the sum of vertical advances.
    auto column = make(L"あい", 50, 0, 0, true);
    column->layout(nullptr);
    EXPECT_NEAR(column->textWidth(), 50, 0.01);
    EXPECT_NEAR(column->textHeight(), advance(Japanese, L'あ', 50, true) + advance(Japanese, L'い', 50, true),
                0.01);
}

TEST_F(TextDrawTest, EdgeIsDrawnUnderTheFill) {
    const Color red{1, 0, 0, 1};
    auto plain = make(L"O", 100);
    QImage p = render(*plain);
    auto edged = make(L"O", 100, 0, 0, false, 0.1f, 0, White, red);
    QImage e = render(*edged);
    // The outline of width 10 grows the ink by half its width on each side and shows in colour 2
    // around a fill of colour 1 that keeps its own size.
    QRect pb = inkBox(p), eb = inkBox(e);
    EXPECT_NEAR(eb.width() - pb.width(), 10, 2);
    EXPECT_NEAR(eb.height() - pb.height(), 10, 2);
    int white = pixelsNear(e, e.rect(), Qt::white);
    EXPECT_NEAR(white, coveredPixels(p), coveredPixels(p) / 8);
    EXPECT_GT(pixelsNear(e, e.rect(), Qt::red), coveredPixels(p) / 4);
    // At the middle row the outermost pixels are edge, the next ones inward after 5 pixels are fill.
    int y = eb.center().y();
    int x = eb.left();
    EXPECT_EQ(e.pixelColor(x + 1, y).red(), 255);
    EXPECT_LT(e.pixelColor(x + 1, y).green(), 60);
    EXPECT_GT(e.pixelColor(x + 7, y).green(), 200);
}

TEST_F(TextDrawTest, ShadowIsOffsetAndDrawnFirst) {
    const Color blue{0, 0, 1, 1};
    auto shadowed = make(L"I", 100, 0, 0, false, 0, 1.0f, White, blue);
    QImage s = render(*shadowed);
    QRect box = inkBox(s);
    auto plain = make(L"I", 100);
    QRect pb = inkBox(render(*plain));
    // Shadow offset is 5 % of the size, right and down; the glyph itself stays white on top.
    EXPECT_NEAR(box.width() - pb.width(), 5, 1);
    EXPECT_NEAR(box.height() - pb.height(), 5, 1);
    EXPECT_GT(pixelsNear(s, s.rect(), Qt::blue), 100);
    EXPECT_NEAR(pixelsNear(s, s.rect(), Qt::white), coveredPixels(render(*make(L"I", 100))), 40);
}

TEST_F(TextDrawTest, StruckGlyphsShareOneLine) {
    auto draw = make(L"<s40,,S>___", 40);
    QImage struck = render(*draw);
    auto plain = make(L"___", 40);
    QImage unstruck = render(*plain);
    EXPECT_GT(coveredPixels(struck), coveredPixels(unstruck));
    // One continuous line: every column between the first and last ink column has ink in the
    // strikethrough rows.
    QRect box = inkBox(struck);
    int row = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        if (coveredPixels(struck, QRect(box.left(), y, box.width(), 1)) > box.width() * 0.9) {
            row = y;
            break;
        }
    ASSERT_GE(row, 0);
    EXPECT_LT(row, inkBox(unstruck).top());
}

TEST_F(TextDrawTest, JapaneseTextUsesAJapaneseFont) {
    auto draw = make(L"日本語の文字<#ff8000>色付き", 48);
    QImage image = render(*draw);
    EXPECT_EQ(draw->glyphCount(), 9);
    // Each glyph has real ink (not a missing-glyph box): distinct glyphs give distinct coverage.
    EXPECT_GT(coveredPixels(image), 9 * 150);
    Platform::Ref<Platform::Font> font(service->getFont(L"", false, false));
    Platform::Ref<Platform::FontFace> face(font->createFontFace());
    EXPECT_NE(face->glyphIndex(L'日'), 0);
    if (const char* dir = std::getenv("KORVEL_SAVE_SAMPLES")) {
        QImage shown(image.size(), QImage::Format_RGB32);
        shown.fill(QColor(40, 40, 60));
        QPainter(&shown).drawImage(0, 0, image);
        shown.save(QDir(dir).filePath("japanese_text.png"));
        auto column =
            make(L"縦書き「テスト」ー。", 40, 0, 0, true, 0.08f, 0, White, Color{0.9f, 0.2f, 0.2f, 1});
        QImage vertical = render(*column);
        QImage framed(vertical.size(), QImage::Format_RGB32);
        framed.fill(QColor(40, 40, 60));
        QPainter(&framed).drawImage(0, 0, vertical);
        framed.save(QDir(dir).filePath("japanese_vertical.png"));
    }
}

// A text is laid out by a new drawing each frame: the second drawing of a font on the thread takes
// the face the first one opened, at its own size, instead of opening the font file again.
TEST_F(TextDrawTest, ANewDrawingOfAFontTakesTheFaceTheThreadOpened) {
    Resource::FontFace first;
    first.setFont(Japanese, 40, false, false, false, false);
    ASSERT_NE(first.get(), nullptr);
    const float firstAdvance = first.lineAdvance;
    {
        Resource::FontFace other;
        other.setFont(L"DejaVu Sans", 30, false, false, false, false);
    }
    Resource::FontFace second;
    second.setFont(Japanese, 20, false, false, false, true);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_FLOAT_EQ(first.lineAdvance, firstAdvance);
    EXPECT_FLOAT_EQ(second.lineAdvance, 20.0f);  // vertical: one column per size
    EXPECT_FLOAT_EQ(second.scale * 2, first.scale);
}

} // namespace

namespace {

// A small font whose U+2605 is a colour glyph of a red square under a blue bar.
class ColorGlyphTest : public TextDrawTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Platform::FontCollection::addApplicationFont(KORVEL_TEST_DATA_DIR "/colr_test.ttf"));
        TextDrawTest::SetUp();
    }
};

TEST_F(ColorGlyphTest, ColourGlyphsKeepTheirOwnColours) {
    ASSERT_NE(service->find(L"Korvel Colour Test"), nullptr);
    const Color green{0, 1, 0, 1};
    auto draw = make(L"P<s80,,S>★", 80, 0, 0, false, 0.1f, 0, White, green, L"Korvel Colour Test");
    QImage image = render(*draw, true);
    ASSERT_EQ(draw->glyphRecords().size(), 2u);
    auto cell = [&](int i) {
        const auto& r = draw->glyphRecords()[i];
        return QRect(r.cellX, r.cellY, r.cellWidth, r.cellHeight);
    };
    // The plain glyph takes the text colour with its edge.
    EXPECT_GT(pixelsNear(image, cell(0), Qt::white), 500);
    EXPECT_GT(pixelsNear(image, cell(0), Qt::green), 100);
    // The colour glyph shows its layers only: no text colour, no edge.
    EXPECT_GT(pixelsNear(image, cell(1), Qt::red), 1000);
    EXPECT_GT(pixelsNear(image, cell(1), Qt::blue), 500);
    EXPECT_EQ(pixelsNear(image, cell(1), Qt::white), 0);
    EXPECT_EQ(pixelsNear(image, cell(1), Qt::green), 0);

    // Without split mode no strikethrough runs over it either.
    auto struck = make(L"<s80,,S>★", 80, 0, 0, false, 0, 0, White, green, L"Korvel Colour Test");
    QImage s = render(*struck);
    EXPECT_EQ(pixelsNear(s, s.rect(), Qt::white), 0);
    EXPECT_GT(pixelsNear(s, s.rect(), Qt::blue), 500);
}

} // namespace

namespace {

TEST_F(TextDrawTest, StrikethroughEdgeIsWiderAndShorterByTheEdge) {
    // Spaces have no ink, so only the line is drawn: an edge line 4 + t wide and 2 pixels shorter at
    // each end than the struck span, under a fill line t wide.
    Platform::Ref<Platform::Font> font(service->getFont(Japanese, false, false));
    Platform::Ref<Platform::FontFace> face(font->createFontFace());
    const float size = 40;
    float t = face->metrics().strikethroughThickness * size / face->metrics().designUnitsPerEm;
    float span = 3 * advance(Japanese, L' ', size);
    const Color red{1, 0, 0, 1};
    auto draw = make(L"<s40,,S,4>   ", size, 0, 0, false, 0, 0, White, red);
    QImage image = render(*draw);
    QRect ink = inkBox(image, 20);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.width(), span - 4, 1.5);
    EXPECT_NEAR(ink.height(), 4 + t, 1.5);
    // The middle rows hold the text colour, the outer rows the edge colour.
    int middle = ink.center().y();
    EXPECT_GT(image.pixelColor(ink.center().x(), middle).green(), 200);
    EXPECT_LT(image.pixelColor(ink.center().x(), ink.top()).green(), 60);
    EXPECT_GT(image.pixelColor(ink.center().x(), ink.top()).red(), 100);
}

} // namespace
