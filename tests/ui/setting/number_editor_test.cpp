// The number editor of the object setting window on the program's main window: the value typed or
// dragged into the focus object's "X" reaches the selected object whose "X" has the same movement and
// not the one with another, as one undo step, and the preview shows the object moved; Ctrl+Z takes
// it back. Text that gives no finite number changes nothing; a decimal comma locale reads "2.5".

#include "tests/ui/setting/setting_input.h"
#include "tests/ui/setting/setting_fixture.h"

#include "core/clipboard.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effect/movement_define.h"
#include "tests/core/decimal_comma.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/support/ui_thread.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/window_hooks.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

Effect::EffectItemNumber& xOf(const Edit::Object& object) {
    for (Effect::EffectItem* item : object.effects.at(1)->items)
        if (item->label == L"X")
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                return *number;
    throw std::runtime_error("no X");
}

std::vector<int32_t> xValues(const Edit::Object& object) {
    return xOf(object).values;
}

// The movement and the stored values of the object's X, set in one section.
void setX(const std::shared_ptr<Edit::Object>& object, const wchar_t* movement, std::vector<double> values) {
    Edit::UpdateSection section(edit());
    section.objectEvent = true;
    section.targetObject = object;
    auto& x = xOf(*object);
    x.changeMovement(&Effect::findMovementByName(movement), object->getBoundaryCount() + 2);
    for (size_t i = 0; i < values.size(); ++i)
        x.setValue(values[i], static_cast<int>(i));
}

Component::EffectItemNumberControl& xRow(const std::shared_ptr<Edit::Object>& object) {
    auto& w = window();
    const int index = w.panelIndexOf(object->effects.at(1).get());
    if (index < 0)
        throw std::runtime_error("no panel");
    auto row =
        Component::EffectSettingPanel::findItemControl(*w.panels[static_cast<size_t>(index)], xOf(*object));
    auto* number = dynamic_cast<Component::EffectItemNumberControl*>(row.get());
    if (!number)
        throw std::runtime_error("X has no number editor");
    return *number;
}

QPoint middleOf(const Window::WindowControl& control) {
    return {control.fullRect.x + control.fullRect.w / 2, control.fullRect.y + control.fullRect.h / 2};
}

// The brightness-weighted centre column of the preview frame's middle row.
double previewCentre() {
    auto* preview = Component::PreviewEditComponent::current();
    if (!preview || !preview->preview.hasBitmap())
        return -1;
    const QImage& image = preview->preview.bitmap->image();
    double sum = 0, weight = 0;
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        const double w = qRed(p) + qGreen(p) + qBlue(p);
        sum += (x + 0.5) * w;
        weight += w;
    }
    return weight > 0 ? sum / weight : -1;
}

bool previewCentreNear(double expected) {
    return ::Test::pumpUntil([&] { return std::fabs(previewCentre() - expected) < 0.05; }, 20000);
}

// A click on the slider's text: its field opens with the text selected.
void openField(Control::SliderInputControl& slider) {
    advanceClickClock();
    const QPoint at = middleOf(slider.sliderButton);
    QTest::mouseMove(mainSurface(), at);
    QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
    pump();
}

void enter() {
    QTest::keyClick(mainSurface(), Qt::Key_Return);
    pump();
}

// The clipboard's text for a scope, then the earlier text.
class ClipboardText {
public:
    explicit ClipboardText(const std::wstring& text) {
        System::Clipboard::getText(saved_);
        System::Clipboard::setText(text);
    }
    ~ClipboardText() { System::Clipboard::setText(saved_); }

private:
    std::wstring saved_;
};

struct Objects {
    std::shared_ptr<Edit::Object> f, p, q;
};

// F in focus, P and Q selected: F and P with a linear X, Q with no movement; the cursor at 0, where
// only F is on show.
Objects makeObjects() {
    Objects o;
    o.f = figureWith(0, 0, 99, {});
    o.p = figureWith(1, 200, 299, {});
    o.q = figureWith(2, 300, 399, {});
    setX(o.f, L"直線移動", {0, 50});
    setX(o.p, L"直線移動", {10, 20});
    setX(o.q, L"移動無し", {7});
    edit().setCurrentFrame(0);
    focus(o.f);
    edit().selectObject(o.p, false);
    edit().selectObject(o.q, false);
    pump();
    return o;
}

