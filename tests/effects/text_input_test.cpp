// "テキスト": the picture per alignment and decoration, auto scroll, characters as sub-objects, the
// script blocks, the length fit and the file given to it.

#include "core/singleton.h"
#include "core/text.h"
#include "effects/object/text_input.h"
#include "media/render_buffer.h"
#include "media/text_draw.h"
#include "render/rendering_object.h"
#include "script/script_instance.h"
#include "script/script_service.h"
#include "tests/core/log_capture.h"
#include "tests/edit/edit_fixture.h"
#include "tests/effects/input_fixture.h"
#include "tests/effects/input_gpu.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Effect::TextInput;
using InputTest::Pixels;
using InputTest::readPicture;
using InputTest::Timeline;

// The same font is named both to the effect and to the reference drawer, so both lay out identical
// glyphs; text() expects the effect's font list to contain it.
constexpr const wchar_t* FontName = L"Noto Sans CJK JP";

class TextInputTest : public InputTest::GpuInputTest {
protected:
    // Builds a fresh text effect with the given content and this font selected; if the font is
    // missing, find fails the test and the key stays 0.
    std::shared_ptr<TextInput> text(const std::wstring& content) {
        auto effect = std::make_shared<TextInput>();
        int32_t key = 0;
        EXPECT_TRUE(effect->font.list->find(FontName, key));
        effect->font.selected = key;
        effect->text.text = content;
        return effect;
    }
    // The drawer the tables say the effect must use, drawn on the processor.
    static QImage reference(const std::wstring& content, int decoration, int alignment, double elapsed = 0,
                            double speed = 0) {
        // Reads the same decoration and alignment rows the effect is checked against, so the
        // reference gets the outline, shadow, join, vertical and line settings from the tables
        // rather than from copies.
        const auto& d = TextInput::Decorations[decoration];
        const auto& a = TextInput::Alignments[alignment];
        const Media::TextDraw::Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
        // Size 40 with a white fill; the second colour is black for every decoration except 0,
        // where it is white too. Elapsed time and speed default to 0.
        Media::TextDraw draw(content.c_str(), FontName, 40, d.outline, d.shadow, d.roundJoin, false, false, a.vertical,
                             a.line, 0, 0, elapsed, speed, white, decoration ? black : white);
        // Layout runs first because the image is sized from the drawer's own width and height.
        draw.layout(nullptr);
        // The image is premultiplied RGBA and filled transparent, so pixels the text does not
        // cover are zero, like an empty pixel of the picture.
        QImage image(draw.imageWidth(), draw.imageHeight(), QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        draw.drawImage(image);
        return image;
    }
    // Largest channel difference between a picture and a premultiplied 8-bit image.
    static double difference(const Pixels& pixels, const QImage& image, int rowOffset = 0) {
        // Compares every channel of every pixel, scaling each byte to 0..1. For example, byte 128
        // becomes 0.502, so a picture value of 0.5 differs by 0.002. rowOffset shifts which image
        // row is read.
        double worst = 0;
        for (uint32_t y = 0; y < pixels.height; ++y) {
            const uchar* row = image.constScanLine(int(y) + rowOffset);
            for (uint32_t x = 0; x < pixels.width; ++x)
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, double(std::fabs(pixels.at(x, y)[c] - row[x * 4 + c] / 255.0f)));
        }
        return worst;
    }
    // Frames 0 to 89, which the tests below treat as 30 frames a second: frame 45 is 1.5 s into a
    // 3 s object.
    Timeline timeline{30, 1, 0, 89};
};

