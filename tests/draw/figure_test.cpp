/*
 * Checks the figure list, SVG rendering and font faces by rendering into images and counting
 * pixels. SetUp loads the built-in paths, and each list reads a folder under a temporary
 * directory. With that folder empty, the list holds only the eight built-in entries. Once SVG
 * files are written there, they follow the built-in entries, ordered by name. Built-in figures are
 * measured against exact area formulas and frame geometry, and SVG files are checked for clips,
 * gradients, monochrome recolouring and size and depth limits. The last tests check how paths map
 * onto a box and that a font face is reused when a family is set again.
 */
#include "media/figure_list.h"
#include "media/font_face.h"
#include "media/svg_document.h"
#include "platform/draw/svg_renderer.h"
#include "tests/draw/draw_fixture.h"
#include "tests/support/temp_dir.h"

#include "core/text.h"

#include <cmath>

namespace {

using Test::coveredPixels;
using Test::pixelsNear;

// Pure red, so pixelsNear against Qt::red finds every covered pixel of a filled figure.
const Platform::ColorF Red{1, 0, 0, 1};

class FigureTest : public Test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        paths = Resource::createBuiltinPaths();
    }
    // A fully opaque 200 × 200 image sums to 40000 over 40000 pixels, giving 1.0, and a pixel at
    // alpha 128 adds about 0.5.
    double coverage(const QImage& image) {
        // Partial pixels count by their alpha, so edges weigh what they cover.
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y)) / 255.0;
        return sum / (image.width() * image.height());
    }
    // Indexed by the Resource::Path* constants and passed to every FigureList::load.
    std::vector<Resource::PathData> paths;
    // Files of a test live here, not in the process's "%AppData%", so no later test sees them.
    ::Test::TempDir dir;
};

TEST_F(FigureTest, BuiltinFiguresCoverTheirArea) {
    Resource::FigureList list;
    list.load(paths, System::toWide((dir / "Figure").string()));
    // The seven cases below plus ハート; the folder holds no files yet.
    ASSERT_EQ(list.entries().size(), 8u);
    // This is the star's inner-to-outer radius ratio: cos 72° / cos 36° ≈ 0.309 / 0.809 ≈ 0.382,
    // the 0.381966 that OutlinesMapTheirBoxOntoTheRectangle checks.
    const double k = std::cos(72 * M_PI / 180) / std::cos(36 * M_PI / 180);
    struct Case {
        const wchar_t* name;
        double coverage;
    };
    // Areas of the shapes on a 200 × 200 box: polygons with their vertices on the circle of radius 100.
    const Case cases[] = {
        {L"背景", 1.0},
        {L"円", M_PI / 4 * 199 * 199 / 40000},
        {L"四角形", 1.0},
        {L"三角形", 0.5 * 173.205 * 150 / 40000},
        {L"五角形", 2.5 * std::sin(72 * M_PI / 180) / 4},
        {L"六角形", 1.5 * std::sqrt(3.0) / 4},
        {L"星型", 5 * k * std::sin(36 * M_PI / 180) / 4},
    };
    // Worked values: triangle 0.5 × 173.205 × 150 / 40000 ≈ 0.325; pentagon 2.5 × sin 72° / 4 ≈
    // 0.594; hexagon 1.5√3 / 4 ≈ 0.650; star (ten triangles of R·r·sin 36° / 2) ≈ 0.281.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString());
        int index = list.find(c.name);
        ASSERT_GE(index, 0);
        // The second and third numbers size the 背景 entry, and other figures take the fourth and
        // fifth (see ZeroSizesAndBadIndexesGiveNothing). A width of 65536 is at least half of any
        // side, so each figure comes out filled rather than outlined.
        QImage image = list.createFigureImage(index, 200, 200, 200, 200, Red, 65536, false);
        ASSERT_EQ(image.size(), QSize(200, 200));
        // A tolerance of 0.004 allows about 160 of the 40000 pixels.
        EXPECT_NEAR(coverage(image), c.coverage, 0.004);
        // Both counts use alpha above 127, so equality means that antialiasing changes only alpha
        // and never the straight colour.
        EXPECT_EQ(pixelsNear(image, image.rect(), Qt::red), coveredPixels(image));
    }
    // The heart: symmetric, inside its box, about two thirds of it.
    QImage heart = list.createFigureImage(list.find(L"ハート"), 0, 0, 200, 200, Red, 65536, false);
    double c = coverage(heart);
    EXPECT_GT(c, 0.5);
    EXPECT_LT(c, 0.8);
    // Equal counts in the left and right 100-column halves show mirror symmetry about x = 100.
    EXPECT_EQ(coveredPixels(heart, QRect(0, 0, 100, 200)), coveredPixels(heart, QRect(100, 0, 100, 200)));
    // The triangle touches the top of its box but not the bottom.
    QImage triangle = list.createFigureImage(list.find(L"三角形"), 0, 0, 200, 200, Red, 65536, false);
    // The apex sits at (100, 0); threshold 20 lets its thin antialiased tip count.
    EXPECT_GT(coveredPixels(triangle, QRect(95, 0, 10, 3), 20), 0);
    // The base lies at y = 150, so rows 152 onward must be clear even at threshold 0.
    EXPECT_EQ(coveredPixels(triangle, QRect(0, 152, 200, 48), 0), 0);
}

