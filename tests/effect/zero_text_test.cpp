// The zero text of number and integer items: what the setting window shows for 0. It belongs to the
// item as declared (a clone takes it, values copied over it keep it, values copied from it give none),
// it is never part of the item's text, and the built-in effects give it exactly where their item
// tables do.

#include "core/text.h"
#include "effect/builtin_registration.h"
#include "effect/effect_item_media.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "tests/effect/effect_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

using namespace Effect;
using namespace EffectTest;

using Registry = HostFixture;

const wchar_t* zeroTextOf(const EffectItem& item) {
    if (const auto* number = dynamic_cast<const EffectItemNumber*>(&item))
        return number->zeroText();
    if (const auto* integer = dynamic_cast<const EffectItemInteger*>(&item))
        return integer->zeroText();
    return nullptr;
}

// The zero text as a text; "(none)" when the item has none.
std::wstring zeroOf(const EffectItem& item) {
    const wchar_t* text = zeroTextOf(item);
    return text ? text : L"(none)";
}

struct Items : EffectBase {
    Items() : EffectBase(L"テスト零", KindFilter, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Items>(); }
    EffectItemNumber number{items, L"数", 0, -10, 10, 0.01};
    EffectItemInteger integer{items, L"整数", 0, -10, 10};
    EffectItemLayerObject layer{items, L"層", 0, 0, 100};
};

// Each case: one item of the declaring effect, the same item of a plain one, a value to put in.
struct ZeroCase {
    const char* name;
    EffectItem& (*pick)(Items& effect);
    const char* value;
    const char* zeroTextForm;
};

TEST(ZeroText, BelongsToTheDeclaredItemAndNeverToItsValueOrText) {
    const ZeroCase cases[] = {
        {"number", [](Items& e) -> EffectItem& { return e.number; }, "2.50", "0.00"},
        {"integer", [](Items& e) -> EffectItem& { return e.integer; }, "3", "0"},
        {"layer object", [](Items& e) -> EffectItem& { return e.layer; }, "4", "0"},
    };
    for (const ZeroCase& c : cases) {
        SCOPED_TRACE(c.name);
        Items declaring, plain;
        EffectItem& item = c.pick(declaring);
        EffectItem& other = c.pick(plain);
        EXPECT_EQ(zeroOf(item), L"(none)") << "none unless given";
        if (auto* number = dynamic_cast<EffectItemNumber*>(&item))
            number->setZeroText(L"既定値");
        else
            static_cast<EffectItemInteger&>(item).setZeroText(L"既定値");
        EXPECT_EQ(zeroOf(item), L"既定値");

        // The text form is the number's, at 0 too, and reading a value keeps the zero text.
        EXPECT_EQ(item.toString(), c.zeroTextForm);
        EXPECT_EQ(item.toString(), other.toString());
        EXPECT_TRUE(item.equals(other)) << "a zero text is no value";
        item.fromString(c.value);
        EXPECT_EQ(item.toString(), c.value);
        EXPECT_EQ(zeroOf(item), L"既定値");

        // Values copied over it keep it; a clone takes it; values copied from it give none.
        item.copyValue(other);
        EXPECT_EQ(item.toString(), c.zeroTextForm);
        EXPECT_EQ(zeroOf(item), L"既定値");
        const auto clone = item.clone();
        EXPECT_EQ(zeroOf(*clone), L"既定値");
        other.fromString(c.value);
        other.copyValue(item);
        EXPECT_EQ(other.toString(), c.zeroTextForm);
        EXPECT_EQ(zeroOf(other), L"(none)");
    }
}

// A number item's zero text is kept with its rare lists: emptying them, a movement change and a
// curve copied over it keep it.
TEST(ZeroText, ANumberKeepsItThroughItsListsAndMovements) {
    Items declaring, curved;
    declaring.number.setZeroText(L"---");
    curved.number.setLists({0.1, 0.2, 0.3, 0.4}, {5});
    declaring.number.setLists({0.25, 0.1, 0.25, 0.9}, {});
    declaring.number.setLists({}, {});
    declaring.number.changeMovement(findBuiltInMovement(LinearMove::Name), 2);
    EXPECT_EQ(zeroOf(declaring.number), L"---");
    declaring.number.copyValue(curved.number);
    EXPECT_EQ(declaring.number.curve(), curved.number.curve());
    EXPECT_EQ(zeroOf(declaring.number), L"---");
    declaring.number.setZeroText(nullptr);
    EXPECT_EQ(zeroOf(declaring.number), L"(none)");
    EXPECT_EQ(declaring.number.curve(), curved.number.curve());
}

TEST_F(Registry, TheBuiltinEffectsGiveZeroTextsWhereTheirItemTablesDoAndWriteNumbers) {
    struct Given {
        const wchar_t* effect;
        const wchar_t* label;
        const wchar_t* zero;
        const char* fileText; // the value's text at 0
    };
    const Given given[] = {
        {L"カメラ制御", L"目標レイヤー", L"---", "0"},   {L"カメラ制御", L"焦点レイヤー", L"---", "0"},
        {L"カメラ制御", L"視野角", L"既定値", "0.00"},   {L"音声波形表示", L"横解像度", L"---", "0"},
        {L"音声波形表示", L"横スペース", L"---", "0"}, {L"音声波形表示", L"縦スペース", L"---", "0"},
    };
    using Key = std::pair<std::wstring, std::wstring>;
    std::map<Key, std::wstring> expected;
    for (const Given& g : given)
        expected[{g.effect, g.label}] = g.zero;

    EffectService registry;
    std::map<Key, std::wstring> found;
    size_t effects = 0;
    for (const BuiltinEffectRow& row : builtinEffectTable()) {
        if (!row.registerClass)
            continue;
        const auto effect = registry.createEffect(row.name);
        ASSERT_TRUE(effect) << System::toUtf8(row.name);
        ++effects;
        for (const EffectItem* item : effect->items)
            if (const wchar_t* zero = zeroTextOf(*item))
                found[{row.name, item->label}] = zero;
    }
    EXPECT_GT(effects, 60u) << "the built-in classes are registered";
    EXPECT_EQ(found, expected);

    // At 0 the file holds the numbers, which read back as 0 with the zero texts still there.
    for (const Given& g : given) {
        SCOPED_TRACE(System::toUtf8(g.label));
        const auto effect = registry.createEffect(g.effect);
        const std::string text = sectionText(*effect);
        EXPECT_NE(text.find("\n" + System::toUtf8(g.label) + "=" + g.fileText + "\r"), std::string::npos) << text;
        EXPECT_EQ(text.find("---"), std::string::npos) << text;
        EXPECT_EQ(text.find(System::toUtf8(L"既定値")), std::string::npos) << text;
        System::IniFile file;
        file.loadMemory(text.c_str());
        const auto loaded = registry.createEffect(g.effect);
        loaded->loadIniSectionParameter(file.getSection("Effect", 0));
        for (size_t i = 0; i < effect->items.size(); ++i) {
            if (effect->items[i]->label != g.label)
                continue;
            EXPECT_TRUE(loaded->items[i]->equals(*effect->items[i]));
            EXPECT_EQ(zeroOf(*loaded->items[i]), g.zero);
        }
    }
}

} // namespace
