// The texts of the object setting window show whole: a row's label, a list box and the field a click
// on a value opens keep every line of their ink that the same text drawn alone has, at the style's
// sizes and with the program scaling them by 1.5. The italic switch of a text object shows an "I"
// with its bars, not a bare stroke.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"
#include "tests/support/ui_thread.h"

#include "core/setting_service.h"
#include "core/ui_metrics.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "media/resource_service.h"
#include "media/style_config.h"
#include "media/text_resources.h"
#include "platform/text/text_layout.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_item_select_controls.h"
#include "ui/setting/effect_item_text_controls.h"
#include "ui/setting/setting_component.h"
#include "window/window_service.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

QColor fitStyleColor(const char* key) {
    const auto colors = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
    const auto& c = colors.at(0);
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

QImage windowPicture() { return Window::WindowService::current()->windowTarget->image(); }

// The rows of box (in image coordinates) holding a pixel at least threshold bright.
std::set<int> inkRows(const QImage& image, QRect box, int threshold) {
    std::set<int> rows;
    box &= image.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(image.pixel(x, y)) >= threshold) {
                rows.insert(y);
                break;
            }
    return rows;
}

// A text drawn alone as the controls draw it: its ink rows in the same colours.
size_t referenceInkRows(const Platform::TextFormat& format, const std::wstring& text, QColor body, QColor ink,
                        int threshold) {
    const Platform::Ref<Platform::TextLayout> layout(Platform::TextLayout::create(format, text, 10000, 10000));
    const auto metrics = layout->metrics();
    QImage image(static_cast<int>(std::ceil(metrics.width)) + 8, static_cast<int>(std::ceil(metrics.height)) + 8,
                 QImage::Format_RGBA8888_Premultiplied);
    image.fill(body);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        layout->draw(painter, QPointF(4, 4), QBrush(ink));
    }
    return inkRows(image, image.rect(), threshold).size();
}

// One text on show: the control, what it shows, its format, the colour of its text, the margin the
// control keeps inside its edges (the text buttons 3 pixels, the edit field 4) and the columns at its
// right end that hold something other than the text.
struct Shown {
    const char* what;
    const Window::WindowControl* control;
    std::wstring text;
    Platform::TextFormat* format;
    const char* colour;
    int margin;
    int rightSkip;
};

void expectWhole(const Shown& shown) {
    SCOPED_TRACE(shown.what);
    const Window::Rect& r = shown.control->fullRect;
    ASSERT_GT(shown.control->visibleRect.h, 0) << "not on show";
    ASSERT_EQ(shown.control->visibleRect.h, r.h) << "not all on show";
    // The line box fits between the control's margins.
    const int line = static_cast<int>(std::ceil(QFontMetricsF(shown.format->font()).height()));
    EXPECT_GE(r.h, line + 2 * shown.margin) << "line " << line;
    // The window shows as many rows of ink as the text drawn alone, inside the control's border.
    const QImage picture = windowPicture();
    const QColor body = picture.pixel(r.x + 2, r.y + 2);
    const QColor ink = fitStyleColor(shown.colour);
    const int threshold = (qGray(body.rgb()) + qGray(ink.rgb())) / 2;
    const QRect inside(r.x + 2, r.y + 2, r.w - 4 - shown.rightSkip, r.h - 4);
    const std::set<int> rows = inkRows(picture, inside, threshold);
    const size_t expected = referenceInkRows(*shown.format, shown.text, body, ink, threshold);
    EXPECT_GT(expected, 4u);
    EXPECT_EQ(rows.size(), expected);
    // Its lowest ink row lies inside the control, above the bottom border.
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(*rows.rbegin(), r.y + r.h - 2);
}

template <class T> T& itemIn(const Edit::Object& object, const wchar_t* label) {
    for (const auto& effect : object.effects)
        for (Effect::EffectItem* item : effect->items)
            if (item->label == label)
                if (auto* typed = dynamic_cast<T*>(item))
                    return *typed;
    throw std::runtime_error("no such item");
}

template <class E> E& rowIn(const Edit::Object& object, const Effect::EffectItem& item) {
    for (const auto& effect : object.effects)
        if (E* row = rowOf<E>(effect, item))
            return *row;
    throw std::runtime_error("no row");
}