TEST_F(FigureTest, OutlinesKeepTheirOuterEdgeOnTheFigure) {
    Resource::FigureList list;
    list.load(paths, System::toWide((dir / "Figure").string()));
    int square = list.find(L"四角形");
    QImage frame = list.createFigureImage(square, 0, 0, 100, 100, Red, 10, false);
    // A width of 10 on 100 × 100 leaves an 80 × 80 hole: (10000 − 6400) / 10000 = 0.36.
    EXPECT_NEAR(coverage(frame), (100.0 * 100 - 80 * 80) / (100 * 100), 0.002);
    // The band covers columns 0 to 9 fully, and column 10 already lies in the hole.
    EXPECT_EQ(qAlpha(frame.pixel(0, 50)), 255);
    EXPECT_EQ(qAlpha(frame.pixel(9, 50)), 255);
    EXPECT_EQ(qAlpha(frame.pixel(10, 50)), 0);
    // Half the side or more: a plain filled rectangle.
    EXPECT_DOUBLE_EQ(coverage(list.createFigureImage(square, 0, 0, 100, 100, Red, 50, false)), 1.0);

    // Round corners on 200 × 100 with width 40: outer corners rounded with radius 20.
    QImage rounded = list.createFigureImage(square, 0, 0, 200, 100, Red, 40, true);
    // The pixel centre (2.5, 2.5) is about 24.7 from the arc centre (20, 20), which is beyond
    // radius 20, so it stays empty.
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(2, 2)), 0);
    // The band is 40 wide, so column 20 is inside it and its centre would not be rounded.
    EXPECT_EQ(qAlpha(rounded.pixel(20, 50)), 255);
    EXPECT_EQ(qAlpha(rounded.pixel(0, 50)), 255);
    // The hole spans columns 40 to 159 and rows 40 to 59.
    EXPECT_EQ(qAlpha(rounded.pixel(100, 50)), 0);
    // A width of 50 is half of the shorter side (100), so the figure is filled even with round
    // corners.
    EXPECT_DOUBLE_EQ(coverage(list.createFigureImage(square, 0, 0, 200, 100, Red, 50, true)), 1.0);

    // A thin circle outline leaves its middle empty.
    QImage ring = list.createFigureImage(list.find(L"円"), 0, 0, 100, 100, Red, 4, false);
    // A width of 4 leaves the centre empty, while the leftmost edge pixel is mostly covered.
    EXPECT_EQ(qAlpha(ring.pixel(50, 50)), 0);
    EXPECT_GT(qAlpha(ring.pixel(1, 50)), 100);
}

TEST_F(FigureTest, ZeroSizesAndBadIndexesGiveNothing) {
    Resource::FigureList list;
    list.load(paths, System::toWide((dir / "Figure").string()));
    // A zero box width or height gives a null image.
    EXPECT_TRUE(list.createFigureImage(1, 0, 0, 0, 100, Red, 1, false).isNull());
    EXPECT_TRUE(list.createFigureImage(1, 0, 0, 100, 0, Red, 1, false).isNull());
    // The 背景 entry takes the scene size, so a 0 × 0 scene is null despite the 100 × 100 box.
    EXPECT_TRUE(list.createFigureImage(0, 0, 0, 100, 100, Red, 1, false).isNull()); // background, scene 0 × 0
    // The background ignores its 5 × 5 box and takes the 64 × 32 scene.
    EXPECT_EQ(list.createFigureImage(0, 64, 32, 5, 5, Red, 65536, false).size(), QSize(64, 32));
    // Both -1 and 8 are outside the eight entries.
    EXPECT_TRUE(list.createFigureImage(-1, 0, 0, 10, 10, Red, 1, false).isNull());
    EXPECT_TRUE(list.createFigureImage(8, 0, 0, 10, 10, Red, 1, false).isNull());
}

