#pragma once
// One block of the object setting window: an effect of the focused object, or its input together
// with its output (a pair panel). Top to bottom: a 2-pixel separator, the header row, the editor rows
// the items make, group label rows folding parts of them. The panel also reorders filters by drag,
// offers the effect commands in its menu (add, remove, cut, copy, paste, switch, initialise, save
// defaults and aliases), takes a few keys while pressed and files dropped on it.
//
// The effect framework names the panel Component::EffectSettingPanel (customizeSettingControls, the
// item factory); Component::EffectSetting is the same class. UI thread only.

#include "effect/effect_item.h"
#include "window/control/text_control.h"
#include "window/window_control.h"

#include <memory>
#include <vector>

namespace Effect {
class EffectBase;
}
namespace Control {
class EditFocusGroup;
}

namespace Component {

class SettingComponent;
class EffectSettingPanel;
class EffectItemBaseControl;
class EffectSettingHeader;

// What an item's createControl gets besides the panel: where the row goes and which effect owns it.
struct EffectItemEditContext {
    EffectSettingPanel& panel;
    Window::ControlContainer& container;
    // The panel's shared pointer to the effect that owns the item (the output effect for the
    // output's rows of a pair panel).
    std::shared_ptr<Effect::EffectBase>* effect;
    SettingComponent* window;
    // The Tab group of this build's number fields, made when first asked.
    std::shared_ptr<std::vector<Control::EditFocusGroup*>> focusGroup();

    std::shared_ptr<std::vector<Control::EditFocusGroup*>> group;
};

// An empty base the panel is known by in selections.
class EffectSettingSelect {};

class EffectSettingPanel : public EffectSettingSelect, public Window::WindowControlRenderTarget {
public:
    enum class FoldIcon { None, Folded, Unfolded };

    // A single-effect panel and a pair panel.
    EffectSettingPanel(Window::ControlContainer& container, SettingComponent& window,
                       std::shared_ptr<Effect::EffectBase> effect);
    EffectSettingPanel(Window::ControlContainer& container, SettingComponent& window,
                       std::shared_ptr<Effect::EffectBase> input, std::shared_ptr<Effect::EffectBase> output);
    ~EffectSettingPanel() override;

    void rebuildItems();
    // The row whose getItem is item, or none.
    static Effect::ItemControl findItemControl(EffectSettingPanel& panel, const Effect::EffectItem& item);
    // The first row whose item is a file item (type codes 6, 13, 15, 20), or none.
    static Effect::ItemControl findFileItemControl(EffectSettingPanel& panel);

    void cutEffect();
    void cutAfterEffect();
    void copyEffect();
    void copyAfterEffect();
    void setDefaultSetting();
    // The copy buffer into the focused object: after anchor (for a pair panel's input, at the top of
    // the filters), or at the end of the chain without one.
    static void pasteEffect(const std::shared_ptr<Effect::EffectBase>& anchor);
    // The background of a header or row of effect (inside the caller's paint scope).
    static void paintEffectBackground(Window::WindowControlRenderTarget& control, const Effect::EffectBase* effect);
    static void clearSelection();
    static void toggleFoldAll();

    void procMouseDrag(int x, int y) override;
    bool procDragKey(int vk) override;
    void procLeftDown(int x, int y) override;
    void procCaptureLost() override;
    void procContextMenu(int x, int y) override;
    bool procDragOver(int x, int y, Window::DropTarget::DropData& data) override;
    bool procDrop(int x, int y, Window::DropTarget::DropData& data) override;
    void procPaint() override;
    void procMove() override;

    bool isPair() const { return pairedEffect != nullptr; }
    // The panel's index in its window, -1 when not listed.
    int panelIndex() const;
    // Separator and header row: "SettingItemHeight" + 4.
    int headerHeight() const;
    // The enable check and lock toggle of the header follow the effect's flags (value refresh).
    void updateHeaderState();

    // The highlighted panel's effect, null when none.
    static Effect::EffectBase* selectedEffect;

    SettingComponent* window;
    bool selected = false;
    bool reorderUndoOpen = false;
    std::shared_ptr<Effect::EffectBase> effect;
    std::shared_ptr<Effect::EffectBase> pairedEffect;
    Window::ControlContainer children;
    // The header row (separator and header), SettingItemHeight + 4 tall.
    Control::LayoutControl headerRow;
    Control::RectControl separator;
    // The panel header of the header row.
    std::unique_ptr<EffectSettingHeader> header;
    FoldIcon foldIcon = FoldIcon::None;
    std::vector<std::shared_ptr<EffectItemBaseControl>> itemControls;
    bool inFoldedGroup = false;

private:
    void construct();
    void appendRows(std::shared_ptr<Effect::EffectBase>& owner, EffectItemEditContext& context);
    void appendGroupLabel(std::shared_ptr<Effect::EffectBase>& owner, Effect::EffectItem* item,
                          EffectItemEditContext& context);
    bool moveBy(int direction);
    // The file row that takes the dropped files, or none.
    Effect::ItemControl fileControlFor(const Window::DropTarget::DropData& data);
};

using EffectSetting = EffectSettingPanel;

// The maker of group label rows (the panel makes them, not the items); item null for the label of
// the effect itself. Without one the panel makes a plain row.
using GroupLabelMaker = std::function<std::shared_ptr<EffectItemBaseControl>(
    EffectItemEditContext& context, Effect::EffectItem* item)>;
GroupLabelMaker& groupLabelMaker();

} // namespace Component
