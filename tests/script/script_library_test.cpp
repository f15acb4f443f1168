// The basic script functions: random numbers against an implementation of the generator written here
// from its definition, bits, colours, rotation, interpolation, obj.getinfo, obj.data and the
// functions a later part of the library brings.

#include "tests/script/script_fixture.h"

#include <cmath>
#include <cstdint>

namespace {

using namespace ScriptTest;

// The generator as defined: unsigned 64-bit arithmetic, logical shifts.
uint64_t referenceHash(int32_t seed, int32_t frame) {
    // Both inputs are sign-extended to 64 bits first, so a negative seed becomes a large unsigned
    // value instead of wrapping within 32 bits.
    const uint64_t s = static_cast<uint64_t>(static_cast<int64_t>(seed));
    const uint64_t f = static_cast<uint64_t>(static_cast<int64_t>(frame));
    const uint64_t k[4] = {0x137bd137bd137bd1ull, 0x37bd137bd137bd13ull, 0x7bd137bd137bd137ull,
                           0xbd137bd137bd137bull};
    // All steps below wrap modulo 2^64 as unsigned arithmetic; the right shifts bring in zero
    // bits.
    uint64_t x = s * 135829ull + f * 97553ull;
    x = ((x << 17) ^ x ^ k[0]) + s;
    x = ((x >> 19) ^ x ^ k[1]) + f;
    x = ((x << 41) ^ x ^ k[2]) + s;
    x = ((x >> 47) ^ x ^ k[3]) + f;
    uint64_t y = x * 97555ull - (x / 135829ull) * 135829ull;
    y = (y << 17) ^ y ^ k[0];
    y = (y >> 19) ^ y ^ k[1];
    y = (y << 41) ^ y ^ k[2];
    y = (y >> 47) ^ y ^ k[3];
    return y;
}

// Reversed bounds are swapped first; the range is counted in unsigned so a span wider than the
// signed type still fits. Example: rand(1, 100) gives 1 + hash % 100.
int64_t referenceRand(int64_t low, int64_t high, int32_t seed, int32_t frame) {
    if (low > high)
        std::swap(low, high);
    uint64_t range = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
    return static_cast<int64_t>(static_cast<uint64_t>(low) + referenceHash(seed, frame) % range);
}

class ScriptLibrary : public ScriptFixture {
protected:
    // %.17g prints enough digits that std::stod gets back the same double; each call builds a
    // fresh effect from the expression.
    double number(const std::string& expression) {
        auto effect = makeEffect("mes(string.format('%.17g', " + expression + "))");
        return std::stod(System::toUtf8(runMessage(*effect)));
    }
    std::wstring text(const std::string& code) {
        auto effect = makeEffect(code);
        return runMessage(*effect);
    }
};

TEST_P(ScriptLibrary, RandomNumbersFollowTheGenerator) {
    for (int layer : {0, 2, 7}) {
        for (int index : {0, 3}) {
            for (int frame : {0, 10, 999}) {
                SCOPED_TRACE(std::to_string(layer) + "/" + std::to_string(index) + "/" + std::to_string(frame));
                context.layer = layer;
                context.index = index;
                context.frame = frame;
                // The products are taken in unsigned to avoid signed overflow. Example: layer 2,
                // index 3 gives 3826 ^ 2271 = 1581.
                int32_t seed = int32_t(uint32_t(layer) * 1913u) ^ int32_t(uint32_t(index) * 757u);
                EXPECT_EQ(number("rand(1, 100)"), referenceRand(1, 100, seed, frame));
                // A third argument is added to the object's seed.
                EXPECT_EQ(number("rand(-50, 50, 7)"), referenceRand(-50, 50, seed + 7, frame));
                // With a frame given, the object's seed is left out and a seed of -9 gives the
                // same numbers as 9, whatever the layer or index.
                EXPECT_EQ(number("rand(0, 1000, -9, 4)"), referenceRand(0, 1000, 9, 4));
                // rand1 takes the low 32 bits of the hash over 2^32, a value in [0, 1).
                EXPECT_DOUBLE_EQ(number("rand1()"), double(referenceHash(seed, frame) & 0xFFFFFFFFu) / 4294967296.0);
                EXPECT_DOUBLE_EQ(number("rand1(0, 100)"), double(referenceHash(0 + seed, 100) & 0xFFFFFFFFu) / 4294967296.0);
            }
        }
    }
}

TEST_P(ScriptLibrary, RandomEdgeCases) {
    // Reversed bounds are swapped, so both calls give the same draw.
    EXPECT_EQ(number("rand(10, 1)"), number("rand(1, 10)"));
    EXPECT_EQ(number("rand(5, 5)"), 5);
    double first = number("rand1(0, 100)");
    context.frame = 11;
    // With seed and frame given, the object's current frame does not matter.
    EXPECT_EQ(number("rand1(0, 100)"), first);
    double frame11 = number("rand1()");
    context.frame = 12;
    // Without them, the current frame enters the hash.
    EXPECT_NE(number("rand1()"), frame11);
    // The whole 64-bit range: no division by zero.
    EXPECT_NO_THROW(number("rand(-9223372036854775807 - 1, 9223372036854775807)"));
}

TEST_P(ScriptLibrary, BitsColoursAndGeometry) {
    struct Case {
        const char* code;
        const wchar_t* result;
    };
    // 257 splits into red 0, green 1, blue 1; out-of-range channels clamp to 0..255; HSV(255)
    // unpacks pure blue to hue 240; SHIFT works on signed 32 bits, a negative count shifts right
    // and 32 gives 1 back; AND, XOR and OR read their result as unsigned.
    const Case cases[] = {
        {"mes(table.concat({RGB(257)}, ','))", L"0,1,1"},
        {"mes(RGB(300, -5, 128) == RGB(255, 0, 128) and RGB(255, 0, 128))", L"16711808"},
        {"mes(HSV(0, 100, 100))", L"16711680"},
        {"mes(HSV(120, 100, 50))", L"32768"},
        {"mes(string.format('%.3f,%.3f,%.3f', HSV(255)))", L"240.000,100.000,100.000"},
        {"mes(SHIFT(1, 31) .. ' ' .. SHIFT(-8, -1) .. ' ' .. SHIFT(1, 32))", L"-2147483648 -4 1"},
        {"mes(AND(-1, 255) .. ' ' .. XOR(0, -1) .. ' ' .. OR(-1, 0))", L"255 4294967295 4294967295"},
        {"mes(select('#', rotation(1, 2, 3, 4, 5, 6, 7, 8, 9)))", L"0"},
        {"mes(obj.interpolation(0.5, 0, 0, 10, 10))", L"5"},
        {"mes(obj.interpolation(0.3, 4, 7, 7, 9))", L"7"},
        {"local x, y = obj.interpolation(1, 0,0, 1,2, 3,4, 5,6) mes(x .. ',' .. y)", L"3,4"},
        {"mes(table.concat({obj.getinfo('image_max')}, ','))", L"16384,16384"},
        {"mes(obj.getinfo('version'))", L"2002500"},
        {"mes(tostring(obj.getinfo('filter')) .. tostring(obj.getinfo('saving')))", L"falsefalse"},
        {"local b, n, o = obj.getinfo('bpm') mes(b .. ',' .. n .. ',' .. o)", L"120,4,0"},
        {"mes(obj.getinfo('script_path'))", L"/tmp/"},
        {"mes(tostring(pcall(obj.getinfo, 'nothing')))", L"false"},
        {"mes(select(2, pcall(obj.getinfo, 'nothing')))", L"invalid get info name"},
        {"mes(select('#', pcall(obj.draw)))", L"1"}, // no picture: nothing drawn, nothing returned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(text(c.code), c.result);
    }
    // Four points, a zoom of 2 and 90 degrees: (1,0) becomes (0,2) and (0,1) becomes (-2,0);
    // EXPECT_NEAR leaves room for the trigonometry's rounding.
    std::wstring rotated = text("mes(table.concat({rotation(1, 0, 0, 1, -1, 0, 0, -1, 2, 90)}, ','))");
    auto values = System::split(System::toUtf8(rotated), ',');
    const double expected[8] = {0, 2, -2, 0, 0, -2, 2, 0};
    ASSERT_EQ(values.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(std::stod(values[i]), expected[i], 1e-5);
}

TEST_P(ScriptLibrary, SixArgumentColoursFollowTheObjectsProgress) {
    // Frame 10 of an object of frames 5..104: a twentieth of the way.
    EXPECT_EQ(number("RGB(0, 0, 0, 200, 100, 40)"), 10 * 65536 + 5 * 256 + 2);
    context.frame = 104;
    context.time = 104;
    // At the last frame progress is 99/100, not 1: 200 gives 198, 100 gives 99 and 40 × 0.99 =
    // 39.6 rounds to 40.
    EXPECT_EQ(number("RGB(0, 0, 0, 200, 100, 40)"), 198 * 65536 + 99 * 256 + 40);
}

TEST_P(ScriptLibrary, DataBlocksAndDebugPrint) {
    auto effect = makeEffect("--data@buf:16\n--data@none:0\n"
                             "mes(type(obj.data('buf'))) mes(select(2, pcall(obj.data, 'none'))) debug_print('hello')");
    log.lines.clear();
    // A block of 16 gives userdata; a block of size 0 gives no block, so obj.data fails with
    // "invalid data name".
    EXPECT_EQ(runMessage(*effect), L"userdatainvalid data name");
    auto lines = log.ofType("SCRIPT");
    ASSERT_EQ(lines.size(), 1u);
    // debug_print writes one SCRIPT line with the text alone, tagged with the effect's name.
    EXPECT_EQ(lines[0].text, "hello");
    EXPECT_EQ(lines[0].tag, System::toUtf8(L"テスト"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ScriptLibrary, ::testing::ValuesIn(Engines), engineName);

} // namespace