// The gradient runs left to right across the rectangle's own bounding box, and the clip keeps only
// the upper half; at 200 × 200 that is rows 0 to 99.
const char* gradientSvg = R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
  <defs>
    <linearGradient id="g" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#ff0000"/>
      <stop offset="1" stop-color="#0000ff"/>
    </linearGradient>
    <clipPath id="c"><rect x="0" y="0" width="100" height="50"/></clipPath>
  </defs>
  <rect x="0" y="0" width="100" height="100" fill="url(#g)" clip-path="url(#c)"/>
</svg>)x";

TEST_F(FigureTest, SvgFilesFromTheFigureFolderRenderWithClipsAndGradients) {
    auto folder = dir / "Figure";
    ::Test::writeFile(folder / "b_grad.svg", gradientSvg);
    ::Test::writeFile(
        folder / "a_circle.SVG",
        R"x(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><circle cx="5" cy="5" r="5" fill="red"/></svg>)x");
    ::Test::writeFile(
        folder / "円.svg",
        R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"><rect width="1" height="1"/></svg>)x");
    ::Test::writeFile(folder / "notes.txt", "not a figure");
    Resource::FigureList list;
    list.load(paths, System::toWide(folder.string()));
    // Eight built-in entries plus three SVG files; notes.txt is skipped, and the upper-case .SVG
    // extension is accepted.
    ASSERT_EQ(list.entries().size(), 11u);
    EXPECT_EQ(list.entries()[8].name, L"a_circle");
    EXPECT_EQ(list.entries()[9].name, L"b_grad");
    EXPECT_EQ(list.entries()[10].name, L"円");
    // The file 円 is listed at 10, but find returns 1.
    EXPECT_EQ(list.find(L"円"), 1); // the built-in circle wins its name

    // Index 9 is b_grad.
    QImage image = list.createFigureImage(9, 0, 0, 200, 200, Red, 65536, false);
    ASSERT_FALSE(image.isNull());
    // Clipped to the upper half; red on the left turning blue on the right.
    EXPECT_EQ(coveredPixels(image, QRect(0, 102, 200, 98), 0), 0);
    // Rows 98 to 101 are left out of both checks to allow for the clip edge.
    EXPECT_EQ(coveredPixels(image, QRect(0, 0, 200, 98)), 200 * 98);
    QColor left = image.pixelColor(2, 50), right = image.pixelColor(197, 50),
           middle = image.pixelColor(100, 50);
    EXPECT_GT(left.red(), 240);
    EXPECT_LT(left.blue(), 15);
    EXPECT_GT(right.blue(), 240);
    EXPECT_LT(right.red(), 15);
    // Halfway across, red and blue each sit near the midpoint 127, within 12.
    EXPECT_NEAR(middle.red(), 127, 12);
    EXPECT_NEAR(middle.blue(), 127, 12);
}

TEST_F(FigureTest, MonochromeDocumentsTakeTheRequestedColour) {
    auto folder = dir.path();
    struct Case {
        const char* name;
        const char* body;
        bool monochrome;
        QColor expectLeft, expectRight;
    };
    const QColor green(0, 255, 0);
    // "blackred" shows that black fills alongside one colour still count as monochrome, while red
    // with blue ("two") does not and keeps its own colours.
    const Case cases[] = {
        {"red",
         R"x(<rect width="50" height="100" fill="red"/><rect x="50" width="50" height="100" style="fill:#ff0000"/>)x",
         true, green, green},
        {"two",
         R"x(<rect width="50" height="100" fill="red"/><rect x="50" width="50" height="100" fill="blue"/>)x",
         false, Qt::red, Qt::blue},
        {"none", R"x(<rect width="50" height="100"/><rect x="50" width="50" height="100"/>)x", true, green,
         green},
        {"blackred",
         R"x(<rect width="50" height="100" fill="black"/><rect x="50" width="50" height="100" fill="rgb(255,0,0)"/>)x",
         true, green, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = folder / (std::string(c.name) + ".svg");
        ::Test::writeFile(path,
                          std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)x") +
                              c.body + "</svg>");
        Media::SvgDocument document(System::toWide(path.string()));
        EXPECT_EQ(document.monochrome(), c.monochrome);
        // The requested green is {0, 1, 0, 1}, and a monochrome document draws every fill in it.
        QImage image = Media::SvgDocument::renderFile(System::toWide(path.string()), 100, 100, {0, 1, 0, 1});
        ASSERT_FALSE(image.isNull());
        // The 40 × 90 areas stay 5 pixels away from the edges and from the boundary at x = 50.
        EXPECT_EQ(pixelsNear(image, QRect(5, 5, 40, 90), c.expectLeft), 40 * 90);
        EXPECT_EQ(pixelsNear(image, QRect(55, 5, 40, 90), c.expectRight), 40 * 90);
    }
}

