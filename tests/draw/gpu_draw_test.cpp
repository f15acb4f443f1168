/*
 * Checks that drawing into GPU pictures (half-float `ResourceBuffer` textures) gives the same
 * pixels as the processor path drawing into `QImage`s, for text, figures, masks and SVG. Each test
 * builds both pictures from the same input and compares them with `maxDifference`, within 0.01 per
 * channel. The fixture makes a `Direct2DService` and the built-in path data after the GPU fixture
 * is set up, and drops the service before the GPU fixture tears down. The last test checks that
 * resource users share the lists held by the `ResourceService` singleton, rather than holding
 * copies.
 */
#include "media/figure_list.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "media/svg_document.h"
#include "media/text_draw.h"
#include "tests/draw/draw_fixture.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/temp_dir.h"

#include "core/text.h"

#include <cmath>
#include <thread>

namespace {

// Drawing into GPU pictures: the same pixels as drawing into processor images.
class GpuDrawTest : public ::Test::GpuFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        ::Test::application();
        direct2D = std::make_unique<Media::Direct2DService>();
        paths = Resource::createBuiltinPaths();
    }
    // The font service is released first, while the GPU fixture's state still exists.
    void TearDown() override {
        direct2D.reset();
        GpuFixture::TearDown();
    }
    // Largest difference between a half-float picture and a premultiplied 8-bit image.
    static double maxDifference(Media::ResourceBuffer& buffer, const QImage& image) {
        std::vector<float> pixels = ::Test::readHalfTexture(*buffer.texture);
        // Both sides are premultiplied, so colour channels compare directly; the texture is
        // assumed to have the image's width and height.
        QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        double worst = 0;
        // Each 8-bit channel is scaled to 0..1 before comparing: a byte of 128 is 0.502, so a
        // float of 0.5 differs by 0.002.
        for (int y = 0; y < rgba.height(); ++y) {
            const uchar* row = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); ++x)
                for (int c = 0; c < 4; ++c)
                    worst = std::max(
                        worst, std::fabs(pixels[(y * rgba.width() + x) * 4 + c] - row[x * 4 + c] / 255.0));
        }
        return worst;
    }
    // Made fresh for each test in `SetUp`.
    std::unique_ptr<Media::Direct2DService> direct2D;
    ::Test::TempDir dir; // a test's own files
    // The built-in path data that `FigureList::load` draws its figures from.
    std::vector<Resource::PathData> paths;
};

TEST_F(GpuDrawTest, TextDrawsIntoAPictureAndSplitsIntoCells) {
    const Media::TextDraw::Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
    // Every drawing is built from the same arguments, so the processor, GPU and split pictures all
    // share one layout; the tag makes B red.
    auto make = [&] {
        return std::make_unique<Media::TextDraw>(L"A<#ff0000>B", L"Noto Sans CJK JP", 40.0f, 0.05f, 0.0f,
                                                 true, false, false, false, 0.0f, 0.0f, 0.0f, 0.0, 0.0, white,
                                                 black);
    };
    auto onCpu = make();
    onCpu->layout(nullptr);
    QImage image(onCpu->imageWidth(), onCpu->imageHeight(), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    onCpu->drawImage(image);

    auto onGpu = make();
    onGpu->layout(nullptr);
    Media::ResourceBuffer picture(onGpu->imageWidth(), onGpu->imageHeight());
    const float clear[4] = {0, 0, 0, 0};
    // Cleared to transparent so that only ink differs from zero, matching the image filled with
    // `Qt::transparent`.
    picture.clear(clear);
    onGpu->draw(picture);
    EXPECT_LT(maxDifference(picture, image), 0.01);
    // Without this check, two empty drawings would also agree.
    EXPECT_GT(::Test::coveredPixels(image), 100);

    // Split mode: one picture per glyph, cut from the atlas.
    auto split = make();
    split->layout(nullptr);
    // Split mode is set after layout and before draw, the same order used for the processor image.
    split->setSplitMode(true);
    Media::ResourceBuffer atlas(split->imageWidth(), split->imageHeight());
    atlas.clear(clear);
    split->draw(atlas);
    std::vector<float> atlasPixels = ::Test::readHalfTexture(*atlas.texture);
    std::vector<int> indexes;
    split->splitGlyphImages(
        atlas, [&](std::unique_ptr<Media::ResourceBuffer> cell, int index, float, float, float, float) {
            indexes.push_back(index);
            // The callback runs in glyph order, so the count of cells seen so far, minus one,
            // gives this cell's record.
            const auto& record = split->glyphRecords()[indexes.size() - 1];
            ASSERT_EQ(cell->width, static_cast<uint32_t>(record.cellWidth));
            ASSERT_EQ(cell->height, static_cast<uint32_t>(record.cellHeight));
            std::vector<float> pixels = ::Test::readHalfTexture(*cell->texture);
            double red = 0, green = 0;
            for (size_t i = 0; i < pixels.size(); i += 4) {
                red += pixels[i];
                green += pixels[i + 1];
            }
            // A is white, B is red.
            if (index == 0)
                EXPECT_NEAR(red, green, 1.0);
            else
                EXPECT_GT(red, 10 * (green + 1));
            // Red summed over the cell must exceed 20, so neither cell is empty or transparent.
            EXPECT_GT(red, 20);
        });
    // Exactly two cells, in text order.
    EXPECT_EQ(indexes, (std::vector<int>{0, 1}));
}

TEST_F(GpuDrawTest, WorkersDrawTextAtTheSameTime) {
    // Two render threads draw into their own pictures; the 2-D lock serialises the drawing and each
    // thread uploads through its own context. Every picture must come out the same.
    const Media::TextDraw::Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
    auto draw = [&](std::vector<float>& out) {
        for (int i = 0; i < 4; ++i) {
            // Odd passes lay the text out in a column, so horizontal and vertical drawings
            // interleave on both threads.
            Media::TextDraw text(L"並行<s30>描画", L"", 32.0f, 0.1f, 0.5f, true, false, false, i % 2 == 1,
                                 0.0f, 0.0f, 0.0f, 0.0, 0.0, white, black);
            text.layout(nullptr);
            Media::ResourceBuffer picture(text.imageWidth(), text.imageHeight());
            const float clear[4] = {0, 0, 0, 0};
            picture.clear(clear);
            text.draw(picture);
            // Only the third pass is read back, a horizontal drawing made after other drawings on
            // the same thread.
            if (i == 2)
                out = ::Test::readHalfTexture(*picture.texture);
        }
        // Waits for this thread's queued GPU work before the thread ends.
        Media::Direct3DService::Get().context()->finish();
    };
    std::vector<float> a, b, c;
    std::thread first([&] { draw(a); });
    std::thread second([&] { draw(b); });
    first.join();
    second.join();
    // A serial drawing on the main thread, made after both workers have joined, is the reference;
    // the threaded pictures must equal it exactly.
    draw(c);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, c);
}

