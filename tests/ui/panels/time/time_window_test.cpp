// The time-control window on the program's main window: hidden it follows nothing; the number
// editor's time-control icon binds an item and shows it; a time-controlled movement chosen in the
// number editor shows it only while "ShowWindowTargetMovement" is on; the title names the target
// with its linked labels from the item on; the title's menu lists a linked group once; an edit that
// takes the curve flag away unbinds it; a preset stored from the curve and applied again round-trips
// through its .params file.

#include "tests/ui/panels/time/time_fixture.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effect/movement_params.h"
#include "effect/time_curve.h"
#include "platform/window/dialog_window.h"
#include "platform/window/menu.h"
#include "platform/window/message_loop.h"
#include "tests/support/ui_thread.h"
#include "ui/setting/effect_item_number_control.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/window_service.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace TimeTest;

QPoint middleOf(const Window::WindowControl& control) {
    return {control.fullRect.x + control.fullRect.w / 2, control.fullRect.y + control.fullRect.h / 2};
}

QPoint titlePoint() {
    const auto& title = *window().title;
    return {title.fullRect.x + title.fullRect.w / 2, title.fullRect.y + title.fullRect.h / 2};
}

void hideWindow() {
    window().setVisible(false);
    if (auto* windows = System::Singleton<Window::WindowService>::instance())
        windows->updateLayout();
    pump();
}

TEST(TimeWindow, HiddenItFollowsNothingAndTheTimeIconBindsAndShowsIt) {
    runInProgram([] {
        ASSERT_TRUE(window().isHidden());
        const Xyz xyz = linkedTimeControlled();
        EXPECT_EQ(editor().item, nullptr) << "a hidden window follows no focus";

        clickTimeIcon(xyz.object, *xyz.y);
        EXPECT_FALSE(window().isHidden());
        EXPECT_EQ(editor().item, xyz.y);
        EXPECT_EQ(editor().object, xyz.object);
        EXPECT_EQ(window().title->titleText.text, L"図形 [Y,Z,X] 直線移動(時間制御)");

        // Shown, it follows the focus: an object without a time-controlled item unbinds it ...
        const auto plain = SettingTest::figureWith(1, 0, 50, {});
        SettingTest::focus(plain);
        EXPECT_EQ(editor().item, nullptr);
        EXPECT_TRUE(editor().points.empty());
        EXPECT_EQ(window().title->titleText.text, window().getTitle());
        // ... and the figure binds its first time-controlled item again.
        SettingTest::focus(xyz.object);
        EXPECT_EQ(editor().item, xyz.x);
        EXPECT_EQ(window().title->titleText.text, L"図形 [X,Y,Z] 直線移動(時間制御)");

        // An edit that takes the curve flag away ends the binding.
        {
            Edit::UpdateSection section(edit());
            section.timeWindow = true;
            section.objectEvent = true;
            section.targetObject = xyz.object;
            xyz.x->changeMovement(&Effect::findMovementByName(L"直線移動"), 2);
        }
        pump();
        EXPECT_EQ(editor().item, nullptr);
        EXPECT_EQ(window().title->titleText.text, window().getTitle());
    });
}

TEST(TimeWindow, AChosenTimeMovementShowsTheWindowOnlyWhileTheOptionIsOn) {
    runInProgram([] {
        const auto first = SettingTest::figureWith(0, 0, 99, {});
        SettingTest::focus(first);
        ASSERT_TRUE(window().isHidden());
        ASSERT_EQ(window().showWindowTargetMovement, 1);
        auto& x = numberOf(*first, L"X");
        ASSERT_TRUE(clickAndChoose(middleOf(numberRow(first, x).labelButton), L"直線移動(時間制御)"));
        ASSERT_TRUE(x.movement->timeControl);
        EXPECT_FALSE(window().isHidden());
        EXPECT_EQ(editor().item, &x);

        // The option, from the editor's menu, off.
        chooseEditorMenu(middleOf(editor()), L"時間制御の設定対象へ変更した時にウィンドウを表示");
        EXPECT_EQ(window().showWindowTargetMovement, 0);
        hideWindow();
        const auto second = SettingTest::figureWith(1, 0, 99, {});
        SettingTest::focus(second);
        auto& y = numberOf(*second, L"Y");
        ASSERT_TRUE(clickAndChoose(middleOf(numberRow(second, y).labelButton), L"直線移動(時間制御)"));
        ASSERT_TRUE(y.movement->timeControl);
        EXPECT_TRUE(window().isHidden());
        EXPECT_NE(editor().item, &y);
        // The icon still shows it.
        clickTimeIcon(second, y);
        EXPECT_FALSE(window().isHidden());
        EXPECT_EQ(editor().item, &y);
    });
}

