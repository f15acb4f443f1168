#pragma once
// The colour window as a user meets it: the program started by its entry function, objects made by
// edit commands, the window bound through the colour editor's icon, input sent to the main window.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"

#include "core/color.h"
#include "core/text.h"
#include "edit/object.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "platform/window/frame_window.h"
#include "ui/panels/color_setting_component.h"
#include "ui/setting/effect_item_color_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/window_service.h"

#include <QMainWindow>
#include <QTest>

#include <ostream>
#include <stdexcept>

namespace ColorTest {

using namespace TimelineTest;

inline Component::EffectColorSettingComponent& colorWindow() {
    auto* window = Component::EffectColorSettingComponent::current();
    if (!window)
        throw std::runtime_error("no colour window");
    return *window;
}

// The first effect of object with that name.
inline std::shared_ptr<Effect::EffectBase> effectNamed(const Edit::Object& object, const wchar_t* name) {
    for (const auto& effect : object.effects)
        if (std::wstring(effect->name) == name)
            return effect;
    throw std::runtime_error("no such effect");
}

inline Effect::EffectItemColor& colourItem(Effect::EffectBase& effect, const wchar_t* label) {
    for (Effect::EffectItem* item : effect.items)
        if (item->label == label)
            if (auto* colour = dynamic_cast<Effect::EffectItemColor*>(item))
                return *colour;
    throw std::runtime_error("no such colour item");
}

// The setting window's editor row of item.
inline Component::EffectItemColorControl& colourRow(const std::shared_ptr<Effect::EffectBase>& effect,
                                                    const Effect::EffectItem& item) {
    auto& w = SettingTest::window();
    const int index = w.panelIndexOf(effect.get());
    if (index >= 0)
        if (auto control = Component::EffectSettingPanel::findItemControl(*w.panels[static_cast<size_t>(index)], item))
            if (auto* row = dynamic_cast<Component::EffectItemColorControl*>(control.get()))
                return *row;
    throw std::runtime_error("no colour row");
}

// Scrolls the setting window so that the whole row shows.
inline void reveal(const Window::WindowControl& row) {
    auto& w = SettingTest::window();
    const auto& area = w.panelArea.fullRect;
    if (row.fullRect.y >= area.y && row.fullRect.y + row.fullRect.h <= area.y + area.h)
        return;
    w.setScroll(w.scrollPosition() + row.fullRect.y - area.y - 2);
    pump();
}

// A main window big enough for the setting window's colour rows and a wheel of some size.
inline void widenMainWindow() {
    QMainWindow* frame = Platform::frameWidget(Window::WindowService::current()->mainWindow);
    ASSERT_NE(frame, nullptr);
    frame->resize(2000, 1100);
    pump();
}

// A click on the icon at the right end of the row's label: the colour window takes the row's item.
inline void clickColourIcon(Component::EffectItemColorControl& row) {
    reveal(row);
    const auto& area = row.labelButton.iconControl.area;
    ASSERT_GT(area.w, 0);
    SettingTest::clickAt(QPoint(area.x + area.w / 2, area.y + area.h / 2));
}

// Where the colour tests start: a figure with a chroma key on layer 0, focused, and with a peer a
// second one on layer 1 selected beside it; the key colour (type 14, unset) is the item to edit.
struct KeyScene {
    std::shared_ptr<Edit::Object> focus, peer;
    std::shared_ptr<Effect::EffectBase> keyEffect;
    Effect::EffectItemColor* key = nullptr;
    Effect::EffectItemColor* peerKey = nullptr;
    Component::EffectItemColorControl& row() const { return colourRow(keyEffect, *key); }
};
inline KeyScene keyScene(bool withPeer) {
    KeyScene scene;
    scene.focus = SettingTest::figureWith(0, 0, 99, {L"クロマキー"});
    if (withPeer)
        scene.peer = SettingTest::figureWith(1, 0, 99, {L"クロマキー"});
    SettingTest::focus(scene.focus);
    if (withPeer) {
        edit().selectObject(scene.peer, false);
        pump();
        scene.peerKey = &colourItem(*effectNamed(*scene.peer, L"クロマキー"), L"基準色");
    }
    scene.keyEffect = effectNamed(*scene.focus, L"クロマキー");
    scene.key = &colourItem(*scene.keyEffect, L"基準色");
    return scene;
}

struct Rgb {
    int r, g, b;
    bool unset;
    bool operator==(const Rgb&) const = default;
};
inline Rgb rgbOf(const Effect::EffectItemColor& item) { return {item.red, item.green, item.blue, item.unset != 0}; }
inline Rgb rgbOf(float h, float s, float v) {
    const auto c = System::Color::hsvToRgb(h, s, v);
    const auto bytes = System::Color::toRGB8(c.r, c.g, c.b);
    return {bytes.r, bytes.g, bytes.b, false};
}
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << (c.unset ? "unset " : "") << c.r << ',' << c.g << ',' << c.b;
}

// A press at from, moves through the points, and the release at the last one.
inline void dragThrough(QPoint from, std::initializer_list<QPoint> through) {
    QWidget* surface = mainSurface();
    advanceClickClock();
    QTest::mouseMove(surface, from);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
    // Held a moment: a short move then starts the drag too.
    advanceClickClock();
    QPoint last = from;
    for (QPoint at : through) {
        moveHolding(at, Qt::LeftButton, Qt::NoModifier);
        pump();
        last = at;
    }
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, last);
    pump();
}

} // namespace ColorTest
