// The layer setting window on the running program: shown from the timeline's layer menu, edited with
// its sliders and its lock toggle by mouse and keys, each gesture one undo step.

#include "tests/ui/panels/layer/layer_panel_input.h"

#include "edit/layer.h"
#include "ui/panels/layer_setting_component.h"
#include "ui/setting/setting_component.h"

#include <cmath>

namespace {

using namespace TimelineTest;
using namespace LayerPanelTest;
using Component::LayerSettingComponent;

LayerSettingComponent& layerWindow() {
    auto* w = LayerSettingComponent::current();
    if (!w)
        throw std::runtime_error("no layer setting window");
    return *w;
}

const std::shared_ptr<Edit::Layer>& layerRecord(int layer) {
    return scene().getLayer(layer).layer;
}

// Objects on layers 0, 2 and 4, so that those slots exist, and the timeline at its top.
void fillLayers() {
    addFigure(0, 0, 9);
    addFigure(2, 0, 9);
    addFigure(4, 0, 9);
    timeline().setScroll(0, 0);
    pump();
}

// The window shown for layer by the timeline's "レイヤーを設定".
void showFor(int layer) {
    layerMenu(layer, L"レイヤーを設定");
    ASSERT_FALSE(layerWindow().isHidden());
    ASSERT_EQ(layerWindow().target, layerRecord(layer));
}

// A click on a slider's number opens its field; the text typed and Enter.
void typeInto(Control::SliderInputControl& slider, const char* text) {
    SettingTest::click(slider.sliderButton);
    SettingTest::typeText(text);
    QTest::keyClick(mainSurface(), Qt::Key_Return);
    pump();
}

TEST(LayerSettingWindow, TheLayerMenuShowsTheLayerAndPickedLayersAreFollowedOnlyWithTheOption) {
    runInProgram([] {
        fillLayers();
        auto& w = layerWindow();
        ASSERT_TRUE(w.isHidden()) << "hidden until asked for";
        EXPECT_EQ(w.title.titleText.text, L"レイヤー設定");
        showFor(2);
        EXPECT_EQ(w.title.titleText.text, edit().getLayerName(2));
        EXPECT_EQ(edit().getLayerName(2), L"Layer3");
        EXPECT_GT(w.sliders[LayerSettingComponent::RowVolume]->sliderButton.visibleRect.w, 0) << "laid out";

        // A layer picked in the timeline is the current layer; the window stays on layer 2.
        layerMenu(4, nullptr);
        EXPECT_EQ(scene().cursorLayer, 4);
        EXPECT_EQ(w.target, layerRecord(2));

        // The window menu's option: picked layers become the target from now on.
        const auto& menuButton = *w.title.iconButtons.at(0);
        clickForMenu(menuButton, [](Platform::MenuHandle menu) {
            return itemId(subMenuAt(menu, {L"オプション"}), L"レイヤー選択時に設定対象レイヤーを変更");
        });
        EXPECT_EQ(w.clickLayerChangeTarget, 1);
        layerMenu(0, nullptr);
        EXPECT_EQ(w.target, layerRecord(0));
        EXPECT_EQ(w.title.titleText.text, L"Layer1");

        // Without the option "レイヤーを設定" on a shown window takes the current layer.
        w.clickLayerChangeTarget = 0;
        layerMenu(4, nullptr);
        EXPECT_EQ(w.target, layerRecord(0));
        layerMenu(4, L"レイヤーを設定");
        EXPECT_EQ(w.target, layerRecord(4));

        // The shown layer deleted: the window falls back to the current layer's new record.
        const auto deleted = w.target;
        layerMenu(4, L"レイヤーを削除");
        EXPECT_NE(w.target, deleted);
        EXPECT_EQ(w.target, layerRecord(scene().cursorLayer));
    });
}

TEST(LayerSettingWindow, DraggingTheVolumeFrom100To150IsOneUndoStep) {
    runInProgram([] {
        fillLayers();
        showFor(2);
        auto& w = layerWindow();
        // One shown unit (0.1 volume is a tenth of it) per pixel.
        auto& setting = *Component::SettingComponent::current();
        const int savedMode = setting.sliderMoveMode, savedRatio = setting.sliderMoveRatio;
        setting.sliderMoveMode = 0;
        setting.sliderMoveRatio = 100;
        w.procMove();
        auto& slider = *w.sliders[LayerSettingComponent::RowVolume];
        EXPECT_EQ(slider.getValue(), 100.0);
        const size_t steps = undoSteps();
        const auto record = layerRecord(2);

        const QPoint start = middleOf(slider.sliderButton);
        advanceClickClock();
        QTest::mouseMove(mainSurface(), start);
        QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, start);
        for (int dx = 10; dx <= 50; dx += 10)
            moveHolding(start + QPoint(dx, 0), Qt::LeftButton, Qt::NoModifier);
        EXPECT_FLOAT_EQ(record->volume, 150.0f) << "each move is written at once";
        QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, start + QPoint(50, 0));
        pump();
        EXPECT_FLOAT_EQ(record->volume, 150.0f);
        EXPECT_EQ(undoSteps(), steps + 1) << "the drag is one step";
        EXPECT_FALSE(undo().stepOpen);

        SettingTest::undoKey();
        EXPECT_FLOAT_EQ(record->volume, 100.0f);
        EXPECT_EQ(slider.getValue(), 100.0) << "the slider follows the undo";
        EXPECT_EQ(slider.text, L"100.0");

        setting.sliderMoveMode = savedMode;
        setting.sliderMoveRatio = savedRatio;
        w.procMove();
    });
}

