/*
 * Shared helpers for the setting window tests, run inside the program: finding the window, making
 * figure objects with filters, focusing, counting undo steps, and scrolling panels into sight
 * before wheel or menu input is sent. Most helpers call pump() after a change so the window has
 * rebuilt its panels before the caller reads them. PlainRows swaps every item control maker for a
 * plain row and puts the old makers back when it goes out of scope.
 */
#include "tests/ui/setting/setting_fixture.h"

#include "core/singleton.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "platform/window/frame_window.h"
#include "window/window_service.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "tests/support/ui_thread.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QTest>
#include <QWheelEvent>

#include <stdexcept>

namespace SettingTest {

namespace {

// These tests place their input by the main window's layout before the list panels joined it.
const bool listPanelsHidden = [] {
    // This runs when the test binary loads, before any test starts the program, so both list
    // panels stay hidden from the start.
    TimelineTest::hiddenAtStart() = {"Window.object.list", "Window.scene.list"};
    return true;
}();

} // namespace

using namespace TimelineTest;

// Throws instead of returning null, so a test without the window stops with a message rather than
// crashing.
Component::SettingComponent& window() {
    auto* setting = Component::SettingComponent::current();
    if (!setting)
        throw std::runtime_error("no setting window");
    return *setting;
}

std::shared_ptr<Edit::Object> figureWith(int layer, int start, int end, std::initializer_list<const wchar_t*> filters) {
    auto object = Edit::EditCommand::createObject(edit(), L"図形", layer, start);
    if (!object)
        throw std::runtime_error("no object made");
    {
        // The end frame is set inside an update section whose flags name this object for a layer
        // refresh and an object event; the section is applied when its scope closes at the brace.
        Edit::UpdateSection section(edit());
        section.layerRefresh = true;
        section.objectEvent = true;
        section.targetObject = object;
        object->end = end;
    }
    // Filters are appended in the given order, after the object's own input and output effects.
    for (const wchar_t* name : filters)
        Edit::EditCommand::setEffect(edit(), object, name, nullptr, false);
    pump();
    return object;
}

void focus(const std::shared_ptr<Edit::Object>& object) {
    edit().setFocusObject(object);
    pump();
}

bool waitForLitPreview() {
    auto* preview = Component::PreviewEditComponent::current();
    if (!preview)
        return false;
    // Samples every fourth pixel on both axes and stops at the first one with a gray above 128.
    // Gives up after the 60000 passed to pumpUntil, and returns false at once without a preview
    // component.
    return ::Test::pumpUntil(
        [&] {
            if (!preview->preview.hasBitmap())
                return false;
            const QImage image = preview->preview.bitmap->image();
            for (int y = 0; y < image.height(); y += 4)
                for (int x = 0; x < image.width(); x += 4)
                    if (qGray(image.pixel(x, y)) > 128)
                        return true;
            return false;
        },
        60000);
}

std::vector<std::wstring> chainNames(const Edit::Object& object) {
    std::vector<std::wstring> names;
    for (const auto& effect : object.effects)
        names.emplace_back(effect->name);
    return names;
}

size_t undoSteps() {
    const auto* history = undo().getHistory();
    // An empty history counts as zero steps.
    return history ? history->steps.size() : 0;
}

QPoint panelPoint(size_t index, int dy) {
    // A header out of sight is scrolled to the middle of the panel area first.
    auto& w = window();
    const auto& area = w.panelArea.fullRect;
    const auto& top = w.panels.at(index)->fullRect;
    // Scrolls when the header top is above the area or the target point plus 8 falls below it. For
    // example, with area y 100 and h 400 and a panel top at 700, the scroll grows by 700 − 300 =
    // 400, putting the top at the area's middle.
    if (top.y < area.y || top.y + dy + 8 > area.y + area.h) {
        w.setScroll(w.scrollPosition() + top.y - (area.y + area.h / 2));
        pump();
    }
    // Beside the fold button, on the title: the header hands such a press to its panel.
    const auto& panel = *w.panels.at(index);
    return QPoint(panel.fullRect.x + 2 * Setting::SettingItemHeight + 4, panel.fullRect.y + dy);
}

void wheelOver(QPoint at, int delta) {
    // Only the vertical angle delta is set; the event goes to the main surface with both its local
    // and global position.
    QWheelEvent event(QPointF(at), mainSurface()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(mainSurface(), &event);
    pump();
}

void choosePanelMenu(size_t index, std::initializer_list<const wchar_t*> path, const wchar_t* caption) {
    const std::wstring text = caption;
    contextMenu(panelPoint(index), [&](Platform::MenuHandle menu) {
        const Platform::MenuHandle sub = path.size() ? subMenuAt(menu, path) : menu;
        const int id = sub ? itemId(sub, text) : -1;
        EXPECT_GT(id, 0) << "no item";
        // Returns 0 when the item is missing, and the EXPECT_GT above records the failure.
        return id > 0 ? id : 0;
    });
}

Effect::ItemControl rowControlOf(const std::shared_ptr<Effect::EffectBase>& effect, const Effect::EffectItem& item) {
    auto& w = window();
    const int index = w.panelIndexOf(effect.get());
    // Null when no panel shows this effect.
    if (index < 0)
        return nullptr;
    return Component::EffectSettingPanel::findItemControl(*w.panels[static_cast<size_t>(index)], item);
}

void reveal(const Window::WindowControl& row) {
    auto& w = window();
    const auto& area = w.panelArea.fullRect;
    if (row.fullRect.y >= area.y && row.fullRect.y + row.fullRect.h <= area.y + area.h)
        return;
    // Puts the row top 2 pixels below the area top: a row at y 50 in an area at y 100 scrolls by
    // −52.
    w.setScroll(w.scrollPosition() + row.fullRect.y - area.y - 2);
    pump();
}

void useLanguage(const std::wstring& name) {
    auto& translation = System::Singleton<Translate::TranslateService>::get();
    translation.language = name;
    translation.applyLanguage();
    pump();
}

void widenMainWindow() {
    QMainWindow* frame = Platform::frameWidget(Window::WindowService::current()->mainWindow);
    ASSERT_NE(frame, nullptr);
    // ASSERT_NE returns from this void helper early when there is no frame.
    frame->resize(2000, 1100);
    pump();
}

PlainRows::PlainRows() {
    // Each kind from 0 through Button is saved by its index, so the destructor can restore kind i
    // from saved_[i].
    for (int kind = 0; kind <= static_cast<int>(Effect::ItemControlKind::Button); ++kind) {
        const auto k = static_cast<Effect::ItemControlKind>(kind);
        saved_.push_back(Component::itemControlMaker(k));
        Component::registerItemControl(k, [](Effect::EffectItem& item, Component::EffectSettingPanel&,
                                             Component::EffectItemEditContext& context) -> Effect::ItemControl {
            return std::make_shared<Component::EffectItemControl<Effect::EffectItem>>(context, item);
        });
    }
}

PlainRows::~PlainRows() {
    for (size_t kind = 0; kind < saved_.size(); ++kind)
        Component::registerItemControl(static_cast<Effect::ItemControlKind>(kind), saved_[kind]);
}

} // namespace SettingTest
