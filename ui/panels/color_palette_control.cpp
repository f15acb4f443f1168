/*
 * Runs the palette grid. It paints the 64 cells of the shown palette and tracks the hovered cell
 * for clicks, tooltips and the cell menu. It also shows the palette menu with its create and
 * rename dialogs. Every change of colours or names is passed to Effect::PaletteManager, and the
 * preset colours or the palette list are then rebuilt through the update-section hook when one is
 * installed. hoverIndex_ is the only cell that the click and the cell menu act on, and menuOpen_
 * keeps it while a cell menu is open. Every owner callback is tested for emptiness before it is
 * called.
 */
#include "ui/panels/color_palette_control.h"

#include "core/color.h"
#include "core/log.h"
#include "core/translate_service.h"
#include "effect/effect_service.h"
#include "effect/palette.h"
#include "media/resource_service.h"
#include "media/style_set.h"
#include "media/text_resources.h"
#include "platform/draw/brush.h"
#include "ui/menu/object_menu.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/message_box.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <map>
#include <unistd.h>

namespace Component {

namespace color_palette_control {

using Brushes = Resource::StyleBrushList;

// Asked by askPaletteName when the chosen name's file exists and is not the palette's own.
constexpr const wchar_t* OverwriteQuestion = L"同名のパレットが存在しています\n上書きしますか？";

Resource::TextFormat& smallFormat() {
    // The small control text format from the resource service, used for cell names.
    return Resource::ResourceService::Get().textFormats[Resource::TextFormatList::ControlSmall];
}

// A grey that stands out on the colour: the luma moved by 0.66 away from it, kept in 0.2 .. 0.8.
float contrastGrey(const PaletteColor& color) {
    // Pure red gives 0.299, moved up to 0.959 and kept at 0.8.
    const float l = 0.299f * color[0] + 0.587f * color[1] + 0.114f * color[2];
    return std::clamp(l >= 0.5f ? l - 0.66f : l + 0.66f, 0.2f, 0.8f);
}

// Whole palette name from the dialog's two fields.
std::wstring wholeName(const std::wstring& name, const std::wstring& label) {
    // An empty label gives the bare name; label "Warm" with name "Sun" gives "Warm.Sun".
    return label.empty() ? name : label + L"." + name;
}

bool sameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // Strings of different lengths fail at once; otherwise the characters are compared pairwise
    // after towlower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

// Only tests that the path exists, through its UTF-8 form.
bool fileExists(const std::wstring& path) { return ::access(System::toUtf8(path).c_str(), F_OK) == 0; }

// Runs a change of the palettes inside the edit model's update section when it is installed.
void runInUpdateSection(const std::function<void()>& change) {
    // The hook is static and may be empty, in which case the change runs directly.
    if (const auto& section = Effect::PaletteManager::updateSection())
        section(change);
    else
        change();
}

// The shown name and the label of a palette as the palette menu lists it.
Effect::PaletteManager::PaletteItem describe(Effect::PaletteManager& manager, const Effect::Palette& palette) {
    // Matches by pointer identity; a palette that is not in the list gets an item made from its
    // own name.
    for (const auto& item : manager.getPaletteList())
        if (item.palette == &palette)
            return item;
    return {palette.name, L"", nullptr};
}

} // namespace color_palette_control

using namespace color_palette_control;

EffectColorPaletteControl::EffectColorPaletteControl(Window::ControlContainer& container, int x, int y, int w, int h,
                                                     EffectColorPaletteOwner owner)
    : WindowControlRenderTarget(container, x, y, w, h), owner_(std::move(owner)) {
    takesContextMenu = true;
}

Effect::PaletteManager& EffectColorPaletteControl::manager() const {
    // The manager is looked up from the effect service on each call, not held.
    return Effect::EffectService::instance()->palettes;
}

// ---- geometry ----------------------------------------------------------------------------------

std::array<int, 4> EffectColorPaletteControl::cellRect(int index, int width, int height) {
    // Row-major: index 10 is row 1, column 2. Edges are integer eighths, so for a width of 100 the
    // columns span 0..12, 12..25 and 25..37 and meet without gaps.
    const int r = index / GridSize, c = index % GridSize;
    return {c * width / GridSize, r * height / GridSize, (c + 1) * width / GridSize, (r + 1) * height / GridSize};
}

int EffectColorPaletteControl::cellAt(int x, int y) const {
    // Sizes are at least 1, so a zero size never divides by zero, and 64-bit so x * 8 cannot
    // overflow. Points outside the control clamp to the edge cells: x = -5 gives column 0, and x =
    // w gives column 7.
    const int64_t w = std::max(fullRect.w, 1), h = std::max(fullRect.h, 1);
    const int c = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(x) * GridSize / w, 0, GridSize - 1));
    const int r = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(y) * GridSize / h, 0, GridSize - 1));
    return r * GridSize + c;
}

