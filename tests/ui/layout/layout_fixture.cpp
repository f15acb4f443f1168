/*
 * Drives the running program for dock-layout tests. Each run goes through the entry function with
 * a fake mouse tick source and a ::Test::BoxAnswerer alive, either after the settings file is
 * deleted or on whatever the previous run saved. client and dockedRects read the window service's
 * registry of clients. fiveEffectObject makes a focused figure carrying four filters. widestValues
 * then sets every number item of setting panel 0 to a move from its minimum to its maximum, and
 * checkValueFields scrolls each number row into view and passes its visible sliders to
 * expectValueWhole.
 */
#include "tests/ui/layout/layout_fixture.h"

#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "media/text_resources.h"
#include "platform/text/text_layout.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/window_service.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace LayoutTest {

namespace {

// The tick source's value. It is shared by every run and only grows, so a later run never sees an
// earlier time than a previous one.
uint64_t clickClock = 1000000;

void runWithSettings(const std::function<void()>& body) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    auto savedTick = Window::WindowMouseService::tickCount;
    // Each query advances the clock before returning it: from 1000000 the first query returns
    // 1010000 and the next 1020000, so any two queries are 10000 apart.
    Window::WindowMouseService::tickCount = [] { return clickClock += 10000; };
    TimelineTest::runEntry(body);
    // The previous tick source is put back once runEntry returns, so later code sees the service's
    // own clock again.
    Window::WindowMouseService::tickCount = savedTick;
}

// The unit value text of steps in the item's own decimals.
std::string unitText(const Effect::EffectItemNumber& item, int32_t steps) {
    // The number of decimals is log10 of scale, rounded: scale 100 gives 2 and scale 10 gives 1,
    // while a scale of 1 or less gives 0.
    const int decimals =
        item.scale > 1 ? static_cast<int>(std::lround(std::log10(static_cast<double>(item.scale)))) : 0;
    // steps counts units of 1/scale: -1000 at scale 10 becomes -100.0 and prints as "-100.0".
    return QString::number(steps / static_cast<double>(item.scale), 'f', decimals).toStdString();
}

} // namespace

void runFirstStart(const std::function<void()>& body) {
    // Without the settings file the program takes its first-start path; remove does nothing when
    // the file is already absent.
    std::filesystem::remove(::Test::appDataDir() / "korvel2.ini");
    runWithSettings(body);
}

void runAgain(const std::function<void()>& body) {
    runWithSettings(body);
}

Window::WindowClient& client(const std::wstring& title) {
    auto* windows = Window::WindowService::current();
    // The iterator is only formed when the service exists, and the default-constructed one is
    // never compared, because the condition below tests windows first.
    auto it = windows ? windows->clientsByTitle.find(title) : decltype(windows->clientsByTitle.end()){};
    // A title that is registered but has no client counts as missing too.
    if (!windows || it == windows->clientsByTitle.end() || !it->second.client)
        throw std::runtime_error("no window client " + QString::fromStdWString(title).toStdString());
    return *it->second.client;
}

std::map<std::wstring, QRect> dockedRects() {
    std::map<std::wstring, QRect> rects;
    // Hidden clients are left out. When two visible clients share a title, the later one
    // overwrites the earlier in the map.
    for (Window::WindowClient* c : Window::WindowService::current()->dockedClients)
        if (!c->isHidden())
            rects[c->title] = QRect(c->rect.x, c->rect.y, c->rect.w, c->rect.h);
    return rects;
}

std::shared_ptr<Edit::Object> fiveEffectObject() {
    auto& edit = TimelineTest::edit();
    auto object = Edit::EditCommand::createObject(edit, L"図形", 0, 0);
    // A null object ends the test here with an exception instead of a null dereference further on.
    if (!object)
        throw std::runtime_error("no object made");
    {
        // The end frame is changed inside the section's scope, with the section's flags naming
        // this object and asking for a layer refresh and an object event.
        Edit::UpdateSection section(edit);
        section.layerRefresh = true;
        section.objectEvent = true;
        section.targetObject = object;
        object->end = 99;
    }
    // Applied in this order after the figure's own effect, which gives the five effects the header
    // names.
    for (const wchar_t* name : {L"ぼかし", L"グロー", L"色調補正", L"縁取り"})
        Edit::EditCommand::setEffect(edit, object, name, nullptr, false);
    // Focusing the object and pumping gives the setting window the chance to build panel 0 for it,
    // which widestValues and checkValueFields read.
    edit.setFocusObject(object);
    TimelineTest::pump();
    return object;
}

