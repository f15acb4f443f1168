/*
 * Tests of drawing through a window's render target and of the style tables that feed it, run on
 * plain QWidgets. A RenderTargetWindow is bound to a widget; nested DrawScopes, including those of
 * controls that share the window's target and name it as owner, open and end one draw on the
 * window. Results are checked either on the widget grabbed after a paint or on the window target's
 * back-buffer image. The fixture can swap the style files for a table of values through
 * StyleConfig::setSource and clears that source after each test, so every test starts from the
 * shipped style.
 */
#include "core/singleton.h"
#include "media/icon_shapes.h"
#include "media/image_buffer.h"
#include "media/image_resource.h"
#include "media/image_service.h"
#include "media/render_target_window.h"
#include "media/style_config.h"
#include "media/text_resources.h"
#include "tests/draw/draw_fixture.h"

#include <QWidget>
#include <map>
#include <string>
#include <utility>

namespace {

using Test::pixelsNear;

class WindowTargetTest : public Test::DrawTest {
protected:
    // Clearing the source first means a table installed by useStyle never leaks into the
    // shipped-style checks of later tests.
    void TearDown() override {
        Media::StyleConfig::setSource(nullptr);
        DrawTest::TearDown();
    }
    // Style values from a table instead of the files.
    void useStyle(std::map<std::string, std::wstring> values) {
        // The lambda keeps its own copy of the map, so the caller's table may go away. Lookups
        // join section and key with a dot, so "Color.Text" answers section "Color", key "Text"; an
        // absent key gives nullopt, which the brush and font tests below expect to throw at use.
        Media::StyleConfig::setSource(
            [values](const std::string& section, const std::string& key) -> std::optional<std::wstring> {
                auto it = values.find(section + "." + key);
                if (it == values.end())
                    return std::nullopt;
                return it->second;
            });
    }
};

// Checks that nested scopes share one begin and end, that each scope's origin and clip are kept
// and restored, and that the painted widget shows the result.
TEST_F(WindowTargetTest, DrawsPresentsAndEndsNestedScopesOnce) {
    QWidget widget;
    widget.resize(200, 100);
    Platform::WindowHandle handle =
        Platform::createWindow([](Platform::WindowHandle, uint32_t, Platform::WPARAM,
                                  Platform::LPARAM) { return Platform::LRESULT(0); },
                               &widget);
    Media::RenderTargetWindow window;
    // A zero handle is refused with an exception before the valid handle is bound.
    EXPECT_THROW(window.createRenderTarget(Platform::WindowHandle(0)), System::Exception);
    window.createRenderTarget(handle);
    // Size and handle come from the widget the handle was made for, 200 × 100.
    EXPECT_EQ(window.hwnd, handle);
    EXPECT_EQ(window.width, 200);
    EXPECT_EQ(window.height, 100);

    // A control inside the window shares its target and counts on the window.
    Media::RenderTarget control;
    // Sharing the target and naming the window as owner makes the control's scopes count on the
    // window rather than begin a draw of their own.
    control.target = window.target;
    control.owner = &window;
    control.x = 20;
    control.y = 10;
    control.width = 100;
    control.height = 50;

    Platform::Ref<Platform::Brush> blue(Platform::Brush::createSolid({0, 0, 1, 1}));
    Platform::Ref<Platform::Brush> red(Platform::Brush::createSolid({1, 0, 0, 1}));
    Platform::Ref<Platform::Brush> green(Platform::Brush::createSolid({0, 1, 0, 1}));
    {
        // With true the corners are taken as given in window space, as the inner scope's origin
        // (20, 10) and width 100 show.
        Media::RenderTarget::DrawScope all(window, 0, 0, 200, 100, true);
        window.fillRectangle(blue.get());
        {
            Media::RenderTarget::DrawScope inner(control, 20, 10, 120, 60, true);
            control.fillRectangle(red.get()); // the control's rectangle, origin not added
            {
                // With false the corners are offset by the control's current origin: left 10
                // becomes 20 + 10 = 30, right 30 becomes 20 + 30 = 50, hence the 20 × 20 clip.
                Media::RenderTarget::DrawScope part(control, 10, 10, 30, 30, false);
                // Origin now at (30, 20), clipped to 20 × 20.
                control.fillRectangle(0, 0, 100, 100, green.get());
                EXPECT_EQ(control.originX, 30);
                EXPECT_EQ(control.originY, 20);
            }
            // Ending the innermost scope puts back the origin and size the inner scope set.
            EXPECT_EQ(control.originX, 20);
            EXPECT_EQ(control.width, 100);
        }
        // Only the outermost scope began a draw: one begin, no end yet, nesting at depth 1.
        EXPECT_EQ(window.nestingCount, 1);
        EXPECT_EQ(window.beginCount, 1);
        EXPECT_EQ(window.endCount, 0);
    }
    // The outer scope's end is the only one that ends the draw.
    EXPECT_EQ(window.beginCount, 1);
    EXPECT_EQ(window.endCount, 1);
    EXPECT_EQ(window.nestingCount, 0);

    widget.show();
    // Grabbing the shown widget runs a paint, which presents the back buffer; the present count
    // below checks that.
    QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(shown.size(), QSize(200, 100));
    EXPECT_GT(window.windowTarget->presentCount(), 0);
    // Rows 0 to 9 lie above the control, so only the window's blue shows there.
    EXPECT_EQ(pixelsNear(shown, QRect(0, 0, 200, 10), Qt::blue), 200 * 10);
    EXPECT_EQ(pixelsNear(shown, QRect(30, 20, 20, 20), Qt::green), 20 * 20);
    // The red part below and right of the green square: x 50 to 119, y 40 to 59.
    EXPECT_EQ(pixelsNear(shown, QRect(50, 40, 70, 20), Qt::red), 70 * 20);
    // The red strip left of the green square, x 20 to 29 over the control's full height.
    EXPECT_EQ(pixelsNear(shown, QRect(20, 10, 10, 50), Qt::red), 10 * 50);
    // Right of the control's right edge at 120, so blue.
    EXPECT_EQ(pixelsNear(shown, QRect(121, 0, 79, 100), Qt::blue), 79 * 100);
    Platform::destroyWindow(handle);
}

// The back buffer is made at the first draw or paint after a size is set, cleared to transparent at
// that size; a new size drops it until the next draw or paint, and a draw in progress keeps its size.
TEST_F(WindowTargetTest, TheBackBufferIsMadeAtTheFirstDrawOrPaintAfterASize) {
    QWidget widget;
    widget.resize(40, 30);
    Platform::Ref<Platform::WindowTarget> target(Platform::WindowTarget::create(&widget));
    Platform::Ref<Platform::Brush> red(Platform::Brush::createSolid({1, 0, 0, 1}));
    EXPECT_FALSE(target->hasBackBuffer());
    EXPECT_EQ(target->width(), 40);
    EXPECT_EQ(target->height(), 30);

    target->resize(64, 48);
    EXPECT_FALSE(target->hasBackBuffer()) << "a size alone makes no buffer";
    target->beginDraw();
    ASSERT_TRUE(target->hasBackBuffer());
    EXPECT_EQ(target->image().size(), QSize(64, 48));
    EXPECT_EQ(::Test::coveredPixels(target->image()), 0) << "made transparent";
    // An 8 × 8 fill, the 64 covered pixels counted after the draw ends.
    target->fillRectangle({0, 0, 8, 8}, *red);
    target->resize(10, 10); // ignored while drawing
    EXPECT_EQ(target->endDraw(), Platform::DrawOk);
    EXPECT_EQ(target->image().size(), QSize(64, 48));
    EXPECT_EQ(::Test::coveredPixels(target->image()), 64);

    // A drawn buffer stays until the next size; the paint after that makes it again, transparent.
    target->resize(20, 16);
    // The new size drops the drawn buffer at once, even though nothing has drawn at that size yet.
    EXPECT_FALSE(target->hasBackBuffer());
    // Showing and grabbing the widget at the new size makes a paint, which makes the buffer again
    // at 20 × 16.
    widget.resize(20, 16);
    widget.show();
    QImage shown = widget.grab().toImage();
    EXPECT_GT(target->presentCount(), 0);
    ASSERT_TRUE(target->hasBackBuffer());
    EXPECT_EQ(target->image().size(), QSize(20, 16));
    EXPECT_EQ(::Test::coveredPixels(target->image()), 0);
}

// Checks that helper calls add the scope's origin and shift one-pixel strokes by half a pixel so
// they fill whole pixel columns.
TEST_F(WindowTargetTest, HelpersApplyOriginAndHalfPixels) {
    QWidget widget;
    widget.resize(64, 64);
    Media::RenderTargetWindow window;
    window.createRenderTarget(&widget);
    Platform::Ref<Platform::Brush> white(Platform::Brush::createSolid({1, 1, 1, 1}));
    {
        Media::RenderTarget::DrawScope scope(window, 10, 10, 40, 40, true);
        // Local (0, 0)–(10, 10) lands on window (10, 10)–(20, 20); with the half-pixel shift the
        // 1-pixel stroke fills column 10 and column 19, and columns 11 and 20 stay empty.
        window.drawRectangle(0, 0, 10, 10, white.get(), 1);
    }
    const QImage& image = window.windowTarget->image();
    // The stroke covers the pixels of columns and rows 10 and 19 exactly.
    EXPECT_EQ(qAlpha(image.pixel(10, 14)), 255);
    EXPECT_EQ(qAlpha(image.pixel(19, 14)), 255);
    EXPECT_EQ(qAlpha(image.pixel(20, 14)), 0);
    EXPECT_EQ(qAlpha(image.pixel(11, 14)), 0);
    EXPECT_EQ(qAlpha(image.pixel(14, 10)), 255);

    // Icon lines are as wide as their stored width times the vertical scale.
    static const std::vector<Media::IconShape::Line> lines = {{0, 5, 10, 5, 1}};
    Media::IconShape icon;
    icon.lines = &lines;
    // The buffer is cleared directly so only the icon's ink is counted.
    window.windowTarget->image().fill(Qt::transparent);
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 64, 64, true);
        // With scales 2 and 3 the line spans x 0 to 20, so column 10 crosses it, and its width
        // becomes 1 × 3 = 3 pixels.
        window.drawIcon(icon, 0, 0, 2, 3, white.get());
    }
    // Summing alpha down column 10 measures the stroke's thickness even when its edges are
    // antialiased; 0.05 allows for rounding.
    double coverage = 0;
    for (int y = 0; y < 64; ++y)
        coverage += qAlpha(window.windowTarget->image().pixel(10, y)) / 255.0;
    EXPECT_NEAR(coverage, 3.0, 0.05);
}