// Covers all seven decorations and six alignments; for each pair, the size, the centre and the
// pixels (within 0.01) must match the reference.
TEST_F(TextInputTest, ThePictureFollowsTheDecorationAndAlignmentTables) {
    const std::wstring content = L"Abc\nあいう";
    for (int decoration = 0; decoration < 7; ++decoration)
        for (int alignment : {0, 4, 8, 9, 13, 17}) {
            SCOPED_TRACE(testing::Message() << "decoration " << decoration << " alignment " << alignment);
            auto effect = text(content);
            effect->decoration.selected = decoration;
            effect->alignment.selected = alignment;
            auto context = timeline.at(0);
            auto picture = effect->inputVideo(context);
            ASSERT_TRUE(picture);
            const QImage expected = reference(content, decoration, alignment);
            ASSERT_EQ(int(picture->width), expected.width());
            ASSERT_EQ(int(picture->height), expected.height());
            const auto& a = TextInput::Alignments[alignment];
            // The centre is the picture size times the alignment's fractions; for example, a width
            // of 200 and an fx of 0.5 give a cx of 100.
            EXPECT_FLOAT_EQ(context.cx(), picture->width * a.fx);
            EXPECT_FLOAT_EQ(context.cy(), picture->height * a.fy);
            const Pixels pixels = readPicture(*picture);
            EXPECT_LT(difference(pixels, expected), 0.01);
            // Only decoration 5 at alignments 0 and 9 is written out as a picture file.
            if (decoration == 5 && (alignment == 0 || alignment == 9))
                InputTest::dumpPicture(pixels, "text_outline_" + std::to_string(alignment));
        }
    // Vertical text is taller than wide; an outline adds to both sides.
    auto flat = text(L"あいうえお");
    auto upright = text(L"あいうえお");
    // With alignment 9 the same five characters must come out taller than wide, while the default
    // alignment must come out wider than tall.
    upright->alignment.selected = 9;
    auto context = timeline.at(0);
    auto a = flat->inputVideo(context);
    auto b = upright->inputVideo(context);
    EXPECT_GT(a->width, a->height);
    EXPECT_GT(b->height, b->width);
}

TEST_F(TextInputTest, AutoScrollShowsTheRowsNotScrolledOutYet) {
    const std::wstring content = L"one\ntwo\nthree";
    auto effect = text(content);
    // Drawn with auto scroll still off and a throwaway context, so its height H is the unscrolled
    // reference.
    auto full = effect->inputVideo(*std::make_unique<Render::RenderingObject>(timeline.at(45)));
    ASSERT_TRUE(full);
    const uint32_t height = full->height;
    const Pixels whole = readPicture(*full);
    effect->autoScroll.value = 1;
    auto context = timeline.at(45);
    auto half = effect->inputVideo(context);
    ASSERT_TRUE(half);
    // 1.5 s of a 3 s object: half of the rows are gone.
    const uint32_t k = uint32_t(std::lround(height * 1.5 / 3.0));
    ASSERT_EQ(half->height, height - k);
    EXPECT_EQ(half->width, full->width);
    // The vertical centre is minus half of the remaining height; for example, 75 rows left give
    // -37.5.
    EXPECT_FLOAT_EQ(context.cy(), (height - k) * -0.5f);
    const Pixels rest = readPicture(*half);
    InputTest::dumpPicture(rest, "text_scrolled");
    double worst = 0;
    // Row y of the scrolled picture must equal row y + k of the full one exactly, with no
    // resampling.
    for (uint32_t y = 0; y < rest.height; ++y)
        for (uint32_t x = 0; x < rest.width; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, double(std::fabs(rest.at(x, y)[c] - whole.at(x, y + k)[c])));
    EXPECT_EQ(worst, 0.0);
    // At the last frame one band of rows is left: k = round(H x 89 / 90).
    auto last = timeline.at(89);
    auto band = effect->inputVideo(last);
    ASSERT_TRUE(band);
    // H times 89 is computed in integers before dividing; for example, H = 150 gives round(148.33)
    // = 148, leaving 2 rows.
    EXPECT_EQ(band->height, height - uint32_t(std::lround(height * 89 / 90.0)));
}

// An output that records where each piece is drawn.
class PieceOutput : public Effect::EffectBase {
public:
    // A video output that draws nothing and only records, for each call, the piece index, frame
    // offset, position and image width.
    static constexpr wchar_t Name[] = L"テスト出力";
    PieceOutput() : EffectBase(Name, Effect::KindOutput, Effect::MediaVideo) {}
    void outputVideo(Render::RenderingObject& context, Media::RenderBuffer&, const Image& image) override {
        // A null image is recorded with width 0.
        pieces.push_back({context.index, context.frameOffset, context.ox(), context.oy(), image ? image->width : 0});
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<PieceOutput>(); }
    struct Piece {
        int index, delay;
        float x, y;
        uint32_t width;
    };
    // Pieces accumulate over every call and are never cleared.
    std::vector<Piece> pieces;
};