// ---- painting ----------------------------------------------------------------------------------

void EffectColorPaletteControl::repaint() { procPaint(); }

void EffectColorPaletteControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    // The background is filled even when no cells follow.
    fillRectangle(brush(Brushes::Grouping));
    const int width = fullRect.w, height = fullRect.h;
    // Under 16 pixels either way, or with no palette, only the background shows.
    if (width <= 15 || height <= 15 || !palette_)
        return;
    auto& format = smallFormat();
    // Names show when a cell row is more than twice the font height: a font size of 11.5 needs 24,
    // which is less than the 30 of a 240-pixel control. Otherwise a named cell only gets a grey
    // frame.
    const bool roomForNames = 2 * std::ceil(format.get()->fontSize()) < height / GridSize;
    for (int i = 0; i < GridSize * GridSize; ++i) {
        const auto& entry = palette_->entries[static_cast<size_t>(i)];
        const auto [x0, y0, x1, y1] = cellRect(i, width, height);
        // Fills start one pixel in at the left and top, leaving a 1-pixel grid line; the entry's
        // own alpha is used.
        Platform::Ref<Platform::Brush> fill(
            Platform::Brush::createSolid({entry.color[0], entry.color[1], entry.color[2], entry.color[3]}));
        fillRectangle(static_cast<float>(x0 + 1), static_cast<float>(y0 + 1), static_cast<float>(x1),
                      static_cast<float>(y1), fill.get());
        if (entry.name.empty())
            continue;
        if (roomForNames) {
            Resource::TextLayout layout(format.get(), entry.name.c_str());
            // The band is the name layout's height plus one pixel, flush with the cell's bottom.
            const int bandTop = y1 - static_cast<int>(std::ceil(layout.getSize().height)) - 1;
            // Half-transparent black behind the name.
            Platform::Ref<Platform::Brush> band(Platform::Brush::createSolid({0, 0, 0, 128 / 255.0f}));
            fillRectangle(static_cast<float>(x0 + 1), static_cast<float>(bandTop), static_cast<float>(x1),
                          static_cast<float>(y1), band.get());
            // The band clips the name; inside it the origin is the band's corner.
            Media::RenderTarget::DrawScope clip(*this, fullRect.x + x0 + 1, fullRect.y + bandTop, fullRect.x + x1,
                                                fullRect.y + y1, true);
            // One pixel in from the band's left edge.
            drawTextLayout(layout.get(), 1, 0, brush(Brushes::Text), false);
        } else {
            // Cells too small for names mark a named cell with a frame in a grey that contrasts
            // with its colour.
            const float g = contrastGrey(entry.color);
            Platform::Ref<Platform::Brush> outline(Platform::Brush::createSolid({g, g, g, 1}));
            // Corners are inset 2.5 at the left and top and 1.5 at the right and bottom, inside
            // the cell's fill.
            const float box[8] = {x0 + 2.5f, y0 + 2.5f, x1 - 1.5f, y0 + 2.5f, x1 - 1.5f, y1 - 1.5f, x0 + 2.5f, y1 - 1.5f};
            drawPath(box, 4, outline.get(), 1.75f);
        }
    }
    // The hover frame is drawn after every cell, so no later cell covers it: the edge brush at
    // width 3, then the hover brush at width 2 on the same path.
    if (hoverIndex_ >= 0) {
        const auto [x0, y0, x1, y1] = cellRect(hoverIndex_, width, height);
        const float box[8] = {x0 + 2.0f, y0 + 2.0f, x1 - 1.0f, y0 + 2.0f, x1 - 1.0f, y1 - 1.0f, x0 + 2.0f, y1 - 1.0f};
        drawPath(box, 4, brush(Brushes::AnchorEdge), 3);
        drawPath(box, 4, brush(Brushes::AnchorHover), 2);
    }
}