void widestValues(const std::shared_ptr<Edit::Object>& object) {
    // at(0) throws std::out_of_range when no panel has been built yet.
    auto& panel = *Component::SettingComponent::current()->panels.at(0);
    {
        Edit::UpdateSection section(TimelineTest::edit());
        section.objectEvent = true;
        section.targetObject = object;
        // Both the panel's effect and its paired effect are walked, and a null one contributes no
        // items. Each number item with a positive scale is rewritten from the text
        // start,end,mode,0. For example, min -1000 and max 1000 at scale 10 give
        // "-100.0,100.0,<mode>,0".
        for (Effect::EffectBase* effect : {panel.effect.get(), panel.pairedEffect.get()})
            for (Effect::EffectItem* item : effect ? effect->items : std::vector<Effect::EffectItem*>{})
                if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item); number && number->scale > 0)
                    number->fromString(unitText(*number, number->minValue) + "," +
                                       unitText(*number, number->maxValue) + ",直線移動,0");
    }
    // Moving items show two fields: the rows are made again.
    Component::SettingComponent::current()->refreshSettings();
    // The pump lets the rebuilt rows lay out before checkValueFields reads their rectangles.
    TimelineTest::pump();
}

QImage windowImage() {
    return Window::WindowService::current()->windowTarget->image();
}

void expectValueWhole(const Control::SliderInputControl& slider, const QImage& image, QPoint origin,
                      const std::string& name) {
    const auto& field = slider.sliderButton.fullRect;
    // When the value is zero and a zeroText exists, that text is what the field shows, so that
    // text is the one measured.
    const std::wstring& text = slider.value == 0 && !slider.zeroText.empty() ? slider.zeroText : slider.text;
    const QFontMetrics metrics(slider.textFormat->get()->font());
    const QString shown = QString::fromStdWString(text);
    const int width = metrics.horizontalAdvance(shown);
    const int height = metrics.height();
    const std::string where = name + " \"" + shown.toStdString() + "\"";
    // Centred as the field draws it: the box starts where the field's paint starts the text.
    const int tx = (field.w - width) / 2, ty = (field.h - height) / 2;
    EXPECT_GE(tx, 0) << where << ": " << width << " px of text in a field " << field.w << " px wide";
    EXPECT_LE(tx + width, field.w) << where;
    EXPECT_GE(ty, 0) << where << ": " << height << " px of text in a field " << field.h << " px high";
    EXPECT_LE(ty + height, field.h) << where;
    // Where the last glyph is drawn, something differs from the field's background, its most common
    // colour.
    const QPoint base = origin + QPoint(field.x, field.y);
    std::map<QRgb, int> counts;
    for (int y = 0; y < field.h; ++y)
        for (int x = 0; x < field.w; ++x)
            ++counts[image.pixel(base + QPoint(x, y))];
    // On a tie the first colour in QRgb order stays, because only a strictly larger count replaces
    // it.
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            most = count;
            background = colour;
        }
    // The last glyph starts at the advance of everything before it; for "12.5" that is the advance
    // of "12.". An empty text leaves no columns to scan, so it reports nothing drawn.
    const int lastStart = metrics.horizontalAdvance(shown.left(shown.size() - 1));
    bool inked = false;
    // Both ranges are clipped to the field, so text that overflows never reads outside it. The
    // scan stops at the first pixel that differs.
    for (int y = std::max(ty, 0); y < std::min(ty + height, field.h) && !inked; ++y)
        for (int x = std::max(tx + lastStart, 0); x < std::min(tx + width, field.w) && !inked; ++x)
            inked = image.pixel(base + QPoint(x, y)) != background;
    EXPECT_TRUE(inked) << where << ": nothing drawn where its last glyph belongs";
}

int checkValueFields(const std::function<QImage()>& picture, QPoint origin) {
    auto& setting = *Component::SettingComponent::current();
    auto& panel = *setting.panels.at(0);
    int checked = 0;
    for (const auto& row : panel.itemControls) {
        // Only number rows carry sliders, so every other kind of row is skipped.
        auto* number = dynamic_cast<Component::EffectItemNumberControl*>(row.get());
        if (!number)
            continue;
        // The row scrolled into the window.
        const auto& area = setting.panelArea.fullRect;
        // A row that reaches past either edge of the panel area is scrolled by its offset so that
        // its top lands 2 px below the area's top. A fully visible row leaves the scroll as it is.
        if (row->fullRect.y < area.y || row->fullRect.y + row->fullRect.h > area.y + area.h) {
            setting.setScroll(setting.scrollPosition() + row->fullRect.y - area.y - 2);
            TimelineTest::pump();
        }
        // The picture is taken after any scroll, once per row, and both sliders of that row share
        // it.
        const QImage image = picture();
        for (Control::SliderInputControl* slider : {&number->startSlider, &number->endSlider}) {
            // A slider that is not visible is neither checked nor counted.
            if (!slider->visible)
                continue;
            ++checked;
            expectValueWhole(
                *slider, image, origin,
                QString::fromStdWString(row->getItem() ? row->getItem()->label : L"").toStdString());
        }
    }
    // Returns 0 when the panel shows no visible number field.
    return checked;
}

} // namespace LayoutTest