TEST_F(WindowTargetTest, TemporaryImageRestoresWhatWasUnderneath) {
    QWidget widget;
    widget.resize(50, 20);
    Media::RenderTargetWindow window;
    window.createRenderTarget(&widget);
    Media::RenderTarget control;
    control.target = window.target;
    control.owner = &window;
    // Placed at x = 5 by its owner; its own rectangle is a draw scope's, none open here.
    const int left = 5, top = 0;
    Platform::Ref<Platform::Brush> blue(Platform::Brush::createSolid({0, 0, 1, 1}));
    Platform::Ref<Platform::Brush> white(Platform::Brush::createSolid({1, 1, 1, 1}));
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 50, 20, true);
        window.fillRectangle(blue.get());
    }
    Media::WindowTemporaryImage saved;
    // The saved strip starts at x 5 + 10 = 15 and is 3 wide and 20 high, as the checks after the
    // white fill show.
    saved.pushImage(control, &left, &top, 10, 3, 20);
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 50, 20, true);
        // Corners (15, 0) and (18, 20) give a 3 × 20 white strip, 60 pixels, over exactly the
        // saved region.
        window.fillRectangle(15, 0, 18, 20, white.get());
    }
    const QImage& image = window.windowTarget->image();
    EXPECT_EQ(pixelsNear(image, QRect(15, 0, 3, 20), Qt::white), 60);
    // popImage draws the saved blue pixels back without leaving a scope open.
    saved.popImage();
    EXPECT_EQ(pixelsNear(image, QRect(15, 0, 3, 20), Qt::blue), 60);
    EXPECT_EQ(window.nestingCount, 0);
}