// ---- pointer -----------------------------------------------------------------------------------

void EffectColorPaletteControl::procMouseMove(int x, int y) {
    // Moves within one cell do nothing; only a change of cell repaints and restarts the tooltip.
    const int index = cellAt(x, y);
    if (index == hoverIndex_)
        return;
    hoverIndex_ = index;
    repaint();
    // The tooltip of the new cell comes after the hover time again.
    trackMouseEvent();
}

void EffectColorPaletteControl::procMouseLeave() {
    // While a cell menu is open the highlight stays on its cell; the menu's close handler clears
    // menuOpen_ and calls back here.
    if (menuOpen_)
        return;
    hoverIndex_ = -1;
    repaint();
}

void EffectColorPaletteControl::procLeftDown(int, int) {
    // The click acts on the hovered cell rather than the press point, so it needs a move to have
    // set hoverIndex_.
    if (hoverIndex_ < 0 || !palette_ || !owner_.takeColor)
        return;
    owner_.takeColor(palette_->entries[static_cast<size_t>(hoverIndex_)].color);
}

std::wstring EffectColorPaletteControl::cellToolTip(int index) const {
    // With no palette or an index outside the grid, the tip is empty.
    if (!palette_ || index < 0 || index >= GridSize * GridSize)
        return {};
    const auto& entry = palette_->entries[static_cast<size_t>(index)];
    std::wstring text;
    if (!entry.name.empty())
        text += Translate::messageText(L"プリセット名") + L" : " + entry.name + L"\n";
    const auto item = describe(manager(), *palette_);
    text += Translate::messageText(L"パレット") + L" : " + item.label;
    if (!item.group.empty())
        text += L" (" + item.group + L")";
    const auto bytes = System::Color::toRGB8(entry.color[0], entry.color[1], entry.color[2]);
    text += L"\nR : " + std::to_wstring(bytes.r) + L"\nG : " + std::to_wstring(bytes.g) + L"\nB : " +
            std::to_wstring(bytes.b);
    return text;
}

void EffectColorPaletteControl::procHover() {
    if (hoverIndex_ < 0)
        return;
    Window::ToolTips::showAtCursor(cellToolTip(hoverIndex_), 0);
}

// ---- cell menu ---------------------------------------------------------------------------------

void EffectColorPaletteControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    // The cell is fixed here, and the menu actions capture its index, so later hover changes do
    // not redirect them.
    const int index = hoverIndex_;
    // Off the cells, or with no palette, the menu holds only the owner's entries.
    if (index < 0 || !palette_) {
        if (owner_.appendWindowMenu)
            owner_.appendWindowMenu(menu);
        menu.show();
        return;
    }
    menu.insertItem(L"現在の色を登録", [this, index] {
        // An empty getter stores opaque black.
        storeEntryColor(index, owner_.getColor ? owner_.getColor() : PaletteColor{0, 0, 0, 1});
    });
    menu.insertSeparator();
    menu.insertItem(L"コピー", [this, index] {
        if (owner_.setCopiedColor)
            owner_.setCopiedColor(palette_->entries[static_cast<size_t>(index)].color);
    });
    menu.insertItem(L"貼り付け", [this, index] {
        storeEntryColor(index, owner_.getCopiedColor ? owner_.getCopiedColor() : PaletteColor{0, 0, 0, 1});
    });
    menu.insertSeparator();
    menu.insertItem(L"プリセット名を設定", [this, index] {
        editPresetName(index);
        repaint();
    });
    menu.insertItem(L"プリセット名を解除", [this, index] { clearPresetName(index); })
        .enable(!palette_->entries[static_cast<size_t>(index)].name.empty());
    menuOpen_ = true;
    // Once the flag is dropped, procMouseLeave really clears the hover and repaints.
    menu.show([this] {
        menuOpen_ = false;
        procMouseLeave();
    });
}

