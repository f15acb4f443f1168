// Zero texts in the object setting window on the program's main window: a new camera control shows
// "既定値" for its view angle and "---" for its two layer rows (number editors), a new waveform display
// "---" in its three integer rows; a value typed shows the number, 0 typed the zero text again; the
// layer range keeps its own "---"; after a language change the translated zero text shows at once.
// It also saves build/screenshots/setting_zero_texts.png, the window with the camera control.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"
#include "tests/support/temp_dir.h"

#include "edit/edit_command.h"
#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "media/render_target_window.h"
#include "tests/support/ui_thread.h"
#include "ui/setting/effect_item_integer_control.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/window_service.h"

#include <QImage>
#include <QTest>

#include <filesystem>
#include <string>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace SettingTest;
namespace fs = std::filesystem;

// The slider of an item's row, scrolled into sight: the number editor's start slider or the integer
// editor's slider.
Control::SliderInputControl& sliderOf(const std::shared_ptr<Edit::Object>& object, const wchar_t* label) {
    const auto& effect = object->effects.at(0);
    Effect::EffectItem& item = itemOf<Effect::EffectItem>(*effect, label);
    Effect::ItemControl row = rowControlOf(effect, item);
    if (!row)
        throw std::runtime_error("no row for " + System::toUtf8(label));
    reveal(*row);
    if (auto* number = dynamic_cast<Component::EffectItemNumberControl*>(row.get()))
        return number->startSlider;
    if (auto* integer = dynamic_cast<Component::EffectItemIntegerControl*>(row.get()))
        return integer->slider;
    throw std::runtime_error("no slider row for " + System::toUtf8(label));
}

std::wstring shownIn(const std::shared_ptr<Edit::Object>& object, const wchar_t* label) {
    return sliderOf(object, label).shownText();
}

// A click on the slider's text, the text typed, Enter.
void typeInto(const std::shared_ptr<Edit::Object>& object, const wchar_t* label, const char* text) {
    Control::SliderInputControl& slider = sliderOf(object, label);
    click(slider.sliderButton);
    ASSERT_TRUE(slider.edit.visible) << "the click opens the field";
    typeText(text);
    QTest::keyClick(mainSurface(), Qt::Key_Return);
    pump();
    ASSERT_FALSE(slider.edit.visible);
}

TEST(ZeroTexts, ANewCameraControlAndWaveformShowThemAndTypedValuesShowNumbers) {
    runInProgram([] {
        widenMainWindow();
        auto camera = Edit::EditCommand::createObject(edit(), Effect::BuiltinName::CameraControl, 0, 0);
        ASSERT_TRUE(camera);
        focus(camera);
        struct Row {
            const wchar_t* label;
            const wchar_t* zero;
            const char* typed;
            const wchar_t* shown;
        };
        const Row cameraRows[] = {
            {L"視野角", L"既定値", "45", L"45.00"},
            {L"目標レイヤー", L"---", "3", L"3"},
            {L"焦点レイヤー", L"---", "2", L"2"},
            {L"対象レイヤー数", L"---", "4", L"4"}, // the layer range's own
        };
        for (const Row& row : cameraRows) {
            SCOPED_TRACE(System::toUtf8(row.label));
            EXPECT_EQ(shownIn(camera, row.label), row.zero);
            typeInto(camera, row.label, row.typed);
            EXPECT_EQ(shownIn(camera, row.label), row.shown);
            typeInto(camera, row.label, "0");
            EXPECT_EQ(shownIn(camera, row.label), row.zero);
        }
        // Numbers without a zero text show 0 as a number.
        EXPECT_EQ(shownIn(camera, L"傾き"), L"0.00");
        EXPECT_EQ(shownIn(camera, L"X"), L"0.00");
        // The values typed reached the item: 0 shown as a text is still the number 0.
        EXPECT_EQ(itemOf<Effect::EffectItemNumber>(*camera->effects[0], L"視野角").values[0], 0);
        typeInto(camera, L"視野角", "60");
        EXPECT_EQ(itemOf<Effect::EffectItemNumber>(*camera->effects[0], L"視野角").values[0], 6000);
        typeInto(camera, L"視野角", "0");

        auto wave = Edit::EditCommand::createObject(edit(), Effect::BuiltinName::WaveImageInput, 1, 0);
        ASSERT_TRUE(wave);
        focus(wave);
        const Row waveRows[] = {
            {L"横解像度", L"---", "16", L"16"},
            {L"横スペース", L"---", "25", L"25"},
            {L"縦スペース", L"---", "5", L"5"},
        };
        for (const Row& row : waveRows) {
            SCOPED_TRACE(System::toUtf8(row.label));
            EXPECT_EQ(shownIn(wave, row.label), row.zero);
            typeInto(wave, row.label, row.typed);
            EXPECT_EQ(shownIn(wave, row.label), row.shown);
            EXPECT_EQ(itemOf<Effect::EffectItemInteger>(*wave->effects[0], row.label).value, std::stoi(row.typed));
            typeInto(wave, row.label, "0");
            EXPECT_EQ(shownIn(wave, row.label), row.zero);
        }
        EXPECT_EQ(shownIn(wave, L"縦解像度"), L"0") << "its table gives no zero text";

        // The window as it is seen, with the camera control in focus.
        focus(camera);
        window().setScroll(0);
        pump();
        auto& w = window();
        const QImage drawn = Window::WindowService::current()->windowTarget->image();
        const QImage shot = drawn.copy(w.rect.x, w.rect.y, w.rect.w, w.rect.h);
        ASSERT_FALSE(shot.isNull());
        const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        EXPECT_TRUE(shot.save(QString::fromStdString((shots / "setting_zero_texts.png").string())));
    });
}

TEST(ZeroTexts, ATranslatedZeroTextFollowsTheLanguage) {
    runInProgram([] {
        // Written after the start, which would otherwise choose the file by itself.
        ::Test::writeFile(::Test::appDataDir() / "Language" / "en.kvl2",
                          "[Effect]\n既定値=Default\n視野角=View angle\n");
        const NoLanguageAtEnd untranslated;
        widenMainWindow();
        auto camera = Edit::EditCommand::createObject(edit(), Effect::BuiltinName::CameraControl, 0, 0);
        ASSERT_TRUE(camera);
        focus(camera);
        const auto& effect = camera->effects.at(0);
        auto& angle = itemOf<Effect::EffectItemNumber>(*effect, L"視野角");
        const auto angleRow = [&]() -> Component::EffectItemNumberControl& {
            return editorOf<Component::EffectItemNumberControl>(effect, angle);
        };
        ASSERT_EQ(angleRow().startSlider.shownText(), L"既定値");

        useLanguage(L"en");
        EXPECT_EQ(angleRow().labelButton.text, L"View angle");
        EXPECT_EQ(angleRow().startSlider.shownText(), L"Default");
        EXPECT_EQ(shownIn(camera, L"目標レイヤー"), L"---");
        EXPECT_EQ(std::wstring(angle.zeroText()), L"既定値") << "the item keeps its own text";
        // Typed in the new language: the number, then the translated text again.
        typeInto(camera, L"視野角", "30");
        EXPECT_EQ(angleRow().startSlider.shownText(), L"30.00");
        typeInto(camera, L"視野角", "0");
        EXPECT_EQ(angleRow().startSlider.shownText(), L"Default");

        useLanguage(L"");
        EXPECT_EQ(angleRow().startSlider.shownText(), L"既定値");
    });
}

} // namespace
