#pragma once
// The object setting window as a user meets it, on the timeline's program fixture: objects made by
// edit commands, the window's panels found by their effects, input sent to the main window.

#include "tests/ui/timeline/timeline_fixture.h"

#include "core/text.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "ui/setting/item_control_factory.h"
#include "window/window_control.h"

#include <QPoint>

#include <array>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Component {
class SettingComponent;
class EffectSettingPanel;
}

namespace SettingTest {

Component::SettingComponent& window();

// A figure object on layer from start to end (made by the create command, its end set in a section)
// with the named filters added after it by the effect command, in order.
std::shared_ptr<Edit::Object> figureWith(int layer, int start, int end, std::initializer_list<const wchar_t*> filters);
// The object becomes the focus object; the window shows it.
void focus(const std::shared_ptr<Edit::Object>& object);
// Waits until the preview shows a frame with something lit in it (up to a minute: the first frame
// waits for the GPU driver's first programs). False when none came.
bool waitForLitPreview();
// The effect names of the chain.
std::vector<std::wstring> chainNames(const Edit::Object& object);
// The steps of the current scene's undo history.
size_t undoSteps();
// A window point on the title of panel index's header row, dy below the panel's top (the window
// scrolled first when the header is out of sight).
QPoint panelPoint(size_t index, int dy = 8);
// A wheel turn of delta (120 a notch, positive away from the user) at a main window point.
void wheelOver(QPoint at, int delta);
// Chooses the item with that caption (under the submenus of path) of the panel's context menu.
void choosePanelMenu(size_t index, std::initializer_list<const wchar_t*> path, const wchar_t* caption);

// The item of that label and class in the effect (throws when none).
template <class T> T& itemOf(Effect::EffectBase& effect, const wchar_t* label) {
    for (Effect::EffectItem* item : effect.items)
        if (item->label == label)
            if (auto* typed = dynamic_cast<T*>(item))
                return *typed;
    throw std::runtime_error("no such item");
}

// The row of editor class E that edits item in the panel of effect; null when the panel shows none.
Effect::ItemControl rowControlOf(const std::shared_ptr<Effect::EffectBase>& effect, const Effect::EffectItem& item);
template <class E> E* rowOf(const std::shared_ptr<Effect::EffectBase>& effect, const Effect::EffectItem& item) {
    return dynamic_cast<E*>(rowControlOf(effect, item).get());
}
template <class E> E& editorOf(const std::shared_ptr<Effect::EffectBase>& effect, const Effect::EffectItem& item) {
    E* row = rowOf<E>(effect, item);
    if (!row)
        throw std::runtime_error("no editor row for " + System::toUtf8(item.label));
    return *row;
}

// Scrolls the window so that the whole row shows.
void reveal(const Window::WindowControl& row);
// The main window made wide enough for a colour row (the setting window takes a fifth of it).
void widenMainWindow();

// The interface in the language of "%Language%/<name>.kvl2" (empty: no language), applied as a choice
// in the language dialog is, with the window's refresh pumped.
void useLanguage(const std::wstring& name);
// Puts the interface back to no language when it ends.
struct NoLanguageAtEnd {
    NoLanguageAtEnd() = default;
    NoLanguageAtEnd(const NoLanguageAtEnd&) = delete;
    NoLanguageAtEnd& operator=(const NoLanguageAtEnd&) = delete;
    ~NoLanguageAtEnd() { useLanguage(L""); }
};

// While it lives every item kind gets a plain row (the editors of the kinds are their own
// families'); the earlier makers come back afterwards.
class PlainRows {
public:
    PlainRows();
    ~PlainRows();
    PlainRows(const PlainRows&) = delete;
    PlainRows& operator=(const PlainRows&) = delete;

private:
    std::vector<Component::ItemControlMaker> saved_;
};

} // namespace SettingTest
