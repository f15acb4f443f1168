/*
 * The object setting window is a singleton dock client showing the focused object's effect chain
 * as stacked panels under a header, with a scroll bar beside them. Event listeners for focus,
 * frame, object and scene changes drive setObject, setFrame and onObjectChanged. The constructor
 * installs edit hooks and effect accessors that call back into it, and the destructor removes them
 * before the panels go. The shown object, section and view mode are published through atomic
 * fields read by the anchor accessors. panelsHeight, summed by layoutPanels, sets the scroll range
 * and where the background fill starts.
 */
#include "ui/setting/setting_component.h"

#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/anchor_effect.h"
#include "effect/effect_base.h"
#include "effects/object/input_common.h"
#include "media/style_set.h"
#include "ui/menu/define_menu.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/item_control_factory.h"
#include "ui/setting/setting_header.h"
#include "ui/setting/setting_services.h"
#include "ui/setting/slider_setting_dialog.h"
#include "window/window_menu.h"
#include "window/window_mouse.h"

#include <algorithm>

namespace Component {

using SettingAccess::editService;
using SettingAccess::undoService;

using Brushes = Resource::StyleBrushList;

namespace {

Window::WindowClient::DefaultLayout defaultLayout() {
    const auto& p = System::Table::settingPlacement;
    return {p.left, p.top, p.right, p.bottom, p.area, p.shown != 0};
}


// A non-positive configured size falls back to 20 pixels.
int scrollBarSize() { return Setting::ScrollBarSize > 0 ? Setting::ScrollBarSize : 20; }

int rowStep() { return editorRowHeight(); }

// The rows the dock keeps visible below the top bar.
constexpr int MinimumRows = 5;

} // namespace

SettingComponent* SettingComponent::current() { return System::Singleton<SettingComponent>::instance(); }

// panelArea starts below the header and stops one scroll-bar width from the right; panelContainer
// clips its children to that area's visible rectangle.
SettingComponent::SettingComponent()
    : WindowClientRenderTarget(L"オブジェクト設定", "Window.setting", defaultLayout(), 1),
      EventInstance(Event::EventService::current()), headerHeight(settingHeaderHeight()),
      children(this, 200, &rect, &rect), panelArea(children, 0, headerHeight, -scrollBarSize(), 0),
      panelContainer(this, panelArea.depth, &panelArea.visibleRect, &panelArea.fullRect),
      scrollBar(children, -scrollBarSize(), 0, scrollBarSize(), 0) {
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.load(*ini);
    panelArea.visible = false;
    header = std::make_unique<SettingHeader>(children, *this);
    // One scroll line is two editor rows.
    scrollBar.lineStep = 2 * rowStep();
    scrollBar.changeCallback = [this](Control::ScrollBarControl&, int position) { setScroll(position); };
    takesContextMenu = true;
    takesRightButton = true;
    takesWheel = true;
    if (auto* events = eventService()) {
        addListener(events->frameEvent, [this](int frame) { setFrame(frame); });
        addListener(events->focusObjectEvent, [this](const std::shared_ptr<Edit::Object>& object) { setObject(object); });
        addListener(events->objectEvent, [this](const std::shared_ptr<Edit::Object>& object) { onObjectChanged(object); });
        // On a scene switch the window shows that scene's focused object at that scene's cursor
        // frame.
        addListener(events->sceneEvent, [this](int) {
            if (Edit::EditService* edit = editService()) {
                setObject(edit->currentScene().focusObject);
                setFrame(edit->currentScene().cursorFrame);
            }
        });
    }
    // Installed before any listener can build panels, so the panels' rows find their makers.
    installItemControlFactory();
    installHooks();
}

SettingComponent::~SettingComponent() {
    // The hooks go first, so the edit and effect layers cannot call into a window that is tearing
    // down. selectedEffect is nulled before the panels holding its effect are destroyed.
    removeHooks();
    removeItemControlFactory();
    EffectSettingPanel::selectedEffect = nullptr;
    destroyPanels();
    header.reset();
    focusObject.reset();
    copyBuffer.clear();
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.save(*ini);
}

void SettingComponent::installHooks() {
    auto& hooks = Edit::editHooks();
    hooks.resetSettingSectionCount = [this] { resetSectionCount(); };
    hooks.rebuildSettingPanels = [this] { dropPanels(); };
    hooks.updateSettingValues = [this] { updateValues(); };
    auto& anchors = Effect::anchorEditAccess();
    anchors.selectSectionByFrame = [this](Edit::Object& object, int32_t frame) {
        // Only the focused object's section follows the anchor; any other object is ignored.
        if (focusObject.get() != &object)
            return;
        setSectionByFrame(frame);
        updateItemFrames();
        if (header)
            header->setCurrentFrame(frame);
    };
    // These read the atomics that publishShown writes, so they need no access to the window's
    // other state.
    anchors.shownObject = [this] { return shownObject_.load(); };
    anchors.shownSection = [this] { return static_cast<int32_t>(shownSection_.load()); };
    anchors.sectionViewMode = [this] { return shownMode_.load(); };
    auto& access = Effect::settingControlAccess();
    access.findItemControl = [](EffectSettingPanel& panel, Effect::EffectItem& item) {
        return EffectSettingPanel::findItemControl(panel, item);
    };
    access.setNotifyEffect = [](const Effect::ItemControl& control) {
        if (control)
            control->setNotifyEffect();
    };
    access.setValueConverter = [](const Effect::ItemControl& control, Effect::SettingControlAccess::Converter toDisplay,
                                  Effect::SettingControlAccess::Converter toValue, double step) {
        if (control)
            control->setValueConverter(std::move(toDisplay), std::move(toValue), step);
    };
    access.setSecondButton = [](const Effect::ItemControl& control, const std::wstring& text,
                                std::function<void()> onClick) {
        if (control)
            control->setSecondButton(text, std::move(onClick));
    };
    access.displayPositionByFrame = [this] { return displayPositionByFrame != 0; };
    access.focusedObject = [this] { return focusObject; };
    // A new language shows at once: the scene is refreshed and the setting windows build their rows
    // again with the new texts (the panels dropped here are built again by the change of all objects).
    Translate::interfaceHooks().refreshWindows = [] {
        Edit::EditService* edit = editService();
        if (!edit)
            return;
        Edit::UpdateSection section(*edit);
        section.layerRefresh = true;
        section.objectEvent = true;
        section.settingRebuild = true;
        section.timeWindow = true;
        section.colorWindow = true;
        section.textWindow = true;
    };
    // Publishes the initial state, no object, once the accessors exist.
    publishShown();
}

void SettingComponent::removeHooks() {
    auto& hooks = Edit::editHooks();
    hooks.resetSettingSectionCount = nullptr;
    hooks.rebuildSettingPanels = nullptr;
    hooks.updateSettingValues = nullptr;
    auto& anchors = Effect::anchorEditAccess();
    anchors.selectSectionByFrame = nullptr;
    anchors.shownObject = nullptr;
    anchors.shownSection = nullptr;
    anchors.sectionViewMode = nullptr;
    // The setting-control accessors are reset as a whole, since all of them were set together.
    Effect::settingControlAccess() = {};
    Translate::interfaceHooks().refreshWindows = nullptr;
}

void SettingComponent::publishShown() {
    // exchange returns the previous value, so each flag compares old with new. All three run every
    // time, keeping the fields current even when an earlier one changed.
    const bool objectChanged = shownObject_.exchange(focusObject.get()) != focusObject.get();
    const bool sectionChanged = shownSection_.exchange(shownPoint) != shownPoint;
    const bool modeChanged = shownMode_.exchange(sectionViewMode) != sectionViewMode;
    // The preview asks for its frame in its own focus and frame listeners, which may run before
    // this window's: that render drew the handles of what was shown before. Ask again.
    if (objectChanged || sectionChanged || modeChanged)
        if (auto* events = Event::EventService::current())
            events->fireEvent(events->anchorSectionEvent, shownPoint);
}

void SettingComponent::recreateClient() { System::Singleton<SettingComponent>::recreateInstance(); }

// Wide enough for a number row showing its values plus the scroll bar; tall enough for the header
// plus MinimumRows rows.
Window::Dock::PixelSize SettingComponent::minimumSize() {
    return {EffectItemNumberControl::widthShowingValues() + scrollBarSize(),
            headerHeight + MinimumRows * rowStep()};
}

void SettingComponent::setVisible(bool visible) {
    WindowClient::setVisible(visible);
    Edit::EditService* edit = editService();
    setObject(edit ? edit->currentScene().focusObject : nullptr);
}

// ---- Object, sections, frame

void SettingComponent::setObject(const std::shared_ptr<Edit::Object>& object) {
    // The same non-null object returns at once. The same null object returns only when no panels
    // remain, so a null call can still clear stale panels.
    if (object == focusObject && (object || panels.empty()))
        return;
    focusObject.reset();
    sectionCount = 0;
    clearPanels();
    updateScrollBar(0);
    if (object) {
        focusObject = object;
        Edit::EditService* edit = editService();
        // Without an edit service the section is chosen at the object's first frame.
        setSectionByFrame(edit ? edit->currentScene().cursorFrame : object->start);
        rebuildPanels();
        layoutPanels();
        // The scroll bar is reset again after layout, so its range follows the new panels' height.
        updateScrollBar(0);
    }
    publishShown();
    procMove();
    refreshHeader();
    procPaint();
}

void SettingComponent::setSectionByFrame(int frame) {
    if (!focusObject)
        return;
    const Edit::Object& object = *focusObject;
    const auto& offsets = object.boundaries;
    const int n = static_cast<int>(offsets.size());
    // boundaries holds frame offsets from the object's start, so n boundaries make n + 1 sections.
    sectionCount = n + 1;
    int s = 0;
    // s counts the boundaries at or before the frame. Start 100, end 400, boundaries [100, 200],
    // frame 260: offset 160 passes only the first boundary, so s is 1.
    while (s < n && offsets[static_cast<size_t>(s)] <= frame - object.start)
        ++s;
    shownPoint = activePoint = s;
    int length = 0;
    int first = object.start;
    if (n == 0) {
        length = object.end - object.start;
    } else if (s == 0) {
        length = offsets[0];
    } else if (s < n) {
        // For the example, length is 200 - 100 = 100 and first is 200.
        length = offsets[static_cast<size_t>(s)] - offsets[static_cast<size_t>(s - 1)];
        first = object.start + offsets[static_cast<size_t>(s - 1)];
    } else {
        length = object.end - offsets[static_cast<size_t>(n - 1)] - object.start;
        first = object.start + offsets[static_cast<size_t>(n - 1)];
    }
    // Past the section's middle the next point becomes active: 260 > 200 + 50, so activePoint is
    // 2. shownPoint follows except in view mode 2, where it stays at 1.
    if (frame > first + length / 2) {
        activePoint = s + 1;
        if (sectionViewMode != 2)
            shownPoint = s + 1;
    }
    publishShown();
}

void SettingComponent::updateItemFrames() {
    for (const auto& panel : panels)
        for (const auto& control : panel->itemControls)
            control->updateFrame();
}

void SettingComponent::setFrame(int frame) {
    if (!focusObject)
        return;
    setSectionByFrame(frame);
    updateItemFrames();
    if (header)
        header->setCurrentFrame(frame);
}

void SettingComponent::refreshHeader() {
    if (header)
        header->updateHeader();
}

// ---- Panels

void SettingComponent::rebuildPanels() {
    clearPanels();
    if (!focusObject)
        return;
    // The chain may change while a panel builds (an effect's customisation): walk a copy.
    const auto chain = focusObject->effects;
    for (size_t i = 0; i < chain.size(); ++i) {
        const auto& effect = chain[i];
        // An input shares one panel with the effect after it, which is then skipped. A lone output
        // gets no panel. The chain [input, output, blur] gives the panels [input+output, blur].
        if (effect->kind == Effect::KindInput && i + 1 < chain.size()) {
            panels.push_back(std::make_unique<EffectSettingPanel>(panelContainer, *this, effect, chain[i + 1]));
            ++i;
        } else if (effect->kind != Effect::KindOutput) {
            panels.push_back(std::make_unique<EffectSettingPanel>(panelContainer, *this, effect));
        }
    }
}

void SettingComponent::layoutPanels() {
    panelsHeight = 0;
    for (const auto& panel : panels) {
        int row = panel->headerHeight();
        // A folded panel is only its header high.
        if (!panel->effect->folded)
            for (const auto& control : panel->itemControls) {
                control->setPlacement(0, row, 0, control->h);
                // A control whose spanTo is below 1 shares its line with the next. The row grows
                // only at the control that ends the line, so two 20-pixel halves add 20.
                if (control->spanTo >= 1.0f)
                    row += control->h;
            }
        // row is the panel's height here; the panel is placed at the running total, which then
        // grows by it.
        panel->setPlacement(0, panelsHeight, 0, row);
        panel->procMove();
        panelsHeight += row;
    }
}

void SettingComponent::updateScrollBar(int position) {
    const int step = rowStep();
    const int h = rect.h;
    // The margin is an eighth of the window's height, kept between one and four rows. With step 20
    // and h 400 it is 50. With panelsHeight 600 and headerHeight 30, maximum is 600 + 30 + 50 -
    // 400 = 280.
    const int margin = std::clamp(h / 8, step, 4 * step);
    const int maximum = std::max(0, panelsHeight + headerHeight + margin - h);
    position = std::clamp(position, 0, maximum);
    scrollBar.rangeMin = 0;
    scrollBar.rangeMax = std::max(0, panelsHeight + margin);
    // The visible span is position to position + h - headerHeight, 280 to 650 in the example,
    // which reaches rangeMax 650.
    scrollBar.setPosition(position, position + h - headerHeight);
    panelContainer.scrollY = position;
    panelContainer.updateChildLayout();
}

void SettingComponent::setScroll(int position) {
    updateScrollBar(position);
    procPaint();
}

void SettingComponent::dropPanels() { clearPanels(); }

void SettingComponent::destroyPanels() {
    // The last first: each panel leaves the end of the panel area's list.
    while (!panels.empty())
        panels.pop_back();
}

void SettingComponent::clearPanels() {
    // Nulled before the panels go, since it points at an effect a panel showed.
    EffectSettingPanel::selectedEffect = nullptr;
    destroyPanels();
    // The scroll range and the background fill below the panels follow the panels' height: kept,
    // it would leave the old rows on the screen and in the scroll bar.
    panelsHeight = 0;
}

void SettingComponent::updateValues() {
    if (!focusObject)
        return;
    for (const auto& panel : panels) {
        panel->updateHeaderState();
        for (const auto& control : panel->itemControls)
            control->updateValue();
    }
}

// A match on the paired effect returns the input's panel as well, so both effects of the pair find
// the same panel; -1 when none matches.
int SettingComponent::panelIndexOf(const Effect::EffectBase* effect) const {
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i]->effect.get() == effect || panels[i]->pairedEffect.get() == effect)
            return static_cast<int>(i);
    return -1;
}