// The named positions of the brush list are the entries of their style keys.
TEST(StyleBrushIndex, NamedPositionsMatchTheirKeys) {
    using B = Resource::StyleBrushList;
    const std::pair<size_t, std::string> names[] = {{B::Background, "Background"}, {B::Grouping, "Grouping"},
                                                    {B::Text, "Text"},             {B::GuideLine, "GuideLine"},
                                                    {B::AnchorHover, "AnchorHover"}, {B::AnchorEdge, "AnchorEdge"}};
    // Each named constant must index the table entry whose key has the same name, so reordering
    // the table without the constants fails here.
    for (const auto& [index, key] : names)
        EXPECT_EQ(B::table()[index].key, key);
}

TEST_F(WindowTargetTest, ShippedStyleHasEveryBrushFontAndIcon) {
    // The image service is held for the test so that the resource loads at the end have one to
    // use.
    System::Singleton<Media::ImageService> images;
    QWidget widget;
    widget.resize(10, 10);
    Media::RenderTargetWindow window;
    window.createRenderTarget(&widget);
    // No style table is set, so every brush is read from the shipped style; the key is printed on
    // failure.
    for (size_t i = 0; i < Resource::StyleBrushList::Count; ++i)
        EXPECT_NO_THROW(window.brushes.get(i)) << Resource::StyleBrushList::table()[i].key;
    for (size_t i = 0; i < Resource::StyleBitmapList::Count; ++i) {
        Platform::Bitmap* bitmap = window.bitmaps.get(i);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width(), 32);
        EXPECT_EQ(bitmap->height(), 32);
        // More than 30 covered pixels rules out an empty or nearly blank 32 × 32 icon.
        EXPECT_GT(::Test::coveredPixels(bitmap->image()), 30) << Resource::StyleBitmapList::resourceIds()[i];
    }
    Resource::TextFormatList formats;
    for (size_t i = 0; i < Resource::TextFormatList::Count; ++i) {
        Platform::TextFormat* format = formats[i].get();
        EXPECT_GT(format->fontSize(), 0);
        EXPECT_EQ(format->familyName(), Media::StyleConfig::defaultFamily());
        // Each format's line height must exceed its font size.
        EXPECT_GT(formats[i].getLineHeight(), format->fontSize());
    }
    // The small control font is derived as 0.8 of the control font rather than read on its own.
    EXPECT_FLOAT_EQ(formats[Resource::TextFormatList::ControlSmall].get()->fontSize(),
                    formats[Resource::TextFormatList::Control].get()->fontSize() * 0.8f);
    // The layout metrics the window framework reads.
    for (const char* key : {"WindowSeparatorSize", "FooterHeight", "ScrollBarSize", "SettingItemHeight",
                            "TitleHeaderHeight", "ListItemHeight"})
        EXPECT_FALSE(Media::StyleConfig::readText("Layout", key).empty()) << key;
    // Unknown resource numbers throw rather than return an empty bitmap.
    EXPECT_THROW(images.get().loadFromResource(999, window.target), System::Exception);
    EXPECT_THROW(Media::loadResourceBitmap(132, window.target), System::Exception);
}