TEST_F(FigureTest, SvgSizeAndFileChecks) {
    auto path = dir / "sized.svg";
    ::Test::writeFile(
        path,
        R"x(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10" preserveAspectRatio="none"><rect width="10" height="10" fill="red"/></svg>)x");
    Media::SvgDocument document(System::toWide(path.string()));
    EXPECT_TRUE(document.hasSize());
    QImage image = Media::SvgDocument::renderFile(System::toWide(path.string()), 200, 100, Red);
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(coveredPixels(image), 200 * 100);

    auto bad = dir / "bad.svg";
    ::Test::writeFile(bad, "<svg><rect");
    EXPECT_FALSE(Media::SvgDocument::canLoadFile(System::toWide(bad.string())));
    EXPECT_FALSE(
        Media::SvgDocument::canLoadFile(System::toWide((dir / "missing.svg").string())));
    // The constructor throws on bad XML, whereas canLoadFile and renderFile report it with false
    // and a null image.
    EXPECT_THROW(Media::SvgDocument{System::toWide(bad.string())}, std::exception);
    EXPECT_TRUE(Media::SvgDocument::renderFile(System::toWide(bad.string()), 10, 10, Red).isNull());
    EXPECT_TRUE(Media::SvgDocument::canLoadFile(System::toWide(path.string())));
    // The check goes by extension, ignoring case; .svgz is refused.
    EXPECT_TRUE(Media::SvgDocument::isSvgFile(L"/a/b/c.SVG"));
    EXPECT_FALSE(Media::SvgDocument::isSvgFile(L"/a/b/c.svgz"));
}

TEST_F(FigureTest, SvgPicturesBeyondTheLargestAreRefusedBeforeDrawing) {
    const QByteArray xml = R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="red"/></svg>)x";
    const struct {
        int width, height;
        bool drawn;
    } cases[] = {{16384, 1, true}, {1, 16384, true}, {16384, 4097, false}, {8193, 8192, false}, {16385, 1, false}};
    for (const auto& c : cases) {
        std::string error;
        const QImage image = Platform::SvgRenderer::render(xml, "", c.width, c.height, &error);
        EXPECT_EQ(image.isNull(), !c.drawn) << c.width << " x " << c.height;
        // The error string stays empty on success and names the size on refusal.
        EXPECT_EQ(error, c.drawn ? "" : "picture too large") << c.width << " x " << c.height;
    }
}

TEST_F(FigureTest, DeeplyNestedSvgIsRefusedQuickly) {
    auto nested = [](int depth) {
        std::string xml = R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)x";
        for (int i = 0; i < depth; ++i)
            xml += "<g>";
        xml += R"x(<rect width="10" height="10" fill="red"/>)x";
        for (int i = 0; i < depth; ++i)
            xml += "</g>";
        return xml + "</svg>";
    };
    auto path = dir / "nested.svg";
    // A deep but sane nesting still draws.
    ::Test::writeFile(path, nested(200));
    QImage image = Media::SvgDocument::renderFile(System::toWide(path.string()), 10, 10, Red);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(coveredPixels(image), 10 * 10);
    // Far deeper than any drawing: refused as an invalid document (reading it took minutes before).
    auto deep = dir / "deep.svg";
    ::Test::writeFile(deep, nested(200000));
    // Both canLoadFile and renderFile refuse 200000 levels.
    EXPECT_FALSE(Media::SvgDocument::canLoadFile(System::toWide(deep.string())));
    EXPECT_TRUE(Media::SvgDocument::renderFile(System::toWide(deep.string()), 10, 10, Red).isNull());
}


} // namespace