void SettingComponent::onObjectChanged(const std::shared_ptr<Edit::Object>& object) {
    // A null object means any object (as the section-view menu fires), so it is handled. A
    // different object is ignored.
    if (!focusObject || (object && object != focusObject))
        return;
    // A negative layer clears the window as a missing focus would.
    if (focusObject->layer < 0) {
        setObject(nullptr);
        return;
    }
    Edit::EditService* edit = editService();
    const int frame = edit ? edit->currentScene().cursorFrame : focusObject->start;
    // No panels, as after the rebuild hook dropped them: the section is found again and the panels
    // are rebuilt here.
    if (panels.empty()) {
        setSectionByFrame(frame);
        rebuildPanels();
        layoutPanels();
        procMove();
    }
    // A section count of 0 means the sections must be worked out again for the cursor frame.
    if (sectionCount == 0) {
        setSectionByFrame(frame);
        updateItemFrames();
    }
    refreshHeader();
    procPaint();
}

void SettingComponent::refreshSettings() {
    Edit::EditService* edit = editService();
    if (focusObject)
        setSectionByFrame(edit ? edit->currentScene().cursorFrame : focusObject->start);
    // The panels are rebuilt even without a focused object; rebuildPanels then just clears them.
    rebuildPanels();
    layoutPanels();
    procMove();
    procPaint();
    publishShown();
}