// Typed values: X and Y round halves away from zero; volume and balance keep tenths.
TEST(LayerSettingWindow, TypedValuesAreRoundedToTheFieldAndEachIsOneUndoStep) {
    runInProgram([] {
        fillLayers();
        showFor(2);
        auto& w = layerWindow();
        const auto record = layerRecord(2);
        struct Case {
            LayerSettingComponent::Row row;
            const char* typed;
            double stored;
        } cases[] = {
            {LayerSettingComponent::RowX, "12.5", 13},
            {LayerSettingComponent::RowX, "12.34", 12},
            {LayerSettingComponent::RowX, "-12.5", -13},
            {LayerSettingComponent::RowY, "-7.5", -8},
            {LayerSettingComponent::RowVolume, "12.34", 12.3},
            {LayerSettingComponent::RowBalance, "-33.26", -33.3},
        };
        const auto stored = [&](LayerSettingComponent::Row row) -> double {
            switch (row) {
            case LayerSettingComponent::RowX:
                return record->x;
            case LayerSettingComponent::RowY:
                return record->y;
            case LayerSettingComponent::RowVolume:
                return record->volume;
            default:
                return record->balance;
            }
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            const size_t steps = undoSteps();
            typeInto(*w.sliders[c.row], c.typed);
            EXPECT_NEAR(stored(c.row), c.stored, 1e-4);
            EXPECT_EQ(undoSteps(), steps + 1);
        }
        EXPECT_EQ(record->x, -13);
        SettingTest::undoKey();
        EXPECT_FLOAT_EQ(record->balance, 0.0f) << "the last entry undone alone";
        EXPECT_FLOAT_EQ(record->volume, 12.3f);
    });
}

// The toggle locks the layer the window shows, also when the user has picked another layer since.
TEST(LayerSettingWindow, TheLockToggleLocksTheShownLayer) {
    runInProgram([] {
        fillLayers();
        showFor(2);
        auto& w = layerWindow();
        layerMenu(4, nullptr);
        ASSERT_EQ(scene().cursorLayer, 4);
        ASSERT_EQ(w.target, layerRecord(2));
        EXPECT_FALSE(w.lockToggle->checked);
        const size_t steps = undoSteps();

        SettingTest::click(*w.lockToggle);
        EXPECT_TRUE(layerRecord(2)->lock);
        EXPECT_FALSE(layerRecord(4)->lock) << "not the current layer";
        EXPECT_TRUE(w.lockToggle->checked);
        EXPECT_EQ(undoSteps(), steps + 1);

        SettingTest::undoKey();
        EXPECT_FALSE(layerRecord(2)->lock);
        EXPECT_FALSE(w.lockToggle->checked) << "the toggle follows the undo";
    });
}

} // namespace
