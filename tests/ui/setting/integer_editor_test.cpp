// The integer and layer-range editors on the program's main window, with a time-control object in
// focus and another selected: typed values reach the focus object only, each typing run is one undo
// step, halves round away from zero, and the layer range shows "---" for all layers and recomputes
// the layer's control ranges.

#include "tests/ui/setting/setting_fixture.h"

#include "edit/edit_command.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "ui/setting/effect_item_integer_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"

#include <QTest>

#include <stdexcept>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

Effect::EffectItemInteger& integerOf(const Edit::Object& object, const wchar_t* label) {
    for (Effect::EffectItem* item : object.effects.at(0)->items)
        if (item->label == label)
            if (auto* integer = dynamic_cast<Effect::EffectItemInteger*>(item))
                return *integer;
    throw std::runtime_error("no such item");
}

template <class Row> Row& rowOf(const std::shared_ptr<Edit::Object>& object, const wchar_t* label) {
    auto& w = window();
    const int index = w.panelIndexOf(object->effects.at(0).get());
    if (index < 0)
        throw std::runtime_error("no panel");
    auto row = Component::EffectSettingPanel::findItemControl(*w.panels[static_cast<size_t>(index)],
                                                              integerOf(*object, label));
    auto* editor = dynamic_cast<Row*>(row.get());
    if (!editor)
        throw std::runtime_error("not the expected editor");
    return *editor;
}

// A click on the slider's text, the text typed, Enter.
void typeInto(Control::SliderInputControl& slider, const char* text) {
    advanceClickClock();
    const QPoint at(slider.sliderButton.fullRect.x + slider.sliderButton.fullRect.w / 2,
                    slider.sliderButton.fullRect.y + slider.sliderButton.fullRect.h / 2);
    QTest::mouseMove(mainSurface(), at);
    QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
    pump();
    QTest::keyClicks(mainSurface(), text);
    QTest::keyClick(mainSurface(), Qt::Key_Return);
    pump();
}

int32_t rangeOfLayer(int layer) {
    const auto& ranges = scene().getLayer(layer).controlRanges;
    return ranges.empty() ? -1 : ranges.front().layerCount;
}

TEST(IntegerEditor, TypedValuesReachTheFocusObjectOnlyAndTheLayerRangeRecomputesTheLayer) {
    runInProgram([] {
        auto t = Edit::EditCommand::createObject(edit(), Effect::BuiltinName::TimeControl, 0, 0);
        auto other = Edit::EditCommand::createObject(edit(), Effect::BuiltinName::TimeControl, 1, 0);
        ASSERT_TRUE(t && other);
        focus(t);
        edit().selectObject(other, false);
        pump();
        const size_t steps = undoSteps();

        // "2.5" into 繰り返し: 3 (halves away from zero), the selected object keeps its 1.
        auto& repeat = rowOf<Component::EffectItemIntegerControl>(t, L"繰り返し");
        ASSERT_GT(repeat.slider.sliderButton.visibleRect.w, 0) << "not on show";
        EXPECT_TRUE(repeat.slider.allowExpressions);
        typeInto(repeat.slider, "2.5");
        EXPECT_EQ(integerOf(*t, L"繰り返し").value, 3);
        EXPECT_EQ(integerOf(*other, L"繰り返し").value, 1);
        EXPECT_EQ(undoSteps(), steps + 1);
        // An expression: 2*4 is 8.
        typeInto(rowOf<Component::EffectItemIntegerControl>(t, L"コマ落ち").slider, "2*4");
        EXPECT_EQ(integerOf(*t, L"コマ落ち").value, 8);
        EXPECT_EQ(undoSteps(), steps + 2);

        // The layer range: "---" for all layers; 2 typed acts on two layers, recomputed at once.
        auto& range = rowOf<Component::EffectItemLayerRangeControl>(t, L"対象レイヤー数");
        EXPECT_EQ(range.slider.zeroText, L"---");
        EXPECT_EQ(range.slider.value, 0);
        EXPECT_FALSE(range.slider.allowExpressions);
        EXPECT_FALSE(range.slider.showPositionCursor);
        EXPECT_EQ(rangeOfLayer(0), Edit::LayerObjectList::AllLayers);
        typeInto(range.slider, "2");
        EXPECT_EQ(integerOf(*t, L"対象レイヤー数").value, 2);
        EXPECT_EQ(integerOf(*other, L"対象レイヤー数").value, 0);
        EXPECT_EQ(rangeOfLayer(0), 2);
        EXPECT_EQ(undoSteps(), steps + 3);
        // Ctrl+Z gives back all layers, recomputed too; then the integers step by step.
        QTest::keyClick(mainSurface(), Qt::Key_Z, Qt::ControlModifier);
        pump();
        EXPECT_EQ(integerOf(*t, L"対象レイヤー数").value, 0);
        EXPECT_EQ(rangeOfLayer(0), Edit::LayerObjectList::AllLayers);
        QTest::keyClick(mainSurface(), Qt::Key_Z, Qt::ControlModifier);
        pump();
        EXPECT_EQ(integerOf(*t, L"コマ落ち").value, 1);
        EXPECT_EQ(integerOf(*t, L"繰り返し").value, 3);
    });
}

} // namespace