// ---- Layout, painting, input

void SettingComponent::procMove() {
    children.updateChildLayout();
    // The children are laid out first so rect is current, then the scroll position is clamped
    // again for the new height.
    updateScrollBar(scrollPosition());
}

void SettingComponent::procPaint() {
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    // The background fill starts below the last panel but never above the header. With
    // headerHeight 30, panelsHeight 600 and scroll 280, it starts at 350.
    const int top = std::max(headerHeight, headerHeight + panelsHeight - scrollPosition());
    if (top < rect.h)
        fillRectangle(0, static_cast<float>(top), static_cast<float>(rect.w - scrollBarSize()),
                      static_cast<float>(rect.h), brush(Brushes::Background));
    if (header)
        header->procPaint();
    scrollBar.procPaint();
    for (const auto& panel : panels)
        panel->procPaint();
}

void SettingComponent::procMouseWheel(int x, int y, int delta) {
    // The window's local point is turned into the scroll bar's local point.
    scrollBar.procMouseWheel(x + rect.x - scrollBar.fullRect.x, y + rect.y - scrollBar.fullRect.y, delta);
}

void SettingComponent::procRightDown(int x, int y) {
    // The position at the press is kept, so the drag moves the view from the same origin each
    // time.
    dragScrollOrigin = scrollPosition();
    if (auto* mouse = Window::WindowMouseService::current())
        mouse->beginDrag(x, y, mouse->cursor(Window::WindowMouseService::MouseCursor::SizeAll));
}

