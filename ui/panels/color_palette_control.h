#pragma once
// The 8 x 8 palette grid of the colour window. A click hands a cell's colour to the window (one undo
// step when the window has a target); the cell menu stores the window's colour in a cell, copies and
// pastes cells and names a cell, which makes its colour a preset colour of the whole system. The
// palette menu switches, creates and renames palettes. Palettes, their files and the preset colours
// belong to Effect::PaletteManager; the control only calls it and holds the shown palette, shared
// with the manager's registry.
//
// The control reaches its window only through EffectColorPaletteOwner, so it can live in any
// container. UI thread only.

#include "window/window_control.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Dialog {
class DialogTemplate;
}
namespace Effect {
struct Palette;
class PaletteManager;
} // namespace Effect
namespace Window {
class PopupMenu;
}

namespace Component {

using PaletteColor = std::array<float, 4>;

// What the palette control asks of the window that owns it. Every member is set by the owner; an
// empty member does nothing (getters then answer black, or an empty name).
struct EffectColorPaletteOwner {
    // The window's current colour.
    std::function<PaletteColor()> getColor;
    // The window takes this colour and writes it into its target (setColor, then applyColor).
    std::function<void(const PaletteColor&)> takeColor;
    // The colour last copied from a cell (opaque black until something was copied).
    std::function<PaletteColor()> getCopiedColor;
    std::function<void(const PaletteColor&)> setCopiedColor;
    // The window's "SelectPalette" setting.
    std::function<std::wstring()> getSelectPalette;
    std::function<void(const std::wstring&)> setSelectPalette;
    // The window's own entries of a context menu opened off the cells (options and window menu).
    std::function<void(Window::PopupMenu&)> appendWindowMenu;
    // Another palette is shown (switched, created or renamed): the owner may repaint more than the
    // control, which repaints itself.
    std::function<void()> paletteChanged;
};

class EffectColorPaletteControl : public Window::WindowControlRenderTarget {
public:
    // Cells across and down.
    static constexpr int GridSize = 8;

    EffectColorPaletteControl(Window::ControlContainer& container, int x, int y, int w, int h,
                              EffectColorPaletteOwner owner);

    void procMouseMove(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procMouseLeave() override;
    void procContextMenu(int x, int y) override;
    void procHover() override;
    void procPaint() override;

    // Shows the palette registered under name, else the first registered one, and stores its name
    // in the owner's "SelectPalette". The caller repaints.
    void setPalette(const std::wstring& name);
    // The palette menu at the pointer: switch, "新しいパレットを作成", "パレット名を変更".
    void selectPalette();
    // The palette menu's two commands; each asks before it overwrites another palette's file.
    void createPalette();
    void renamePalette();
    // The preset name dialog of cell index.
    void editPresetName(int index);

    // The cell under control point (x, y): clamped to the grid.
    int cellAt(int x, int y) const;
    // Left, top, right and bottom of cell index for a control of width x height (integer eighths).
    static std::array<int, 4> cellRect(int index, int width, int height);
    // The tooltip text of cell index of the shown palette.
    std::wstring cellToolTip(int index) const;

    const std::shared_ptr<Effect::Palette>& palette() const { return palette_; }
    int hoverIndex() const { return hoverIndex_; }
    bool menuOpen() const { return menuOpen_; }

private:
    Effect::PaletteManager& manager() const;
    void storeEntryColor(int index, const PaletteColor& color);
    void clearPresetName(int index);
    // Saves the shown palette, then rebuilds the preset colours inside an update section.
    void saveAndRefresh();
    void repaint();

    EffectColorPaletteOwner owner_;
    std::shared_ptr<Effect::Palette> palette_;
    int hoverIndex_ = -1;
    bool menuOpen_ = false;
};

// Fills the name dialog whose title the caller set: a required "パレット名" field with name, then
// the "ラベル" combo box with label and the choices. On OK both texts are copied back; true then.
bool runPaletteNameDialog(Dialog::DialogTemplate& dialog, std::wstring& name, std::wstring& label,
                          const std::vector<std::wstring>& labels);

} // namespace Component