TEST_F(GpuDrawTest, FiguresAndMasksDrawIntoPictures) {
    Resource::FigureList list;
    list.load(paths, System::toWide((dir / "Figure").string()));
    const Platform::ColorF red{1, 0, 0, 1};
    // Figure indexes 1 to 7 are each compared with the processor image of the same figure.
    for (int index = 1; index < 8; ++index) {
        SCOPED_TRACE(index);
        auto buffer = list.createFigureBuffer(index, 0, 0, 48, 40, red, 65536, false);
        ASSERT_NE(buffer, nullptr);
        QImage expected = list.createFigureImage(index, 0, 0, 48, 40, red, 65536, false);
        EXPECT_LT(maxDifference(*buffer, expected), 0.01);
    }
    // The filled-rectangle shortcut clears to the colour, premultiplied.
    auto half = list.createFigureBuffer(list.find(L"四角形"), 0, 0, 8, 8, {1, 0.5f, 0, 0.5f}, 100, false);
    std::vector<float> pixels = ::Test::readHalfTexture(*half->texture);
    // Premultiplied, the colour {1, 0.5, 0, 0.5} becomes red 0.5, green 0.25 and alpha 0.5; the
    // 0.002 tolerance allows for half-float rounding.
    EXPECT_NEAR(pixels[0], 0.5, 0.002);
    EXPECT_NEAR(pixels[1], 0.25, 0.002);
    EXPECT_NEAR(pixels[3], 0.5, 0.002);

    auto mask = list.createFigureMask(list.find(L"円"), 0, 0, 64, 64);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->format, 65);
    std::vector<uint8_t> alpha(64 * 64);
    // The mask has one byte per pixel, read with a row pitch of 64.
    service->context()->readTexture(*mask->texture, alpha.data(), 64);
    double covered = 0;
    for (uint8_t a : alpha)
        covered += a / 255.0;
    // The expected mean coverage is a circle of diameter 63 in a 64 × 64 square: π/4 · 3969 / 4096
    // ≈ 0.761.
    EXPECT_NEAR(covered / (64 * 64), M_PI / 4 * 63 * 63 / (64 * 64), 0.01);
    // Index 8 and index -1 give no picture.
    EXPECT_EQ(list.createFigureBuffer(8, 0, 0, 8, 8, red, 1, false), nullptr);
    EXPECT_EQ(list.createFigureMask(-1, 0, 0, 8, 8), nullptr);
    EXPECT_EQ(list.createFigureBuffer(0, 0, 0, 8, 8, red, 1, false), nullptr); // background of a 0 × 0 scene
}

