// The object area's pixels where its painter puts them, read from the main window's drawing surface.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/object.h"
#include "edit/update_section.h"
#include "media/render_target_window.h"
#include "media/style_config.h"
#include "media/style_set.h"

#include <QColor>
#include <QImage>

namespace {

using namespace TimelineTest;

QColor style(const char* key, int index = 0) {
    const auto colors = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
    const auto& c = colors.at(index < 0 ? colors.size() - 1 : std::min<size_t>(index, colors.size() - 1));
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// The colour over the row background of an opaque one (a translucent style colour blends).
QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A pixel of the object area: x from its left edge, y from the top of layer's row.
QColor pixel(int x, int layer, int y) {
    auto& t = timeline();
    const QImage image = t.renderWindow().windowTarget->image();
    const auto& area = t.objectArea.fullRect;
    return QColor(image.pixel(area.x + x, area.y + (layer - scene().displayLayer) * t.layerHeight + y));
}

TEST(TimelinePaint, BarsMarksCursorAndTheEndOfTheSceneWhereThePainterPutsThem) {
    runInProgram([] {
        auto& t = timeline();
        setZoom(10000);
        auto plain = addFigure(1, 0, 99);
        auto chosen = addFigure(2, 0, 99);
        {
            Edit::UpdateSection section(edit());
            plain->boundaries = {50};
        }
        edit().selectObject(chosen, true);
        edit().setCurrentFrame(70);
        edit().setCurrentLayer(0);
        t.refreshView(-1);
        pump();
        const int H = t.layerHeight;
        // The selected bar is solid from y = 6; the other runs from the gradient's first colour at its
        // left edge toward its last colour at its right edge.
        EXPECT_TRUE(near(pixel(30, 2, 10), style("ObjectVideoSelect")));
        EXPECT_TRUE(near(pixel(30, 2, H - 1), style("ObjectVideoSelect")));
        EXPECT_FALSE(near(pixel(30, 2, 4), style("ObjectVideoSelect"))) << "above the bar: the row";
        EXPECT_TRUE(near(pixel(0, 1, 12), style("ObjectVideo", 0), 6));
        EXPECT_TRUE(near(pixel(99, 1, 12), style("ObjectVideo", -1), 6));
        // The section mark: a small triangle above the bar at the point's middle pixel (50).
        EXPECT_TRUE(near(pixel(50, 1, 3), over(style("ObjectSection"), style("Layer")), 6));
        EXPECT_FALSE(near(pixel(50, 2, 3), over(style("ObjectSection"), style("Layer")), 6));
        // The cursor frame: a one-pixel line at x = 70 on every row, from y = 1.
        for (int layer : {0, 1, 3})
            EXPECT_TRUE(near(pixel(70, layer, H / 2 + 3), style("FrameCursor"))) << layer;
        // Past the end of the scene (frame 100 on): the cursor layer's colour on its row, the disabled
        // colour on the others, with the guide line at x = 100.
        EXPECT_TRUE(near(pixel(300, 0, H / 2), style("LayerSelect")));
        EXPECT_TRUE(near(pixel(300, 3, H / 2), style("LayerDisable")));
        EXPECT_TRUE(near(pixel(100, 3, H / 2), over(style("GuideLine"), style("LayerDisable")), 6));
        // Rows before the end on a layer without objects: the plain row colour.
        EXPECT_TRUE(near(pixel(30, 3, H / 2), style("Layer")));
    });
}

} // namespace
