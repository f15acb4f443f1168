#include "ui/panels/color_palette_control.h"

#include "effect/effect_service.h"
#include "effect/palette.h"

namespace Component {

EffectColorPaletteControl::EffectColorPaletteControl(Window::ControlContainer& container, int x, int y, int w, int h,
                                                     EffectColorPaletteOwner owner)
    : WindowControlRenderTarget(container, x, y, w, h), owner_(std::move(owner)) {
    takesContextMenu = true;
}

void EffectColorPaletteControl::procMouseMove(int, int) {}
void EffectColorPaletteControl::procLeftDown(int, int) {}
void EffectColorPaletteControl::procMouseLeave() {}
void EffectColorPaletteControl::procContextMenu(int, int) {}
void EffectColorPaletteControl::procHover() {}
void EffectColorPaletteControl::procPaint() {}
void EffectColorPaletteControl::setPalette(const std::wstring&) {}
void EffectColorPaletteControl::selectPalette() {}
void EffectColorPaletteControl::createPalette() {}
void EffectColorPaletteControl::renamePalette() {}
void EffectColorPaletteControl::editPresetName(int) {}
int EffectColorPaletteControl::cellAt(int, int) const { return -1; }
std::array<int, 4> EffectColorPaletteControl::cellRect(int, int, int) { return {}; }
std::wstring EffectColorPaletteControl::cellToolTip(int) const { return {}; }
Effect::PaletteManager& EffectColorPaletteControl::manager() const { return Effect::EffectService::instance()->palettes; }
void EffectColorPaletteControl::storeEntryColor(int, const PaletteColor&) {}
void EffectColorPaletteControl::clearPresetName(int) {}
void EffectColorPaletteControl::saveAndRefresh() {}
void EffectColorPaletteControl::repaint() {}

bool runPaletteNameDialog(Dialog::DialogTemplate&, std::wstring&, std::wstring&, const std::vector<std::wstring>&) {
    return false;
}

} // namespace Component