TEST_F(TextInputTest, CharactersAreDrawnAsObjectsAtTheirPlaces) {
    const std::wstring content = L"AB\nC";
    auto effect = text(content);
    // One object per character, each revealed at 10 characters a second.
    effect->perCharacter.value = 1;
    effect->revealSpeed.setValue(10, 0);
    auto output = std::make_shared<PieceOutput>();
    // The output follows the text in the object's chain, so the characters are handed to it
    // instead of being returned as one picture.
    timeline.object->effects = {effect, output};
    Media::RenderBuffer target(10, 1, 0);
    auto context = timeline.at(30); // 1 s in: every character has appeared
    context.outputView.target = &target;
    // Without a chain built from the object, the input has no later effects to hand the pieces to.
    context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{timeline.object});
    // Drawn in pieces, the input returns no picture; num counts the three characters, and the line
    // break is not one of them.
    EXPECT_FALSE(effect->inputVideo(context));
    EXPECT_EQ(context.num, 3);
    EXPECT_TRUE(context.drawnInPieces);
    // The drawer's own cells, with the offset of "左寄せ[上]" (none).
    const Media::TextDraw::Color white{1, 1, 1, 1};
    // Built with the same arguments the effect should use, at 1.0 s elapsed and speed 10, to give
    // the expected cells.
    Media::TextDraw draw(content.c_str(), FontName, 40, 0, 0, true, false, false, false, 0, 0, 0, 1.0, 10, white, white);
    draw.layout(nullptr);
    // Split mode draws all glyphs into one atlas and then cuts out one image per glyph.
    draw.setSplitMode(true);
    Media::ResourceBuffer atlas(draw.atlasWidth(), draw.atlasHeight());
    draw.draw(atlas);
    std::vector<PieceOutput::Piece> expected;
    draw.splitGlyphImages(atlas, [&](std::unique_ptr<Media::ResourceBuffer> image, int index, float reveal, float x,
                                     float y, float) {
        // The reveal time in seconds becomes frames at 30 a second: 0.1 s gives a delay of 3.
        expected.push_back({index, int(std::lround(reveal * 30)), x, y, image->width});
    });
    ASSERT_EQ(output->pieces.size(), 3u);
    ASSERT_EQ(expected.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(output->pieces[i].index, expected[i].index);
        EXPECT_EQ(output->pieces[i].delay, expected[i].delay);
        EXPECT_FLOAT_EQ(output->pieces[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(output->pieces[i].y, expected[i].y);
        EXPECT_EQ(output->pieces[i].width, expected[i].width);
    }
    EXPECT_EQ(output->pieces[1].delay, 3); // the second character appears 0.1 s later
    // B lies to the right of A, and C, on the second line, lies below A.
    EXPECT_GT(output->pieces[1].x, output->pieces[0].x);
    EXPECT_GT(output->pieces[2].y, output->pieces[0].y);
}

TEST_F(TextInputTest, TheBlocksOfAFrameShareOneTimeBudget) {
    // The script service is reached through a singleton; its time limit of 300 applies to every
    // block in one layout.
    System::Singleton<Plugin::ScriptService> scripts;
    scripts.instance()->timeLimit = 300;
    for (const char* engine : {"luaJIT", "lua"}) {
        SCOPED_TRACE(engine);
        // Three blocks: an endless loop, a print and an expression.
        auto effect = text(L"A<?while true do end?>B<?mes('C')?>D<?=1?>");
        effect->resource->engine = scripts.instance()->findScriptPlugin(engine);
        ::Test::LogCapture log;
        Render::RenderingObject context = timeline.at(0);
        // The loop spends the frame's budget: the blocks after it do not run.
        EXPECT_EQ(effect->makeTextLayout(&context).text, L"ABD");
        const auto warnings = log.ofType("WARN");
        // One warning each: the loop runs out of time, and the two blocks after it are refused for
        // the same reason, so they yield nothing.
        ASSERT_EQ(warnings.size(), 3u);
        for (const auto& line : warnings)
            EXPECT_NE(line.text.find("script time limit exceeded"), std::string::npos) << line.text;
        // The next frame has a budget of its own.
        auto next = text(L"<?mes('E')?>");
        next->resource->engine = effect->resource->engine;
        // The new effect uses the same engine and context, yet its block runs, so the spent budget
        // did not carry over.
        EXPECT_EQ(next->makeTextLayout(&context).text, L"E");
    }
}

TEST_F(TextInputTest, IdenticalBlocksCannotMultiplyTheTextPastTheDrawersLimit) {
    System::Singleton<Plugin::ScriptService> scripts;
    std::wstring content;
    for (int i = 0; i < 100; ++i)
        content += L"<?mes(('x'):rep(1000))?>";
    auto effect = text(content);
    effect->resource->engine = scripts.instance()->findScriptPlugin("luaJIT");
    ::Test::LogCapture log;
    auto layout = effect->makeTextLayout(nullptr);
    // The layout keeps exactly one character past the drawer's maximum, and only one warning is
    // logged for it.
    EXPECT_EQ(layout.text.size(), Media::TextDraw::MaxTextLength + 1);
    const auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text.rfind("text too long: 65537 characters", 0), 0u) << warnings[0].text;
}