TEST_F(WindowTargetTest, BrushRecipesReadTheirColours) {
    useStyle({{"Color.FooterProgress", L"102030"},
              {"Color.ObjectVideo", L"ff0000"},
              {"Color.ObjectAudio", L"ff0000,0000ff"},
              {"Color.Border", L"ffffff80"},
              {"Color.LevelMeterRed", L"ff0000,00ff00,0000ff"},
              {"Color.Text", L"zzz"}});
    QWidget widget;
    widget.resize(10, 10);
    Media::RenderTargetWindow window;
    window.createRenderTarget(&widget);
    auto rgba = [](const Platform::ColorF& c) { return std::vector<float>{c.r, c.g, c.b, c.a}; };
    auto& b = window.brushes;
    // Two entries built from the same value give equal colours; 0x20 / 255 is the green of 102030.
    EXPECT_EQ(rgba(b.get(11)->color()), rgba(b.get(12)->color()));
    EXPECT_NEAR(b.get(11)->color().g, 0x20 / 255.0f, 1e-6);
    // A single colour for a gradient entry gives both stops that colour.
    EXPECT_EQ(b.get(35)->kind(), Platform::Brush::Kind::LinearGradient);
    EXPECT_EQ(rgba(b.get(35)->stopColor(0)), rgba(b.get(35)->stopColor(1)));
    // Two colours in a value become the two stops in order.
    EXPECT_EQ(rgba(b.get(41)->stopColor(0)), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(rgba(b.get(41)->stopColor(1)), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(rgba(b.get(49)->stopColor(0)), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(rgba(b.get(49)->stopColor(1)), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_NEAR(b.get(6)->color().a, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(b.get(9)->color().a, 64 / 255.0f, 1e-6);
    EXPECT_EQ(rgba(b.get(78)->color()), (std::vector<float>{0, 1, 0, 1}));
    // A bad or missing value throws at every use; the entry stays empty.
    EXPECT_THROW(b.get(14), std::exception);
    EXPECT_THROW(b.get(14), std::exception);
    EXPECT_EQ(b[14].get(), nullptr);
    EXPECT_THROW(b.get(0), std::exception);
}

TEST_F(WindowTargetTest, TextFormatsReadSizeAndFamily) {
    useStyle({{"Font.DefaultFamily", L"DejaVu Sans"},
              {"Font.Control", L"12"},
              {"Font.EditControl", L"12,"},
              {"Font.LayerObject", L"20, Noto Sans CJK JP,ignored"},
              {"Font.Footer", L"x"}});
    Resource::TextFormatList formats;
    // "12" gives size 12 and takes the family from Font.DefaultFamily.
    EXPECT_FLOAT_EQ(formats[Resource::TextFormatList::Control].get()->fontSize(), 12);
    EXPECT_EQ(formats[Resource::TextFormatList::Control].getName(), L"DejaVu Sans");
    // 12 × 0.8 = 9.6, with the default family as well.
    EXPECT_FLOAT_EQ(formats[Resource::TextFormatList::ControlSmall].get()->fontSize(), 9.6f);
    EXPECT_EQ(formats[Resource::TextFormatList::ControlSmall].getName(), L"DejaVu Sans");
    // A trailing comma with nothing after it makes the entry throw at use.
    EXPECT_THROW(formats[Resource::TextFormatList::EditControl].get(), std::exception);
    // The family is the second field as written, leading space kept; a third field is ignored.
    EXPECT_EQ(formats[Resource::TextFormatList::LayerObject].getName(), L" Noto Sans CJK JP");
    EXPECT_THROW(formats[Resource::TextFormatList::Footer].get(), std::exception);
    // Log has no key in the table, so it throws too.
    EXPECT_THROW(formats[Resource::TextFormatList::Log].get(), std::exception); // missing key

    Resource::TextLayout layout(formats[Resource::TextFormatList::Control].get(),
                                L"abcdefghijklmnopqrstuvwxyz");
    float full = layout.getSize().width;
    // Twenty-six letters at size 12 must be wider than 3 pixels each.
    EXPECT_GT(full, 26 * 3);
    layout.setTrimming(40, nullptr);
    EXPECT_LE(layout.getSize().width, 40);
    // The trimmed text ends in an ellipsis, so trimming replaces the tail rather than cutting it
    // silently.
    EXPECT_EQ(layout.get()->displayedText().back(), L'…');
    layout.setTrimming(-5, nullptr);
    // A negative trimming width is clamped to a maximum width of 0.
    EXPECT_EQ(layout.get()->maxWidth(), 0);
}

} // namespace

namespace {

TEST_F(WindowTargetTest, ImageRowsBecomeBitmapsByAlphaMode) {
    // A 3 × 2 image whose four bytes per pixel are filled below.
    auto image = Media::ImageBuffer::create(28, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = image->row(y) + x * 4;
            p[0] = 100, p[1] = 50, p[2] = 25, p[3] = 128;
        }
    // Each mode is paired with the alpha the bitmap should hold at the checked pixel.
    for (auto [mode, alpha] : {std::pair{1, 128}, std::pair{2, 128}, std::pair{3, 255}}) {
        Platform::Bitmap* raw = nullptr;
        image->createRenderTargetBitmap(raw, nullptr, mode);
        Platform::Ref<Platform::Bitmap> bitmap(raw);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width(), 3);
        QRgb premultiplied = bitmap->image().pixel(2, 1);
        // Modes 1 and 2 keep alpha 128; mode 3 makes every pixel opaque.
        EXPECT_EQ(qAlpha(premultiplied), alpha) << mode;
        QColor straight = bitmap->image().pixelColor(2, 1);
        // Premultiplied rows hold 100 for a straight 199; the other modes read 100 as it is.
        EXPECT_NEAR(straight.red(), mode == 1 ? 199 : 100, 2) << mode;
    }
}

} // namespace

namespace {

// Checks that each vector icon leaves ink, stays inside its 32 × 32 box, and differs from every
// icon drawn before it.
TEST_F(WindowTargetTest, VectorIconsDrawInsideTheirBoxAndDiffer) {
    namespace I = Media::IconShapes;
    const std::pair<const char*, const Media::IconShape*> icons[] = {
        {"up", &I::up},
        {"down", &I::down},
        {"left", &I::left},
        {"right", &I::right},
        {"decrement", &I::decrement},
        {"increment", &I::increment},
        {"menu", &I::menu},
        {"cross", &I::cross},
        {"play", &I::play},
        {"pause", &I::pause},
        {"stop", &I::stop},
        {"previousFrame", &I::previousFrame},
        {"nextFrame", &I::nextFrame},
        {"previousSection", &I::previousSection},
        {"nextSection", &I::nextSection},
        {"rangeStart", &I::rangeStart},
        {"rangeEnd", &I::rangeEnd},
    };
    QWidget widget;
    widget.resize(48, 48);
    Media::RenderTargetWindow window;
    window.createRenderTarget(&widget);
    Platform::Ref<Platform::Brush> white(Platform::Brush::createSolid({1, 1, 1, 1}));
    std::vector<QImage> drawn;
    for (const auto& [name, icon] : icons) {
        // Each icon starts from a transparent buffer so only its own ink is measured.
        window.windowTarget->image().fill(Qt::transparent);
        {
            Media::RenderTarget::DrawScope scope(window, 8, 8, 40, 40, true);
            // The scope's origin (8, 8) plus a 32 × 32 icon gives the box (8, 8, 32, 32) tested
            // below.
            window.drawIcon(*icon, 0, 0, 32, 32, white.get());
        }
        const QImage& image = window.windowTarget->image();
        QRect box = ::Test::inkBox(image);
        EXPECT_GT(::Test::coveredPixels(image), 40) << name;
        EXPECT_TRUE(QRect(8, 8, 32, 32).contains(box)) << name;
        for (const QImage& other : drawn)
            EXPECT_NE(other, image) << name;
        // A deep copy, so the next fill of the buffer cannot change a stored picture.
        drawn.push_back(image.copy());
    }
}

} // namespace

namespace {

// Checks that a draw spoiled inside a scope makes the scope's end throw, unless another exception
// is already unwinding, and that the nesting count is back at zero either way.
TEST_F(WindowTargetTest, FailedEndOfDrawThrowsOrIsLoggedWhileUnwinding) {
    QWidget widget;
    widget.resize(16, 16);
    Media::RenderTargetWindow window;
    window.createRenderTarget(&widget);
    // A clip popped that was never pushed spoils the draw; its end reports it.
    EXPECT_THROW(
        {
            Media::RenderTarget::DrawScope scope(window, 0, 0, 16, 16, true);
            window.target->popAxisAlignedClip();
        },
        System::Exception);
    // The failed end still closes the scope, so no draw is left open.
    EXPECT_EQ(window.nestingCount, 0);
    // The same while another exception unwinds: that exception reaches the caller.
    EXPECT_THROW(
        {
            Media::RenderTarget::DrawScope scope(window, 0, 0, 16, 16, true);
            window.target->popAxisAlignedClip();
            throw std::runtime_error("paint failed");
        },
        std::runtime_error);
    // Here the scope's failed end does not replace the runtime_error, and the nesting count is
    // still reset.
    EXPECT_EQ(window.nestingCount, 0);
    // Drawing works again afterwards.
    EXPECT_NO_THROW({ Media::RenderTarget::DrawScope scope(window, 0, 0, 16, 16, true); });
}

} // namespace