void EffectColorPaletteControl::storeEntryColor(int index, const PaletteColor& color) {
    // The menu closed first; the palette may have changed meanwhile only through this control.
    if (!palette_)
        return;
    // Writes into the palette object shared with the manager, then saves it.
    palette_->entries[static_cast<size_t>(index)].color = color;
    saveAndRefresh();
    repaint();
}

void EffectColorPaletteControl::clearPresetName(int index) {
    if (!palette_)
        return;
    // Only the cell's name goes; its colour stays.
    palette_->entries[static_cast<size_t>(index)].name.clear();
    saveAndRefresh();
    repaint();
}

void EffectColorPaletteControl::saveAndRefresh() {
    auto& palettes = manager();
    palettes.savePalette(*palette_);
    runInUpdateSection([&palettes] { palettes.reloadPresetColor(); });
}

// ---- palettes ----------------------------------------------------------------------------------

void EffectColorPaletteControl::setPalette(const std::wstring& name) {
    auto& palettes = manager();
    // An unknown name falls back to the first palette. If none is registered, palette_ becomes
    // null and the owner's setting is left unchanged.
    auto palette = palettes.getPalette(name);
    if (!palette)
        palette = palettes.getFirstPalette();
    palette_ = std::move(palette);
    if (palette_ && owner_.setSelectPalette)
        owner_.setSelectPalette(palette_->name);
}

void EffectColorPaletteControl::selectPalette() {
    auto& palettes = manager();
    const auto list = palettes.getPaletteList();
    // An empty getter gives an empty name, which is compared against each palette's full name to
    // pick the checked entry.
    const std::wstring selected = owner_.getSelectPalette ? owner_.getSelectPalette() : std::wstring();
    Window::PopupMenu menu;
    // Every folder first, so that they stand above the palettes of the top level.
    std::map<std::wstring, Window::BaseMenu> created;
    for (const auto& item : list)
        Menu::getSubMenuByPath(item.group, menu, created);
    for (const auto& item : list) {
        // The second lookup returns the submenu that the first pass already stored in created.
        Window::BaseMenu target = Menu::getSubMenuByPath(item.group, menu, created);
        // The name is copied into the action, so the choice does not depend on list once the menu
        // is built.
        const std::wstring name = item.palette->name;
        const bool checked = name == selected;
        auto entry = target.setRadioCheck(target.insertItem(item.label.c_str(), [this, name] {
            System::Log::info("Component::EffectColorPaletteControl::selectPalette", L"change palette : %ls",
                              name.c_str());
            setPalette(name);
            repaint();
            if (owner_.paletteChanged)
                owner_.paletteChanged();
        }));
        entry.check(checked);
        // A checked palette inside a folder also marks that folder's top-level entry as the radio
        // choice.
        if (checked && target.menu != menu.menu) {
            const int position = menu.findSubMenuPosition(target);
            if (position >= 0) {
                Platform::setMenuItemRadioByPosition(menu.menu, position);
                Platform::checkMenuItemByPosition(menu.menu, position, true);
            }
        }
    }
    menu.insertSeparator();
    menu.insertItem(L"新しいパレットを作成", [this] {
        createPalette();
        repaint();
    });
    menu.insertItem(L"パレット名を変更", [this] {
        renamePalette();
        repaint();
    });
    menu.show();
}

namespace color_palette_control {

// Runs the name dialog until the whole name it gives takes no other palette's file or the user
// agrees to replace that palette (`replaces` then true: the save or the move replaces the file
// itself, so a failed one leaves the other palette). A file that differs from ownPath only in
// letter case is the palette's own. Empty when cancelled.
std::wstring askPaletteName(Effect::PaletteManager& palettes, const wchar_t* title, std::wstring name,
                            std::wstring label, const std::wstring& ownPath, bool& replaces) {
    const auto labels = palettes.getPaletteGroupNames();
    replaces = false;
    // After a refused overwrite, the dialog reopens with the texts as last typed, since
    // runPaletteNameDialog copies them back on OK.
    for (;;) {
        Dialog::InputNameLabelDialog dialog(title);
        if (!runPaletteNameDialog(dialog, name, label, labels))
            return {};
        const std::wstring whole = wholeName(name, label);
        const std::wstring path = Effect::PaletteManager::getPalettePath(whole);
        // Creating passes an empty ownPath, so there only a missing file goes through without the
        // question.
        if ((!ownPath.empty() && sameIgnoringCase(ownPath, path)) || !fileExists(path))
            return whole;
        if (!Dialog::showConfirm(OverwriteQuestion, false))
            continue;
        replaces = true;
        return whole;
    }
}

} // namespace color_palette_control

