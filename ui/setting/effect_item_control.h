#pragma once
// The editor rows of the object setting window. Every parameter item an effect panel shows is one row
// made by the item itself (Effect::EffectItem::createControl, through the factory of
// item_control_factory.h). The base holds what all rows share: the row geometry of the style's
// "Layout" section, the click and hover actions, and the write-back of a changed value: one edit
// section, one undo step, the effect told, and the same item of every selected object with the same
// effect written too.
//
// Rows live as long as their panel's build (every rebuild makes them again); the item and the effect
// outlive them. UI thread only.

#include "window/control/text_control.h"
#include "window/window_control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Edit {
class Object;
class UpdateSection;
}
namespace Effect {
class EffectBase;
class EffectItem;
class EffectItemNumber;
}
namespace Control {
class EditFocusGroup;
}

namespace Component {

class SettingComponent;
class EffectSettingPanel;
struct EffectItemEditContext;

// Style values of section "Layout" (the core's error when missing or not an integer).
int settingItemHeight();
int settingItemHeaderWidth();
int settingItemMarginWidth();
int settingHeaderHeight();
// The height of an editor row's controls: "SettingItemHeight", raised to one line of the control
// fonts with the edit field's 4 pixels inside each edge (the text buttons keep 3), so that a font
// laid out taller than the style planned for shows its text whole.
int editorItemHeight();
// An editor row: editorItemHeight() + 2, also the row step of the window's scrolling.
int editorRowHeight();

// How a write-back goes; the defaults are one change of one action.
struct WriteOptions {
    bool notify = true;       // the effect gets the item-changed event
    bool propagate = true;    // the same item of the selected objects with the same effect
    bool recordPeers = true;  // each peer effect written is recorded for undo
    bool recordEffect = true; // the row's effect is recorded for undo (false inside a gesture)
    bool openStep = true;     // the section opens its undo step (false inside a gesture)
};

class EffectItemBaseControl : public Window::WindowControlRenderTarget {
public:
    // A row of height rowHeight (0: editorRowHeight()) in the context's container for the
    // context's effect. labelWidth and marginWidth are read now.
    EffectItemBaseControl(EffectItemEditContext& context, int rowHeight = 0);
    ~EffectItemBaseControl() override;

    virtual Effect::EffectItem* getItem();
    // Throws "not implement." (place "Component::EffectItemBaseControl::updateFile").
    virtual void updateFile(const std::wstring& path);
    virtual void updateFrame();
    virtual void updateValue();
    // Customisations effects ask for (Effect::SettingControlAccess); the editors that support them
    // override, the rest ignore them.
    using Converter = std::function<double(double value, bool flag)>;
    virtual void setValueConverter(Converter toDisplay, Converter toValue, double step);
    virtual void setSecondButton(const std::wstring& text, std::function<void()> onClick);

    void procLeftDown(int x, int y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procHover() override;
    void procPaint() override;
    void procMove() override;
    void updateRect() override;

    // hoverAction sends the effect the event of kind 100.
    void setNotifyEffect();

    // ---- Write-back. Every write runs in the caller's open section.
    // Whether a peer item can take the value (its class), and the write of it.
    using ItemAccepts = std::function<bool(const Effect::EffectItem& target)>;
    using ItemWrite = std::function<void(Effect::EffectItem& target)>;
    // One change: refresh flags (object changed, time window) and target object set on section,
    // undo step opened once per section, the effect recorded, write(item), the effect told, then the
    // same write on every peer item that matches (position, type code, label, accepts).
    void writeBack(Edit::UpdateSection& section, const ItemAccepts& accepts, const ItemWrite& write,
                   const WriteOptions& options);
    void writeBack(Edit::UpdateSection& section, const ItemAccepts& accepts, const ItemWrite& write) {
        writeBack(section, accepts, write, WriteOptions{});
    }
    // The typed form: T is the item class the setter writes.
    template <class T, class F>
    void writeItems(Edit::UpdateSection& section, F&& write, const WriteOptions& options = WriteOptions{}) {
        writeBack(
            section, [](const Effect::EffectItem& target) { return dynamic_cast<const T*>(&target) != nullptr; },
            [&write](Effect::EffectItem& target) { write(static_cast<T&>(target)); }, options);
    }

    // The setters of the editors; section is the caller's open section.
    void setCheckValue(Edit::UpdateSection& section, uint8_t value);
    void setCheckButtonValue(Edit::UpdateSection& section, uint8_t value);
    void setSelectValue(Edit::UpdateSection& section, int key);
    void setSelectButtonValue(Edit::UpdateSection& section, int key);
    void setFontValue(Edit::UpdateSection& section, int index);
    void setMaskValue(Edit::UpdateSection& section, int key);
    void setComboFileValue(Edit::UpdateSection& section, int key);
    void setColorValue(Edit::UpdateSection& section, uint8_t r, uint8_t g, uint8_t b);

    // The list rule: key when list has it, else the smallest key of list (key itself when empty).
    template <class Map>
    static int listKey(const Map& list, int key) {
        if (list.empty() || list.count(key))
            return key;
        return list.begin()->first;
    }

    // The matching items of the selected objects with the same effect (not the focus object):
    // (object, effect, item) of each peer whose effect has the item's position with the same type
    // code and label. Empty without a selection or when the item is not in the effect.
    struct Peer {
        std::shared_ptr<Edit::Object> object;
        std::shared_ptr<Effect::EffectBase> effect;
        Effect::EffectItem* item = nullptr;
    };
    std::vector<Peer> peerItems() const;
    // The focus object's item, then every peer that is a number item.
    void applyToNumberItems(
        const std::function<void(const std::shared_ptr<Edit::Object>&, Effect::EffectItemNumber*)>& callback);

    // An edit gesture (a slider drag, a text being typed): the undo step opens at its start with the
    // effect (and, withPeers, every same-effect peer) recorded, and is committed at its end. While
    // open, the undo service's step-open flag is set.
    void beginEditGesture(bool withPeers);
    void endEditGesture();
    bool gestureOpen() const { return gestureOpen_; }

    // The effect whose item the row edits (the panel owns the shared pointer) and its item.
    const std::shared_ptr<Effect::EffectBase>& effectPointer() const { return *effect; }
    Effect::EffectItem* baseItem() const { return item_; }

    std::shared_ptr<Effect::EffectBase>* effect;
    EffectSettingPanel* panel;
    SettingComponent* settingWindow;
    int labelWidth;
    int marginWidth;
    Window::ControlContainer children;
    Control::LayoutControl valueArea;
    // The editor's controls placed against valueArea's box (clipped by the row).
    Window::ControlContainer valueChildren;
    float spanFrom = 0.0f;
    float spanTo = 1.0f;
    std::function<void()> clickAction;
    std::function<void()> hoverAction;

protected:
    // Set by EffectItemControl; the base's own rows (group labels) have none.
    Effect::EffectItem* item_ = nullptr;

private:
    bool gestureOpen_ = false;
};

// The rows of an item class T.
template <class T>
class EffectItemControl : public EffectItemBaseControl {
public:
    EffectItemControl(EffectItemEditContext& context, T& item, int rowHeight = 0)
        : EffectItemBaseControl(context, rowHeight), item(&item) {
        item_ = &item;
    }
    Effect::EffectItem* getItem() override { return item; }

    T* item;
};

// The list editors: the list control and one entry choice by key.
template <class T>
class EffectItemSelectBase {
public:
    virtual ~EffectItemSelectBase() = default;
    virtual void selectEntry(int key) = 0;

    Window::WindowControl* listControl = nullptr;
    T* selectItem = nullptr;
};

} // namespace Component