namespace {

TEST_F(FigureTest, OutlinesMapTheirBoxOntoTheRectangle) {
    // The box is x 10, y 20, 100 × 50, giving an ellipse centred at (60, 45) with semi-axes 50 and
    // 25.
    Platform::Ref<Platform::PathGeometry> circle(
        paths[Resource::PathCircle].createPathGeometry(10, 20, 100, 50));
    const QPainterPath& c = circle->path();
    // The path starts at the rightmost point, (60 + 50, 45).
    EXPECT_EQ(c.elementAt(0).x, 110);
    EXPECT_EQ(c.elementAt(0).y, 45);
    QRectF box = c.boundingRect();
    EXPECT_NEAR(box.left(), 10, 0.01);
    EXPECT_NEAR(box.top(), 20, 0.01);
    EXPECT_NEAR(box.right(), 110, 0.01);
    EXPECT_NEAR(box.bottom(), 70, 0.01);
    // An ellipse: a point at 45° lies on it.
    EXPECT_TRUE(c.contains(QPointF(60 + 49 * std::cos(M_PI / 4), 45 + 24 * std::sin(M_PI / 4))));
    // Radii 51 and 26 put the point just outside the ellipse, while 49 and 24 put it inside.
    EXPECT_FALSE(c.contains(QPointF(60 + 51 * std::cos(M_PI / 4), 45 + 26 * std::sin(M_PI / 4))));

    Platform::Ref<Platform::PathGeometry> triangle(
        paths[Resource::PathTriangle].createPathGeometry(0, 0, 200, 200));
    const QPainterPath& t = triangle->path();
    // The circle of radius 100 in a 200 × 200 box puts the apex at (100, 0) and the right vertex
    // at (100 + 86.6, 100 + 50).
    EXPECT_NEAR(t.elementAt(0).x, 100, 1e-3);
    EXPECT_NEAR(t.elementAt(0).y, 0, 1e-3);
    EXPECT_NEAR(t.elementAt(1).x, 186.6, 0.05);
    EXPECT_NEAR(t.elementAt(1).y, 150, 0.05);
    EXPECT_NEAR(t.elementAt(2).x, 13.4, 0.05);

    // The star's first inner vertex: angle 36° on radius 0.381966.
    const auto& star = paths[Resource::PathStar];
    // Star commands use unit coordinates with up as negative y.
    auto* inner = dynamic_cast<Resource::PathCommandLineTo*>(star.commands[1].get());
    ASSERT_NE(inner, nullptr);
    EXPECT_NEAR(inner->x, 0.381966 * std::sin(36 * M_PI / 180), 1e-5);
    EXPECT_NEAR(inner->y, -0.381966 * std::cos(36 * M_PI / 180), 1e-5);
    // 0.309017 equals 0.381966 × cos 36°.
    EXPECT_NEAR(star.innerRatio, 0.309017, 1e-5);
}

TEST_F(FigureTest, FontFacesOfALayoutAreKept) {
    // Switching back to a font takes the face it had, instead of opening the font file again.
    Resource::FontFace face;
    face.setFont(L"Noto Sans CJK JP", 40, false, false, false, false);
    Platform::Ref<Platform::FontFace> japanese(face.face); // held, so its address is not reused
    face.setFont(L"DejaVu Sans", 20, false, false, false, false);
    Platform::Ref<Platform::FontFace> latin(face.face);
    EXPECT_NE(latin.get(), japanese.get());
    // Three rounds show that repeated switching keeps returning the same two faces.
    for (int i = 0; i < 3; ++i) {
        face.setFont(L"Noto Sans CJK JP", 30, false, false, false, false);
        EXPECT_EQ(face.get(), japanese.get());
        EXPECT_FLOAT_EQ(face.size, 30);
        // With the fifth flag set, the face reports a strikethrough thickness.
        face.setFont(L"DejaVu Sans", 12, false, false, true, false);
        EXPECT_EQ(face.get(), latin.get());
        EXPECT_GT(face.strikethroughThickness, 0);
    }
    // Names the manager does not know share the one face of the default family.
    face.setFont(L"no such family 1", 20, false, false, false, false);
    Platform::Ref<Platform::FontFace> fallback(face.face);
    face.setFont(L"no such family 2", 20, false, false, false, false);
    EXPECT_EQ(face.get(), fallback.get());
}

TEST_F(FigureTest, FontFaceMetricsFollowTheOrientation) {
    Resource::FontFace face;
    // With the sixth flag set, the line advance equals the size and the baseline is half of it,
    // and no strikethrough is set.
    face.setFont(L"Noto Sans CJK JP", 40, false, false, false, true);
    EXPECT_FLOAT_EQ(face.lineAdvance, 40);
    EXPECT_FLOAT_EQ(face.baseline, 20);
    EXPECT_EQ(face.strikethroughThickness, 0);
    face.setFont(L"Noto Sans CJK JP", 40, false, false, true, false);
    EXPECT_GT(face.strikethroughThickness, 0);
    const auto& m = face.get()->metrics();
    // Otherwise the metrics come from the font's design units scaled by size / designUnitsPerEm.
    EXPECT_FLOAT_EQ(face.baseline, m.ascent * 40.0f / m.designUnitsPerEm);
    EXPECT_FLOAT_EQ(face.lineAdvance, (m.ascent + m.lineGap + m.descent) * 40.0f / m.designUnitsPerEm);
}

} // namespace