void checkTexts(float scale) {
    widenMainWindow();
    auto& formats = Resource::ResourceService::Get().textFormats;
    Platform::TextFormat* control = formats[Resource::TextFormatList::Control].get();
    Platform::TextFormat* editFormat = formats[Resource::TextFormatList::EditControl].get();
    ASSERT_FLOAT_EQ(control->fontSize(), 12 * scale) << "the style's size, scaled";

    auto figure = figureWith(0, 0, 99, {});
    focus(figure);
    auto& zoom = itemIn<Effect::EffectItemNumber>(*figure, L"拡大率");
    auto& zoomRow = rowIn<Component::EffectItemNumberControl>(*figure, zoom);
    auto& blend = itemIn<Effect::EffectItemSelect>(*figure, L"合成モード");
    auto& blendRow = rowIn<Component::EffectItemSelectControl>(*figure, blend);
    reveal(zoomRow);
    expectWhole({"label button", &zoomRow.labelButton, zoomRow.labelButton.text, control, "Text", 3, 0});
    reveal(blendRow);
    expectWhole({"list box", &blendRow.listButton, blendRow.listButton.text, control, "Text", 3,
                 blendRow.listButton.fullRect.h});

    // The field a click on the value opens, the caret at the end and its column left out.
    reveal(zoomRow);
    auto& slider = zoomRow.startSlider;
    click(slider.sliderButton);
    ASSERT_TRUE(slider.edit.visible);
    QTest::keyClick(mainSurface(), Qt::Key_End);
    pump();
    float caretX = 0, caretY = 0;
    slider.edit.textLayout->hitTestTextPosition(static_cast<uint32_t>(slider.edit.caret), false, &caretX, &caretY);
    const int caretLeft = slider.edit.fullRect.x + static_cast<int>(caretX) - slider.edit.scrollX + 4;
    const int caretSkip = slider.edit.fullRect.x + slider.edit.fullRect.w - caretLeft;
    expectWhole({"value field", &slider.edit, slider.edit.text, editFormat, "Text", 4, caretSkip});
    QTest::keyClick(mainSurface(), Qt::Key_Escape);
    pump();

    // The italic switch of a text object: its "I" is wider at the top or the bottom than in the
    // middle (a bare stroke is equally wide on every row).
    auto text = Edit::EditCommand::createObject(edit(), L"テキスト", 1, 0);
    ASSERT_TRUE(text);
    focus(text);
    auto& italic = itemIn<Effect::EffectItemCheckButton>(*text, L"I");
    auto& italicRow = rowIn<Component::EffectItemCheckButtonControl>(*text, italic);
    reveal(italicRow);
    const Window::Rect& r = italicRow.button.fullRect;
    ASSERT_EQ(italicRow.button.visibleRect.h, r.h);
    const QImage picture = windowPicture();
    const QColor body = picture.pixel(r.x + 2, r.y + 2);
    const int threshold = (qGray(body.rgb()) + qGray(fitStyleColor("TextDisable").rgb())) / 2;
    std::vector<int> widths;
    for (int y = r.y + 2; y < r.y + r.h - 2; ++y) {
        int left = -1, right = -1;
        for (int x = r.x + 2; x < r.x + r.w - 2; ++x)
            if (qGray(picture.pixel(x, y)) >= threshold) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left >= 0)
            widths.push_back(right - left + 1);
    }
    ASSERT_GE(widths.size(), 5u) << "no letter on the switch";
    const int ends = std::max(widths.front(), widths.back());
    const int middle = widths[widths.size() / 2];
    EXPECT_GE(ends, 2 * middle) << "top " << widths.front() << " middle " << middle << " bottom " << widths.back();
}

TEST(SettingTextFit, TextsShowWholeAtTheStylesSizes) {
    runInProgram([] { checkTexts(1.0f); });
}

TEST(SettingTextFit, TextsShowWholeWhenTheProgramScalesByOneAndAHalf) {
    // A 144-dpi desktop with the program's own scaling on.
    auto& source = Setting::systemValueSource();
    const auto saved = source;
    source = [saved] {
        Platform::SystemValues values = saved ? saved() : Platform::SystemValues{};
        values.systemDpi = 144;
        return values;
    };
    settingsAtStart() = "[Direct3D]\nHighDpiMode=1\n";
    runInProgram([] { checkTexts(1.5f); });
    settingsAtStart().clear();
    source = saved;
}

} // namespace