TEST_F(GpuDrawTest, SvgDrawsIntoAPicture) {
    auto path = dir / "split.svg";
    ::Test::writeFile(path, R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
<defs><clipPath id="c"><rect width="5" height="10"/></clipPath></defs>
<rect width="10" height="10" fill="#00ff00" clip-path="url(#c)"/></svg>)x");
    std::wstring file = System::toWide(path.string());
    // The blue colour passed here recolours the monochrome drawing.
    auto buffer = Media::SvgDocument::createResourceBuffer(file, 40, 20, {0, 0, 1, 1}, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->format, 10);
    QImage expected = Media::SvgDocument::renderFile(file, 40, 20, {0, 0, 1, 1});
    EXPECT_LT(maxDifference(*buffer, expected), 0.01);
    std::vector<float> pixels = ::Test::readHalfTexture(*buffer->texture);
    // Monochrome: recoloured blue; clipped to the left half (the viewBox keeps its aspect, centred).
    EXPECT_NEAR(pixels[(10 * 40 + 12) * 4 + 2], 1.0, 0.01);
    EXPECT_NEAR(pixels[(10 * 40 + 12) * 4 + 1], 0.0, 0.01);
    EXPECT_NEAR(pixels[(10 * 40 + 25) * 4 + 3], 0.0, 0.01);
    auto bad = dir / "bad.svg";
    ::Test::writeFile(bad, "<svg");
    // A malformed file gives no picture.
    EXPECT_EQ(Media::SvgDocument::createResourceBuffer(System::toWide(bad.string()), 10, 10, {1, 1, 1, 1}, 0),
              nullptr);
}

TEST_F(GpuDrawTest, ResourceServiceListsFiguresAndSharesItsLists) {
    // The service lists the process's "%Figure%" folder: the file goes again when the test ends.
    struct FigureFile {
        // Written in the constructor and removed in the destructor, so the file exists only while
        // this test runs.
        std::filesystem::path path = ::Test::appDataDir() / "Figure" / "leaf.svg";
        FigureFile() {
            ::Test::writeFile(
                path,
                R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2"><circle cx="1" cy="1" r="1"/></svg>)x");
        }
        ~FigureFile() { std::filesystem::remove(path); }
    } leaf;
    lists.reset(); // the render resource service holds the program's lists itself
    // The singleton is made after `leaf.svg` is written, so the listing can include it.
    System::Singleton<Resource::ResourceService> holder;
    // The `using` declarations make the base members reachable here, so their pointers can be
    // compared with the service's own lists.
    struct User : Resource::StrokeStyleResource,
                  Resource::FontResource,
                  Resource::FigureResource,
                  Resource::ShaderResource {
        using Resource::FigureResource::figures;
        using Resource::FontResource::textFormats;
        using Resource::StrokeStyleResource::strokeStyles;
    } user;
    Resource::ResourceService& resources = Resource::ResourceService::Get();
    EXPECT_EQ(user.figures, &resources.figures);
    EXPECT_EQ(user.textFormats, &resources.textFormats);
    EXPECT_EQ(user.strokeStyles, &resources.strokeStyles);
    EXPECT_EQ(user.shaderList, &resources.shaderLists.shaders);
    Media::ResourceBuffer* random = resources.randomBuffer.createResource();
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->width, 256u);
    // A second call returns the same buffer; the noise buffer is a separate object.
    EXPECT_EQ(resources.randomBuffer.createResource(), random);
    EXPECT_NE(resources.noiseBuffer.createResource(), random);
    // The written file is listed last, as entry 8.
    ASSERT_EQ(resources.figures.entries().size(), 9u);
    EXPECT_EQ(resources.figures.entries()[8].name, L"leaf");
    EXPECT_EQ(resources.figures.choices()->size(), 9u);
    // Figure entry 1 and transition entry 0 both point into the service's `figurePaths` array, so
    // they share one circle path.
    EXPECT_EQ(resources.figures.entries()[1].path, &resources.figurePaths[Resource::PathCircle]);
    ASSERT_EQ(resources.transitions.entries().size(), 7u);
    EXPECT_EQ(resources.transitions.entries()[0].path, &resources.figurePaths[Resource::PathCircle]);
    EXPECT_EQ(resources.transitions.choices()->size(), 7u);
    // The round style is made up front and is the process's one object.
    EXPECT_NE(resources.strokeStyles[Resource::StrokeStyleList::Round].get(), nullptr);
    // `roundStyle` hands out the same object the list holds.
    Platform::Ref<Platform::StrokeStyle> round(Resource::StrokeStyleList::roundStyle());
    EXPECT_EQ(resources.strokeStyles[Resource::StrokeStyleList::Round].get(), round.get());
    EXPECT_EQ(resources.strokeStyles[Resource::StrokeStyleList::Dotted].createResource()->dashes(),
              (std::vector<float>{3, 3}));
    EXPECT_EQ(resources.gdiFonts.normal.pixelSize(), 12);
    EXPECT_EQ(resources.gdiFonts.bold.weight(), QFont::Bold);
}

} // namespace