TEST_F(TextInputTest, ScriptBlocksRunRestrictedAndFailuresBecomeEmpty) {
    // Blocks in order: an expression, a print, a syntax error, and a check of four globals.
    auto effect = text(L"x<?=1+1?>y<?mes('a')?>b<?bad?>z<?=type(io)..type(os)..type(require)..type(dofile)?>");
    {
        // No engine: every block fails alone.
        ::Test::LogCapture log;
        // With no engine, each of the four blocks logs its own warning and becomes empty, leaving
        // xybz.
        auto layout = effect->makeTextLayout(nullptr);
        EXPECT_EQ(layout.text, L"xybz");
        const auto warnings = log.ofType("WARN");
        ASSERT_EQ(warnings.size(), 4u);
        EXPECT_EQ(warnings[0].tag, "Effect::TextInput::expandScript");
        EXPECT_EQ(warnings[0].text.rfind("script exception: ", 0), 0u);
    }
    System::Singleton<Plugin::ScriptService> scripts;
    for (const char* engine : {"luaJIT", "lua"}) {
        SCOPED_TRACE(engine);
        effect->resource->engine = scripts.instance()->findScriptPlugin(engine);
        ::Test::LogCapture log;
        // Without a render context (the length fit) and with one.
        EXPECT_EQ(effect->makeTextLayout(nullptr).text, L"x2yabznilnilnilnil");
        Render::RenderingObject context = timeline.at(15);
        EXPECT_EQ(effect->makeTextLayout(&context).text, L"x2yabznilnilnilnil");
        const auto warnings = log.ofType("WARN");
        // One warning per layout, from the syntax error alone.
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0].text.rfind("script exception: ", 0), 0u);
        auto framed = text(L"<?=obj.frame?>");
        framed->resource->engine = effect->resource->engine;
        // obj.frame reads the frame of the given context, here 15.
        EXPECT_EQ(framed->makeTextLayout(&context).text, L"15");
    }
    // The registry's prototype takes the default engine, and its instances share it.
    auto prototype = std::make_shared<TextInput>();
    // The prototype takes the default engine, and create() hands each new instance the same
    // resource object.
    prototype->createCommonResource();
    ASSERT_NE(prototype->resource->engine, nullptr);
    EXPECT_EQ(prototype->resource->engine->engineName, "luaJIT");
    EXPECT_EQ(std::static_pointer_cast<TextInput>(prototype->create())->resource, prototype->resource);
}

TEST_F(TextInputTest, NamesFilesAndItemStates) {
    auto effect = text(std::wstring(150, L'a'));
    // Names longer than 100 characters keep the first 100 and gain "..."; empty text falls back to
    // the effect's own name.
    EXPECT_EQ(std::wstring(effect->getDisplayName()), std::wstring(100, L'a') + L"...");
    effect->text.text = L"short";
    EXPECT_EQ(std::wstring(effect->getDisplayName()), L"short");
    effect->text.text.clear();
    EXPECT_EQ(std::wstring(effect->getDisplayName()), L"テキスト");

    ::Test::TempDir dir;
    ::Test::writeFile(dir / "a.txt", "読み込み\nOK");
    Edit::Object object(nullptr, 0, 0, 10);
    // The extension test ignores case, so .TXT is accepted while .png is not.
    EXPECT_TRUE(effect->acceptsFile(object, L"x/a.TXT"));
    EXPECT_FALSE(effect->acceptsFile(object, L"x/a.png"));
    Effect::EffectEvent given;
    given.kind = Effect::EffectEvent::FileGiven;
    given.path = System::toWide((dir / "a.txt").string());
    // A given file replaces the text with the file's contents; a missing file returns false and
    // leaves the text unchanged.
    EXPECT_TRUE(effect->notifyEvent(given));
    EXPECT_EQ(effect->text.text, L"読み込み\nOK");
    given.path = System::toWide((dir / "missing.txt").string());
    EXPECT_FALSE(effect->notifyEvent(given));
    EXPECT_EQ(effect->text.text, L"読み込み\nOK");

    effect->perCharacter.value = 1;
    // In per-character mode the path control is shown and the auto scroll control is hidden.
    effect->updateItemState();
    EXPECT_TRUE(effect->onPath.showControl);
    EXPECT_FALSE(effect->autoScroll.showControl);
}