TEST(NumberEditor, TypedExpressionReachesPeersWithTheSameMovementAsOneUndoStepAndMovesThePreview) {
    runInProgram([] {
        const Objects o = makeObjects();
        // R: the same movement over a mid-point, so one value more than F.
        auto r = figureWith(3, 400, 499, {});
        {
            Edit::UpdateSection section(edit());
            section.objectEvent = true;
            section.targetObject = r;
            r->boundaries = {50};
        }
        setX(r, L"直線移動", {4, 5, 6});
        focus(o.f);
        for (const auto& peer : {o.p, o.q, r})
            edit().selectObject(peer, false);
        pump();
        auto& row = xRow(o.f);
        ASSERT_GT(row.startSlider.sliderButton.visibleRect.w, 0) << "F's X is not on show";
        ASSERT_TRUE(row.endSlider.visible) << "section mode 2 shows the section's end value";
        ASSERT_EQ(row.currentPoint, 0);
        ASSERT_TRUE(::Test::pumpUntil([] { return previewCentre() > 0; }, 20000)) << "no frame on show";
        const double before = previewCentre();
        const size_t steps = undoSteps();

        openField(row.startSlider);
        ASSERT_TRUE(row.startSlider.edit.visible) << "the click opens the field";
        SettingTest::typeText("1+2");
        enter();
        EXPECT_FALSE(row.startSlider.edit.visible);
        EXPECT_EQ(xValues(*o.f), (std::vector<int32_t>{300, 5000})) << "3.00 at the shown point";
        EXPECT_EQ(xValues(*o.p), (std::vector<int32_t>{300, 2000})) << "the peer with the same movement";
        EXPECT_EQ(xValues(*o.q), (std::vector<int32_t>{700})) << "the peer with another movement";
        EXPECT_EQ(xValues(*r), (std::vector<int32_t>{400, 500, 600})) << "the peer with another value count";
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_FALSE(undo().stepOpen);
        EXPECT_TRUE(previewCentreNear(before + 3)) << previewCentre() - before;

        // Undo through the shortcut key: F, P and the frame as they were.
        QTest::keyClick(mainSurface(), Qt::Key_Z, Qt::ControlModifier);
        pump();
        EXPECT_EQ(xValues(*o.f), (std::vector<int32_t>{0, 5000}));
        EXPECT_EQ(xValues(*o.p), (std::vector<int32_t>{1000, 2000}));
        EXPECT_EQ(xValues(*o.q), (std::vector<int32_t>{700}));
        EXPECT_TRUE(previewCentreNear(before)) << previewCentre() - before;

        // Text that is no finite number, pasted whole or typed on: nothing changes, no step.
        const size_t afterUndo = undoSteps();
        for (const wchar_t* text : {L"0/0", L"1/0", L"-1/0"}) {
            auto& slider = xRow(o.f).startSlider;
            openField(slider);
            ClipboardText clipboard(text);
            QTest::keyClick(mainSurface(), Qt::Key_V, Qt::ControlModifier);
            pump();
            EXPECT_EQ(slider.edit.text, text);
            enter();
            EXPECT_EQ(xValues(*o.f), (std::vector<int32_t>{0, 5000})) << System::toUtf8(text);
        }
        {
            // "0.00" then "/0" and "*0": each text on the way reads as 0.00, infinity or NaN.
            auto& slider = xRow(o.f).startSlider;
            openField(slider);
            QTest::keyClick(mainSurface(), Qt::Key_End);
            SettingTest::typeText("/0*0");
            EXPECT_EQ(slider.edit.text, L"0.00/0*0");
            enter();
        }
        EXPECT_EQ(xValues(*o.f), (std::vector<int32_t>{0, 5000}));
        EXPECT_EQ(xValues(*o.p), (std::vector<int32_t>{1000, 2000}));
        EXPECT_EQ(undoSteps(), afterUndo) << "no value changed: no step";

        // Under a decimal-comma locale the typed 2.5 is 2.50.
        ::Test::DecimalCommaLocale comma;
        if (!comma.active()) {
            std::printf("[  SKIPPED ] no decimal-comma locale could be made\n");
            return;
        }
        openField(xRow(o.f).startSlider);
        SettingTest::typeText("2.5");
        enter();
        EXPECT_EQ(xValues(*o.f), (std::vector<int32_t>{250, 5000}));
        EXPECT_EQ(xValues(*o.p), (std::vector<int32_t>{250, 2000}));
    });
}

