#pragma once
// Small effects of the tests' own and a fixture that gives the effect framework a settings document
// and records the error boxes it shows.

#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_host.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace EffectTest {

using namespace Effect;

template <const wchar_t* Name, uint8_t Kind, uint8_t Media>
struct Simple : EffectBase {
    static constexpr const wchar_t* NameText = Name;
    Simple() : EffectBase(Name, Kind, Media) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Simple>(); }
};

inline constexpr wchar_t BlurName[] = L"テストぼかし";
inline constexpr wchar_t ShiftName[] = L"テストずらし";
inline constexpr wchar_t PictureName[] = L"テスト画像";

// A filter with one item of several kinds.
struct TestBlur : EffectBase {
    static constexpr const wchar_t* Name = BlurName;
    TestBlur() : EffectBase(Name, KindFilter, MediaVideo) {
        category = L"ぼかし";
        filterObject = 1;
    }
    EffectItemNumber amount{items, L"範囲", 5, 0, 500, 1};
    EffectItemCheck fixed{items, L"サイズ固定", false};
    EffectItemColor color{items, L"色", 0xffffff};
    EffectItemGroupLabel groupLabel{items, L"詳細"};
    EffectItemString note{items, L"メモ", L""};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestBlur>(); }
    int commonResources = 0;
    const EffectBase* sharedFrom = nullptr;
    void createCommonResource() override { ++commonResources; }
    void shareResource(const EffectBase* prototype) override { sharedFrom = prototype; }
};

struct TestShift : EffectBase {
    static constexpr const wchar_t* Name = ShiftName;
    TestShift() : EffectBase(Name, KindFilter, MediaVideo) { category = L"変形"; }
    EffectItemInteger distance{items, L"距離", 10, 0, 100};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestShift>(); }
};

// A video input.
struct TestPicture : EffectBase {
    static constexpr const wchar_t* Name = PictureName;
    TestPicture() : EffectBase(Name, KindInput, MediaVideo) {}
    EffectItemText text{items, L"テキスト", L"abc"};
    EffectItemInteger size{items, L"サイズ", 34, 1, 1000};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestPicture>(); }
};

// The outputs the default-output rules look for are the built-in classes every registry registers.
using TestFrameInput = Simple<BuiltinName::FrameLoad, KindInput, MediaVideo>;

// The text an effect writes as section "Effect.0" of a file.
inline std::string sectionText(const EffectBase& effect) {
    ::Test::TempDir dir;
    auto path = System::toWide((dir / "e.ini").string());
    {
        System::IniFile::Save writer(path.c_str());
        writer.writeSection("Effect.0");
        effect.saveIniSectionParameter(writer);
        writer.close();
    }
    return ::Test::readFile(dir / "e.ini");
}

// The host of the effect framework in a test: a settings document, recorded boxes, answers to the
// questions; everything is put back when it ends.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto& hooks = hostHooks();
        saved_ = hooks;
        hooks.settingsIni = [this] { return &settings; };
        hooks.systemConfig = [this] { return &systemConf; };
        hooks.effectConfig = [this] { return &effectConf; };
        hooks.showError = [this](const std::wstring& text) { errors.push_back(text); };
        hooks.showErrorA = [this](const std::string& text) { errorsA.push_back(text); };
        hooks.showConfirm = [this](const std::wstring& text) {
            questions.push_back(text);
            return confirmAnswer;
        };
    }
    void TearDown() override {
        hostHooks() = saved_;
        // Files written under "%AppData%" stay with this test, also when the whole binary runs in one
        // process.
        for (const wchar_t* folder : {L"%Default%", L"%Preset%", L"%Alias%", L"%Script%"}) {
            std::filesystem::path path(System::toUtf8(System::FileName::expanded(folder)));
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(path, error))
                std::filesystem::remove_all(entry.path(), error);
        }
    }

    System::IniFile settings;
    System::IniFile systemConf;
    System::IniFile effectConf;
    std::vector<std::wstring> errors;
    std::vector<std::string> errorsA;
    std::vector<std::wstring> questions;
    bool confirmAnswer = false;

private:
    HostHooks saved_;
};

} // namespace EffectTest