void SettingComponent::procMouseDrag(int, int y) { setScroll(dragScrollOrigin - y); }

void SettingComponent::procContextMenu(int, int) {
    if (!focusObject)
        return;
    const auto object = focusObject;
    Window::PopupMenu menu;
    Window::BaseMenu add(menu, L"フィルタ効果を追加");
    Menu::insertEffectMenu(add, object, filterListKind(*object), filterListMedia(*object), nullptr);
    // Pasting from the window's own menu has no anchor, so the pasted effects are not moved after
    // it.
    menu.insertItem(L"貼り付け", [] { EffectSettingPanel::pasteEffect(nullptr); }).enable(!copyBuffer.empty());
    menu.insertSeparator();
    menu.insertItem(L"全ての項目を折りたたみ/展開", [] { EffectSettingPanel::toggleFoldAll(); });
    menu.insertSeparator();
    appendWindowMenu(menu);
    menu.show();
}

void SettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    Window::BaseMenu options(menu, L"オプション");
    Window::BaseMenu sections(options, L"区間表示");
    // Changing the mode rebuilds the panels. An objectEvent with a null object then reaches every
    // listener, since onObjectChanged treats null as any object.
    const auto setMode = [this](int mode) {
        return [this, mode] {
            sectionViewMode = mode;
            refreshSettings();
            if (auto* events = Event::EventService::current())
                events->fireEvent(events->objectEvent, std::shared_ptr<Edit::Object>());
        };
    };
    const struct {
        const wchar_t* text;
        int mode;
    } modes[] = {{L"区間表示しない", 0}, {L"区間表示する", 2}, {L"2点間のみ表示", 1}};
    for (const auto& mode : modes)
        sections.setRadioCheck(sections.insertItem(mode.text, setMode(mode.mode))).check(sectionViewMode == mode.mode);
    options.insertSeparator();
    options.insertItem(L"スライダーの移動量の設定", [this] {
        if (Dialog::SliderSettingDialog(sliderMoveMode, sliderMoveRatio).show())
            refreshSettings();
    });
    options.insertSeparator();
    // key refers to a member of this window, which outlives the menu. Each toggle flips it between
    // 0 and 1 and rebuilds the panels.
    const auto toggle = [this](int& key) {
        return [this, &key] {
            key = key ? 0 : 1;
            refreshSettings();
        };
    };
    options.insertItem(L"スライダーをクリックした位置に移動", toggle(sliderDirectMove)).check(sliderDirectMove != 0);
    // The "Hidden" fields are checked when they are 0, since their menu items name the shown
    // state.
    options.insertItem(L"スライダーの増減ボタンを表示", toggle(sliderButtonHidden)).check(sliderButtonHidden == 0);
    options.insertItem(L"スライダーの値の位置を表示", toggle(sliderCursorHidden)).check(sliderCursorHidden == 0);
    options.insertItem(L"スライド時にマウスを移動しない", toggle(slideMouseHidden)).check(slideMouseHidden != 0);
    options.insertItem(L"再生位置をフレーム番号で表示", toggle(displayPositionByFrame)).check(displayPositionByFrame != 0);
    options.insertItem(L"サブグループ項目を表示", toggle(visibleSubGroupLabel)).check(visibleSubGroupLabel != 0);
    // The base class's window entries come last, after this window's options.
    WindowClient::appendWindowMenu(menu);
}

} // namespace Component