// Every change of the typed text is applied, so expressions are evaluated half typed: "-" and "-5*"
// fail and fall through to the plain number (nothing, then -5), "2*(" reads as 2, and none of it
// writes an error line, only verbose ones. The expression evaluator's other callers still get its
// error lines.
TEST(NumberEditor, HalfTypedExpressionsFallThroughWithoutErrorLines) {
    runInProgram([] {
        const Objects o = makeObjects();
        {
            ::Test::LogCapture log;
            openField(xRow(o.f).startSlider);
            SettingTest::typeText("-");
            EXPECT_EQ(xValues(*o.f)[0], 0) << "\"-\" is no number";
            SettingTest::typeText("5*");
            enter();
            EXPECT_EQ(xValues(*o.f)[0], -500);
            openField(xRow(o.f).startSlider);
            SettingTest::typeText("2*(");
            enter();
            EXPECT_EQ(xValues(*o.f)[0], 200);
            int failures = 0;
            for (const auto& line : log.lines()) {
                EXPECT_NE(line.type, "ERROR") << line.tag << ": " << line.text;
                failures += line.type == "VERBOSE" && line.text.find("loadstring failed") != std::string::npos;
            }
            EXPECT_EQ(failures, 4) << "\"-\", \"-5*\", \"2*\" and \"2*(\" each failed";
        }
        ::Test::LogCapture log;
        EXPECT_THROW(Window::windowHooks().executeCalc("-"), std::exception);
        EXPECT_EQ(log.count("ERROR", "Exception", "loadstring failed"), 1);
    });
}

// Drag amounts with "SliderMoveMode" 0 (one shown unit per pixel, times "SliderMoveRatio"): at 27 %
// a pixel is 27 positions of 0.01, the snap 25 (100, 50, 25: the first not above 27) and the fine step
// 1 (100, 50, 25, 5, 1 while ten of it exceed 27).
TEST(NumberEditor, DragMovesByTheSnappedAmountAndShiftMidwayGoesOnFromTheValueReached) {
    runInProgram([] {
        auto& w = window();
        const int savedMode = w.sliderMoveMode, savedRatio = w.sliderMoveRatio;
        w.sliderMoveMode = 0;
        w.sliderMoveRatio = 27;
        w.refreshSettings();
        pump();
        const Objects o = makeObjects();
        auto& slider = xRow(o.f).startSlider;
        ASSERT_GT(slider.sliderButton.visibleRect.w, 0);
        const size_t steps = undoSteps();
        const QPoint start = middleOf(slider.sliderButton);

        // 40 pixels: r = 40 x 27 = 1080, less 1080 mod 25 = 5: 1075.
        advanceClickClock();
        QTest::mouseMove(mainSurface(), start);
        QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, start);
        for (int dx = 10; dx <= 40; dx += 10)
            moveHolding(start + QPoint(dx, 0), Qt::LeftButton, Qt::NoModifier);
        QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 0));
        pump();
        EXPECT_EQ(xValues(*o.f), (std::vector<int32_t>{1075, 5000}));
        EXPECT_EQ(xValues(*o.p), (std::vector<int32_t>{1075, 2000}));
        EXPECT_EQ(xValues(*o.q), (std::vector<int32_t>{700}));
        EXPECT_EQ(undoSteps(), steps + 1) << "the drag is one step";

        // 20 pixels: 540 less 15, 525.
        auto& again = xRow(o.f).startSlider;
        const QPoint from = middleOf(again.sliderButton);
        advanceClickClock();
        QTest::mouseMove(mainSurface(), from);
        QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, from);
        moveHolding(from + QPoint(10, 0), Qt::LeftButton, Qt::NoModifier);
        moveHolding(from + QPoint(20, 0), Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(xOf(*o.f).values[0], 1075 + 525);
        // Shift goes down; the next move restarts the drag there from the value reached, then 20
        // pixels at the fine step.
        QTest::keyPress(mainSurface(), Qt::Key_Shift);
        moveHolding(from + QPoint(21, 0), Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(xOf(*o.f).values[0], 1075 + 525);
        moveHolding(from + QPoint(31, 0), Qt::LeftButton, Qt::ShiftModifier);
        moveHolding(from + QPoint(41, 0), Qt::LeftButton, Qt::ShiftModifier);
        QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::ShiftModifier, from + QPoint(41, 0));
        QTest::keyRelease(mainSurface(), Qt::Key_Shift);
        pump();
        EXPECT_EQ(xValues(*o.f), (std::vector<int32_t>{1075 + 525 + 20, 5000}));
        EXPECT_EQ(undoSteps(), steps + 2);

        w.sliderMoveMode = savedMode;
        w.sliderMoveRatio = savedRatio;
        w.refreshSettings();
    });
}