void EffectColorPaletteControl::createPalette() {
    auto& palettes = manager();
    bool replaces = false;
    // Starts from empty fields, with no own file.
    const std::wstring whole = askPaletteName(palettes, L"パレットを作成 - 色設定", L"", L"", L"", replaces);
    if (whole.empty())
        return;
    System::Log::info("Component::EffectColorPaletteControl::createPalette", L"create palette : %ls", whole.c_str());
    Effect::Palette created;
    created.name = whole;
    // The new palette copies the shown one's colours and drops every preset name; with no palette
    // shown, the entries stay as a new Palette has them.
    if (palette_)
        created.entries = palette_->entries;
    for (auto& entry : created.entries)
        entry.name.clear();
    // The save replaces an accepted other palette's file at once; a failed one leaves it.
    if (!palettes.savePalette(created))
        return;
    // The whole list is read again, so the new palette can then be found by its name.
    runInUpdateSection([&palettes] { palettes.loadPalettes(); });
    setPalette(whole);
    if (owner_.paletteChanged)
        owner_.paletteChanged();
}

void EffectColorPaletteControl::renamePalette() {
    if (!palette_)
        return;
    auto& palettes = manager();
    const std::wstring oldName = palette_->name;
    // The dialog starts from the listed label and group rather than the whole name.
    const auto item = describe(palettes, *palette_);
    bool replaces = false;
    const std::wstring whole = askPaletteName(palettes, L"パレット名を変更", item.label, item.group,
                                              Effect::PaletteManager::getPalettePath(oldName), replaces);
    if (whole.empty())
        return;
    System::Log::info("Component::EffectColorPaletteControl::renamePalette", L"rename palette : %ls", whole.c_str());
    // The palettes are read again either way; a failed move keeps the old name shown.
    setPalette(palettes.renamePalette(oldName, whole, replaces) ? whole : oldName);
    if (owner_.paletteChanged)
        owner_.paletteChanged();
}

void EffectColorPaletteControl::editPresetName(int index) {
    // Returns silently with no palette or an index outside the grid.
    if (!palette_ || index < 0 || index >= GridSize * GridSize)
        return;
    auto& palettes = manager();
    const std::wstring current = palette_->entries[static_cast<size_t>(index)].name;
    std::wstring name = current, label;
    // The label starts from the preset that already has this name, if any.
    if (const auto* preset = palettes.findPresetColor(current))
        label = preset->label;
    const auto labels = palettes.getPresetColorLabels();
    for (;;) {
        Dialog::InputNameLabelFolderDialog dialog(L"プリセット名を設定 - 色設定");
        if (!dialog.show(L"プリセット名", name, label, labels))
            return;
        // Keeping the same name, or choosing one that no preset uses, goes on without asking. A
        // taken name asks, and a refusal reopens the dialog.
        if (name == current || !palettes.findPresetColor(name))
            break;
        if (Dialog::showConfirm(L"同名のプリセットが存在しています\n変更しますか？", false))
            break;
    }
    // Stored by palette name and cell index. Then the preset of the new name, if the manager has
    // one, takes the dialog's label and saves its settings.
    palettes.setColorName(palette_->name, static_cast<size_t>(index), name);
    if (auto* preset = palettes.findPresetColor(name)) {
        preset->label = label;
        preset->saveSettings();
    }
}

bool runPaletteNameDialog(Dialog::DialogTemplate& dialog, std::wstring& name, std::wstring& label,
                          const std::vector<std::wstring>& labels) {
    auto* nameField = dialog.addItem(std::make_unique<Dialog::DialogItemNameText>(L"パレット名", name, true));
    auto* labelField = dialog.addNameComboBox(label);
    labelField->choices = labels;
    // When create fails, name and label keep the caller's values.
    if (!dialog.create(0))
        return false;
    name = nameField->value;
    label = labelField->value;
    return true;
}

} // namespace Component
