// Fuzzes the text forms of effect parameters as project, alias, default and old object files hold them.
// The first byte picks the item kind and its step; the rest is the value text. Whatever a number item
// accepts must write a text that reads back to the same values, movement and flags; every other kind
// must write a text that reads back to the same text. An input that starts with "[" is ini text whose
// sections are read into an effect as parameter sections and as old object file sections.

#include "core/ini_file.h"
#include "core/log.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "effect text fuzz check failed: %s [%s]\n", what, text.c_str());
    std::abort();
}

// Steps of effects (powers of ten) and of script headers (anything).
constexpr double steps[] = {1, 0.1, 0.01, 0.001, 0.5, 0.05, 0.25, 3, 1.0 / 3.0, 0.0001};

void numberRoundTrip(uint8_t selector, const std::string& text) {
    std::vector<Effect::EffectItem*> owner;
    Effect::EffectItemNumber item(owner, L"X", 0, -100000, 100000, steps[selector % std::size(steps)]);
    bool read = true;
    try {
        if (selector & 0x80)
            item.fromZnoString(text, L"X", L"effect", true);
        else
            item.fromString(text);
    } catch (const std::exception&) {
        read = false;
    }
    if (item.values.empty())
        fail("the item lost its values", text);
    if (!read)
        return;
    // Values at a few frames of a two-section object are finite numbers. Curve values of absurd size
    // (a curve point at 1e100) extrapolate far beyond the path and may overflow; those are only
    // computed.
    bool moderate = true;
    for (double v : item.curve())
        moderate = moderate && std::fabs(v) <= 1e6;
    Render::ValueContext context;
    const std::vector<int32_t> offsets{7};
    context.object = {0, 20, offsets};
    for (int frame : {0, 7, 13, 20}) {
        context.frame = frame;
        context.time = frame;
        context.updateSectionPosition();
        if (!std::isfinite(item.getValue(context)) && moderate)
            fail("a value that is no finite number", text);
    }
    const std::string written = item.toString();
    std::vector<Effect::EffectItem*> otherOwner;
    Effect::EffectItemNumber again(otherOwner, L"X", 0, -100000, 100000, steps[selector % std::size(steps)]);
    try {
        again.fromString(written);
    } catch (const std::exception&) {
        fail("the written text does not read back", written);
    }
    // Curve and parameter numbers are written with six decimals, so only they may lose digits once.
    if (again.values != item.values || again.movement != item.movement || again.flags != item.flags ||
        again.curve().size() != item.curve().size() || again.params().size() != item.params().size())
        fail("the written text reads back to another item", written);
    if (again.toString() != written)
        fail("the written text does not write back the same", written);
}

void otherKinds(uint8_t selector, const std::string& text) {
    std::vector<Effect::EffectItem*> owner;
    Effect::EffectItemInteger integer(owner, L"i", 0, -10, 10);
    Effect::EffectItemCheck check(owner, L"c", false);
    Effect::EffectItemText textItem(owner, L"text", L"");
    Effect::EffectItemString string(owner, L"s", L"");
    Effect::EffectItemColor color(owner, L"color", 0xffffff, true, false);
    Effect::EffectItemData data(owner, L"d", 8, nullptr);
    Effect::EffectItemNumberGroup group(owner, L"g", {}, true);
    static const wchar_t* const znoKeys[] = {L"text", L"color_yc", L"no_color", L"color"};
    const wchar_t* key = znoKeys[selector % std::size(znoKeys)];
    for (Effect::EffectItem* item : owner) {
        try {
            if (selector & 0x40)
                item->fromZnoString(text, key, L"effect", (selector & 0x20) != 0);
            else if (selector & 0x20)
                item->fromStringAlt(text);
            else
                item->fromString(text);
        } catch (const std::exception&) {
            continue;
        }
        // What an item writes stands on one file line, and a copy of it reads back to the same text.
        const std::string written = item->toString();
        if (written.find('\n') != std::string::npos || (!written.empty() && written.back() == '\r'))
            fail("a text that no file line holds", written);
        auto copy = item->clone();
        try {
            copy->fromString(written);
        } catch (const std::exception&) {
            fail("the written text does not read back", written);
        }
        if (copy->toString() != written)
            fail("the written text does not write back the same", written);
    }
}

// An effect with items of several kinds, read from every section of the text as a parameter section
// and as an old object file section.
struct FuzzEffect : Effect::EffectBase {
    static constexpr wchar_t Name[] = L"fuzz";
    FuzzEffect() : EffectBase(Name, 3, 1) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FuzzEffect>(); }

    Effect::EffectItemNumber x{items, L"X", 0, -2000, 2000, 0.01};
    Effect::EffectItemNumber y{items, L"Y", 1, -50, 50, 0.25};
    Effect::EffectItemCheck check{items, L"check", false};
    Effect::EffectItemText text{items, L"text", L""};
    Effect::EffectItemColor color{items, L"color", 0xffffff, true, false};
    Effect::EffectItemInteger integer{items, L"integer", 0, -10, 10};
    Effect::EffectItemData data{items, L"data", 4, nullptr};
};

void sections(const uint8_t* data, size_t size) {
    System::IniFile ini;
    ini.loadMemory(reinterpret_cast<const char*>(data), size);
    for (const auto& [name, section] : ini) {
        FuzzEffect effect;
        const auto ref = ini.getSection(name.c_str());
        try {
            effect.loadIniSectionParameter(ref);
        } catch (const std::exception&) {
        }
        try {
            effect.loadZnoSectionParameter(ref);
        } catch (const std::exception&) {
        }
        for (const Effect::EffectItem* item : effect.items)
            (void)item->toString();
        FuzzEffect copy;
        copy.setItemData(effect);
        for (size_t i = 0; i < effect.items.size(); ++i) {
            if (!copy.items[i]->equals(*effect.items[i]))
                fail("a copied item differs", name);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] == '[') {
        sections(data, size);
        return 0;
    }
    const uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (selector & 0x01)
        otherKinds(static_cast<uint8_t>(selector >> 1), text);
    else
        numberRoundTrip(static_cast<uint8_t>(selector >> 1), text);
    return 0;
}