// Adds the edit services (scene, undo) needed to change an object's length.
class TextLengthTest : public TextInputTest, public ::Test::EditServices {};

TEST_F(TextLengthTest, TheObjectTakesTheTimeTheTextNeedsToAppear) {
    auto object = createObject(0, 0, 9);
    auto effect = text(std::wstring(25, L'x'));
    effect->revealSpeed.setValue(10, 0);
    effect->autoLength.value = 1;
    object->effects = {effect};
    {
        Edit::UpdateSection section(edit());
        Effect::EffectEvent event;
        event.kind = Effect::EffectEvent::ItemChanged;
        event.item = &effect->text;
        event.section = &section;
        event.object = object.get();
        // A change to the text item, with auto length on, resizes the object and asks for the
        // layer to be refreshed.
        EXPECT_TRUE(effect->notifyEvent(event));
        EXPECT_TRUE(section.layerRefresh);
    }
    // 25 characters at 10 a second: 2.5 s, 75 frames at 30 fps.
    EXPECT_EQ(object->end - object->start + 1, std::lround(2.5 * scene().rate / scene().scale));
    // The resize goes through undo.
    EXPECT_TRUE(undo().canUndo());
    // With its own section boundaries the object keeps its length.
    object->boundaries = {10};
    const int end = object->end;
    effect->text.text = std::wstring(5, L'x');
    Edit::UpdateSection section(edit());
    Effect::EffectEvent event;
    event.kind = Effect::EffectEvent::ItemChanged;
    event.item = &effect->text;
    event.section = &section;
    event.object = object.get();
    // With boundaries of its own the object is not resized, even though 5 characters would need
    // only 0.5 s.
    EXPECT_FALSE(effect->notifyEvent(event));
    EXPECT_EQ(object->end, end);
}

TEST_F(TextInputTest, ATextIsDrawnAgainOnlyWhenItsValuesChange) {
    auto effect = text(L"Kept text");
    auto first = timeline.at(0);
    // The draw counter is shared across all instances, so only differences are compared.
    const uint64_t before = TextInput::picturesDrawn();
    auto drawn = effect->inputVideo(first);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(TextInput::picturesDrawn() - before, 1u);
    const Pixels original = readPicture(*drawn);
    const float black[4] = {0, 0, 0, 1};
    // Clearing the returned picture must not reach the stored one: the next call still returns the
    // original pixels.
    drawn->clear(black); // the taker's own copy
    auto second = timeline.at(1);
    auto again = effect->inputVideo(second);
    ASSERT_TRUE(again);
    EXPECT_EQ(TextInput::picturesDrawn() - before, 1u) << "unchanged values drew again";
    EXPECT_TRUE(readPicture(*again).data == original.data);
    // An unchanged picture keeps the same centre.
    EXPECT_FLOAT_EQ(second.cx(), first.cx());

    // Each value the picture is drawn from, changed alone, draws it again; so does time while the
    // text is revealed.
    const struct {
        const char* name;
        void (*change)(TextInput&);
    } changes[] = {
        {"text", [](TextInput& t) { t.text.text = L"Kept text!"; }},
        {"size", [](TextInput& t) { t.size.setValue(41, 0); }},
        {"colour", [](TextInput& t) { t.color.blue = 200; }},
        {"bold", [](TextInput& t) { t.bold.value = 1; }},
        {"letter spacing", [](TextInput& t) { t.letterSpacing.setValue(3, 0); }},
        {"decoration", [](TextInput& t) { t.decoration.selected = 1; }},
        {"reveal", [](TextInput& t) { t.revealSpeed.setValue(4, 0); }},
    };
    // Each change is drawn at a new frame, so time alone is also checked to cause a draw only once
    // the text is revealed.
    int frame = 2;
    for (const auto& c : changes) {
        c.change(*effect);
        auto context = timeline.at(frame++);
        const uint64_t count = TextInput::picturesDrawn();
        ASSERT_TRUE(effect->inputVideo(context)) << c.name;
        EXPECT_EQ(TextInput::picturesDrawn() - count, 1u) << c.name;
    }
    auto later = timeline.at(frame);
    const uint64_t count = TextInput::picturesDrawn();
    effect->inputVideo(later);
    // The last change set a reveal speed, so a later frame draws again.
    EXPECT_EQ(TextInput::picturesDrawn() - count, 1u) << "a revealed text at a later time";
}

} // namespace