TEST(TimeWindow, TheTitleMenuListsALinkedGroupOnceAndBindsTheChoice) {
    runInProgram([] {
        const Xyz xyz = linkedTimeControlled();
        clickTimeIcon(xyz.object, *xyz.z);
        ASSERT_EQ(editor().item, xyz.z);
        std::vector<std::wstring> captions;
        bool shown = false;
        Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
            shown = true;
            const int n = Platform::menuItemCount(menu);
            for (int i = 0; i < n; ++i) {
                std::wstring text;
                Platform::menuItemTextByPosition(menu, i, text);
                captions.push_back(text);
            }
            return n > 0 ? Platform::menuItemId(menu, 0) : 0;
        });
        SettingTest::clickAt(titlePoint());
        Platform::setPopupMenuHook(nullptr);
        pump();
        ASSERT_TRUE(shown);
        EXPECT_EQ(captions, std::vector<std::wstring>{L"図形 [X,Y,Z]"});
        EXPECT_EQ(editor().item, xyz.x);
        EXPECT_EQ(window().title->titleText.text, L"図形 [X,Y,Z] 直線移動(時間制御)");
    });
}

// The name and label fields of the preset dialog, typed and confirmed.
void answerPresetDialog(const QString& name, const QString& label, bool& answered) {
    Platform::setDialogHook([&answered, name, label](Platform::WindowHandle dialog) {
        QWidget* widget = Platform::windowWidget(dialog);
        ASSERT_NE(widget, nullptr);
        const QList<QLineEdit*> fields = widget->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(fields.isEmpty());
        QComboBox* combo = widget->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(combo->lineEdit(), nullptr);
        for (QLineEdit* field : {fields.front(), combo->lineEdit()}) {
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        QTest::keyClicks(fields.front(), name);
        QTest::keyClicks(combo->lineEdit(), label);
        answered = true;
        Platform::clickControl(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId));
    });
}

TEST(TimeWindow, APresetSavedAndAppliedRoundTripsThroughItsParamsFile) {
    runInProgram([] {
        auto& effects = System::Singleton<Effect::EffectService>::get();
        const std::wstring name = L"time_round_trip";
        const std::filesystem::path file =
            System::toUtf8(System::FileName::expanded(L"%Default%/" + name + L".params"));
        std::filesystem::remove(file);

        const Xyz xyz = linkedTimeControlled();
        clickTimeIcon(xyz.object, *xyz.y);
        auto& e = editor();
        chooseEditorMenu(plotPoint(0.35, 0.8), L"制御点を追加");
        const QPoint handle = plotPoint(e.points[1].x + e.points[1].hx, e.points[1].y);
        dragFrom(handle, handle + QPoint(9, 17));
        const std::vector<double> original = e.buildParams();
        ASSERT_EQ(original.size(), 12u);

        bool answered = false;
        answerPresetDialog(QString::fromStdWString(name), QStringLiteral("p34"), answered);
        const QPoint presetButton = middleOf(*window().title->iconButtons.at(0));
        EXPECT_TRUE(clickAndChoose(presetButton, L"現在の設定でプリセットを作成"));
        Platform::setDialogHook(nullptr);
        ASSERT_TRUE(answered);

        // The file holds the curve's numbers; the registry read them back under the file's stem.
        ASSERT_TRUE(std::filesystem::exists(file));
        const auto pairs = Effect::readParamsFile(System::toWide(file.string()));
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].first, "params");
        EXPECT_EQ(pairs[0].second, Effect::formatCurveValues(original));
        Effect::MovementParamsDefine* preset = effects.movementParams.find(name);
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->label, L"p34");
        ASSERT_EQ(preset->params.size(), original.size());
        for (size_t i = 0; i < original.size(); ++i)
            EXPECT_NEAR(preset->params[i], original[i], 5e-7) << i;

        // Linear again by pasting the empty copy buffer, then the preset from its submenu.
        chooseEditorMenu(plotPoint(0.9, 0.1), L"貼り付け");
        EXPECT_TRUE(xyz.x->curve().empty());
        const size_t steps = SettingTest::undoSteps();
        EXPECT_TRUE(clickAndChoose(presetButton, name.c_str()));
        EXPECT_EQ(SettingTest::undoSteps(), steps + 1);
        EXPECT_EQ(xyz.x->curve(), preset->params);
        EXPECT_EQ(xyz.y->curve(), preset->params);
        EXPECT_EQ(xyz.z->curve(), preset->params);
        EXPECT_EQ(e.points, Component::EffectTimeSettingControl::pointsOfParams(preset->params));

        std::filesystem::remove(file);
        effects.movementParams.loadMovementParams();
    });
}

} // namespace