// Which points the sliders edit, by "SectionViewMode", value count and shown point; and the two
// sliders of a row too narrow for them.
TEST(NumberEditor, SlidersShowTheShownPointOrTheSectionAndNarrowRowsGiveOnePixelEach) {
    runInProgram([] {
        auto f = figureWith(0, 0, 99, {});
        focus(f);
        auto& w = window();
        const int savedMode = w.sectionViewMode;
        auto& panel = *w.panels.at(static_cast<size_t>(w.panelIndexOf(f->effects.at(1).get())));
        auto& x = xOf(*f);
        const auto savedValues = x.values;
        struct Case {
            int mode, count, shown;
            bool end;
            int point;
        };
        for (const Case& c : {Case{2, 5, 4, true, 3}, Case{2, 5, 1, true, 1}, Case{1, 3, 1, false, 1},
                              Case{1, 3, 5, false, 2}, Case{1, 2, 1, true, 0}, Case{0, 2, 1, false, 1},
                              Case{2, 1, 3, false, 0}}) {
            SCOPED_TRACE(::testing::Message()
                         << "mode " << c.mode << " count " << c.count << " shown " << c.shown);
            x.values.clear();
            for (int i = 0; i < c.count; ++i)
                x.values.push_back(100 * (i + 1));
            w.sectionViewMode = c.mode;
            w.shownPoint = c.shown;
            Component::EffectItemEditContext context{panel, panel.children, &panel.effect, &w, nullptr};
            Component::EffectItemNumberControl row(context, x);
            EXPECT_EQ(row.endShown(), c.end);
            EXPECT_EQ(row.currentPoint, c.point);
            EXPECT_EQ(row.endSlider.visible, c.end);
            const int first = std::clamp(c.point, 0, c.count - 1);
            EXPECT_EQ(row.startSlider.value, 100 * (first + 1));
            EXPECT_EQ(row.startSlider.startMark, c.point == 0);
            EXPECT_EQ(row.startSlider.endMark, c.point + 1 == c.count);
            if (c.end) {
                EXPECT_EQ(row.endSlider.value, 100 * (c.point + 2));
                EXPECT_EQ(row.endSlider.endMark, c.point + 2 == c.count);
                // Half of the value area less one each, the end slider against its right edge.
                const int area = row.fullRect.w - 3 * row.marginWidth - row.labelWidth;
                EXPECT_EQ(row.startSlider.fullRect.w, area / 2 - 1);
                EXPECT_EQ(row.endSlider.fullRect.x + row.endSlider.fullRect.w,
                          row.fullRect.x + 2 * row.marginWidth + row.labelWidth + area);
            }
        }
        // A value area under 6 pixels: both sliders one pixel wide.
        x.values = {100, 200};
        w.sectionViewMode = 2;
        w.shownPoint = 0;
        Component::EffectItemEditContext context{panel, panel.children, &panel.effect, &w, nullptr};
        Component::EffectItemNumberControl narrow(context, x);
        const Window::Rect r = narrow.fullRect;
        narrow.setRect(r.x, r.y, r.x + 3 * narrow.marginWidth + narrow.labelWidth + 5, r.y + r.h);
        narrow.procMove();
        EXPECT_EQ(narrow.startSlider.fullRect.w, 1);
        EXPECT_EQ(narrow.endSlider.fullRect.w, 1);
        x.values = savedValues;
        w.sectionViewMode = savedMode;
    });
}

// The movement menu's commands: a new movement reaches F and the selected objects' X in one step
// that undo takes back; the movement X already has records nothing; a flag toggles on F and on the
// peer with the same movement only.
TEST(NumberEditor, MovementCommandsWriteFocusAndPeersInOneStep) {
    runInProgram([] {
        const Objects o = makeObjects();
        auto& effects = System::Singleton<Effect::EffectService>::get();
        // Alone, F choosing the movement it has: nothing recorded.
        Edit::EditCommand::clearSelection(scene());
        size_t steps = undoSteps();
        xRow(o.f).updateMovement(o.f, effects.findMovement(L"直線移動"));
        pump();
        EXPECT_EQ(undoSteps(), steps) << "the movement it has";
        edit().selectObject(o.p, false);
        edit().selectObject(o.q, false);
        pump();
        steps = undoSteps();
        xRow(o.f).updateMovementFlag(o.f, Effect::EffectItemNumber::FlagAccelerate);
        pump();
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_NE(xOf(*o.f).flags & Effect::EffectItemNumber::FlagAccelerate, 0u);
        EXPECT_NE(xOf(*o.p).flags & Effect::EffectItemNumber::FlagAccelerate, 0u);
        EXPECT_EQ(xOf(*o.q).flags & Effect::EffectItemNumber::FlagAccelerate, 0u) << "another movement";
        xRow(o.f).updateMovement(o.f, effects.findMovement(L"瞬間移動"));
        pump();
        EXPECT_EQ(undoSteps(), steps + 2);
        for (const auto& object : {o.f, o.p, o.q})
            EXPECT_STREQ(xOf(*object).movement->name, L"瞬間移動");
        undo().undo();
        pump();
        EXPECT_STREQ(xOf(*o.f).movement->name, L"直線移動");
        EXPECT_STREQ(xOf(*o.q).movement->name, L"移動無し");
        EXPECT_EQ(xValues(*o.q), (std::vector<int32_t>{700}));
        // The rebuilt row names the movement in its label's tip.
        EXPECT_EQ(xRow(o.f).labelButton.toolTipText, L"直線移動");
    });
}

} // namespace
