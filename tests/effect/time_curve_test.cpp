// Time curves, the curve solver, point interpolation, and the curve preset files and their registry.

#include "core/file_name.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "effect/movement_params.h"
#include "effect/time_curve.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Effect;

TEST(TimeCurve, SymmetricCurveKeepsTheMiddle) {
    const std::vector<double> curve{0.25, 0.25, 0.25, 0.25};
    EXPECT_NEAR(applyCurve(curve, 0.5), 0.5, 1e-9);
    EXPECT_NEAR(applyCurve(curve, 0), 0, 1e-9);
    EXPECT_NEAR(applyCurve(curve, 1), 1, 1e-9);
}

TEST(TimeCurve, FourValuesEqualTheTwoPointList) {
    const std::vector<double> four{0.6, 0.1, 0.3, 0.2};
    // The eight-value form lays out each point as x, y and then two handle values. The four values
    // become the handles of a start point (0, 0) and an end point (1, 1), so both lists must give
    // the same result at every sampled x.
    const std::vector<double> eight{0, 0, 0.6, 0.1, 1, 1, 0.3, 0.2};
    for (double x : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0})
        EXPECT_NEAR(applyCurve(four, x), applyCurve(eight, x), 1e-9) << x;
    // Solved independently from the Bezier formula.
    EXPECT_NEAR(applyCurve(four, 0.25), 0.0881591262447061, 1e-6);
    EXPECT_NEAR(applyCurve(four, 0.5), 0.3064250573383285, 1e-6);
    EXPECT_NEAR(applyCurve(four, 0.8), 0.7709900228888384, 1e-6);
}

TEST(TimeCurve, PointListFindsItsSegment) {
    // Twelve values are three points of four values each, so x picks one of two segments. At x =
    // 0.4 the result is exactly the middle point's y of 0.7.
    const std::vector<double> points{0, 0, 0.2, 0.1, 0.4, 0.7, 0.1, 0.1, 1, 1, 0.3, 0.0};
    EXPECT_NEAR(applyCurve(points, 0.1), 0.08970237193023342, 1e-6);
    EXPECT_NEAR(applyCurve(points, 0.4), 0.7, 1e-6);
    EXPECT_NEAR(applyCurve(points, 0.55), 0.8352885687849961, 1e-6);
    EXPECT_NEAR(applyCurve(points, 0.9), 0.9924501954534923, 1e-6);
    // Past the last point: its y. Before the first: the first segment's start.
    EXPECT_DOUBLE_EQ(applyCurve(points, 1.2), 1);
    // An x of -0.5 lies before the first segment and clamps to that segment's start y of 0.
    EXPECT_NEAR(applyCurve(points, -0.5), 0, 1e-9);
}

TEST(TimeCurve, OtherLengthsAreNoCurve) {
    // Only lists of 4, 8, 12 and so on values form a curve, and an empty list does not. Any other
    // length leaves the time unchanged, so 0.37 comes back as 0.37.
    for (size_t n : {0u, 3u, 5u, 6u, 7u, 9u}) {
        const std::vector<double> values(n, 0.3);
        EXPECT_FALSE(isValidCurve(values));
        EXPECT_DOUBLE_EQ(applyCurve(values, 0.37), 0.37) << n;
    }
}

TEST(TimeCurve, CurvesThatOverflowAreNoCurve) {
    // A point at 1e308 with a handle of 1e308 puts the control value at infinity.
    const std::vector<double> huge{0, 1e308, 0.25, 1e308, 1, 1, 0.25, 0.25};
    // A control value that does not stay finite also counts as no curve, so the input time passes
    // through unchanged.
    EXPECT_DOUBLE_EQ(applyCurve(huge, 0.37), 0.37);
    // A NaN anywhere among the four values likewise leaves 0.6 as it is.
    const std::vector<double> nan{0.25, std::nan(""), 0.25, 0.25};
    EXPECT_DOUBLE_EQ(applyCurve(nan, 0.6), 0.6);
}

TEST(TimeCurve, SolverOfADegenerateSegmentGivesTheMiddle) {
    // If all four controls are equal, every parameter fits. The solver then gives 0.5 and neither
    // fails nor loops.
    EXPECT_DOUBLE_EQ(solveCurveParameter(1, 1, 1, 1, 0.3, 1e-6), 0.5);
    // The controls here run from 2 down to 1 and never reach 0.3. This layout also gives the
    // middle.
    EXPECT_DOUBLE_EQ(solveCurveParameter(2, 1, 1, 1, 0.3, 1e-6), 0.5);
    // A straight control layout is the identity.
    EXPECT_NEAR(solveCurveParameter(0, 1.0 / 3, 2.0 / 3, 1, 0.3, 1e-9), 0.3, 1e-9);
}

TEST(TimeCurve, InterpolatePoint) {
    const Point3 p0{0, 0, 0}, p1{1, 0, 0}, p2{2, 0, 0}, p3{3, 0, 0};
    // Control points 1.5 and 1.5: B(1, 1.5, 1.5, 2; t).
    EXPECT_NEAR(interpolatePoint(0.5, p0, p1, p2, p3).x, 1.5, 1e-12);
    // Traced with the controls 1, 1.5, 1.5, 2 at t = 0.25: 0.421875·1 + 0.421875·1.5 +
    // 0.140625·1.5 + 0.015625·2 = 1.296875.
    EXPECT_NEAR(interpolatePoint(0.25, p0, p1, p2, p3).x, 1.296875, 1e-12);
    // With p1 and p2 equal the segment collapses to that point. The exact equality shows that no
    // rounding creeps in.
    const Point3 same = interpolatePoint(0.7, p0, p1, p1, p3);
    EXPECT_EQ(same.x, 1);
    // At t = 1 the result is p2 in every coordinate, whatever p3 is.
    const Point3 bent = interpolatePoint(1, {0, 0, 0}, {0, 0, 0}, {0, 5, 2}, {9, 9, 9});
    EXPECT_DOUBLE_EQ(bent.y, 5);
    EXPECT_DOUBLE_EQ(bent.z, 2);
}

TEST(TimeCurve, NumbersAsPresetText) {
    // Values are joined with commas and no spaces, in their shortest decimal form. An empty list
    // gives an empty text.
    EXPECT_EQ(formatCurveValues(std::vector<double>{0.25, 1, -0.5, 0, 12.125}), "0.25,1,-0.5,0,12.125");
    EXPECT_EQ(formatCurveValues(std::vector<double>{}), "");
    // Leading blanks and one plus sign are skipped, and parsing stops at the first character that
    // is not part of the number.
    EXPECT_DOUBLE_EQ(readDouble(" +2.5x"), 2.5);
    // The integer reader stops at the decimal point, so -3.5 reads as -3.
    EXPECT_EQ(readInt("-3.5"), -3);
    EXPECT_THROW(readDouble("x"), std::invalid_argument);
    // A value beyond the double range throws out_of_range, not invalid_argument.
    EXPECT_THROW(readDouble("1e999"), std::out_of_range);
    // This value is too large for the integer type that readInt yields.
    EXPECT_THROW(readInt("99999999999"), std::out_of_range);
}

// Numbers read exactly as std::from_chars reads them after the blanks and a lone plus sign: the
// plain decimals of files and every other form, down to the sign of a zero and the last bit.
TEST(TimeCurve, NumbersReadAsFromCharsReadsThem) {
    // The reference gives the error code and value that std::from_chars yields after the same
    // prefix handling that readDouble is expected to apply.
    const auto reference = [](const std::string& text) {
        const char* p = text.c_str();
        // The cast to unsigned char keeps std::isspace defined for bytes above 127.
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        // A plus sign is dropped only when no second sign follows. That way "+-1" and "++1" still
        // start with a sign that from_chars rejects.
        if (*p == '+' && p[1] != '-' && p[1] != '+')
            ++p;
        double value = 0;
        // from_chars reads the longest valid prefix and ignores the rest, as in "-1.5e+3x".
        const auto result = std::from_chars(p, text.c_str() + text.size(), value);
        return std::pair(result.ec, value);
    };
    // These fixed texts cover signed zeros, bare points, exponents, junk after a number, special
    // words and an embedded NUL. Splitting "1.5\0" "7" keeps \07 from becoming one octal escape,
    // and the length 5 keeps the 7 after the NUL.
    std::vector<std::string> texts = {
        "0", "-0", "0.", "-0.0", ".5", "-.5", "5.", "100.00", "-12.50", "0.1", "0.3", "2.675", "1.005",
        "123456789012345", "1234567890.12345", "0.000000000000001", "-999999999999999", "1234567890123456",
        "0.12345678901234567", "9007199254740993", "1.2.3", "12e3", "1e", "1E-2", "-1.5e+3x", "007", "00.0100",
        " \t3.25", "+4.5", "+-1", "--1", "-", ".", "", "x", "-x", "inf", "-nan", "1e999", "0x10", "1,5", "3 4",
        std::string("1.5\0" "7", 5), "99999999999999.9", "0.999999999999999",
    };
    // A fixed seed makes the random texts the same on every run, so a failure can be repeated.
    uint64_t state = 12345;
    const auto next = [&state](uint64_t range) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Shifting away the low bits of the linear congruential state before taking the modulus
        // avoids its least random bits.
        return (state >> 33) % range;
    };
    for (int i = 0; i < 20000; ++i) { // random decimals of 1 to 17 digits, the point anywhere
        const int digits = 1 + static_cast<int>(next(17));
        // The position runs from -1 to digits. Both ends never match any d, so no point is
        // written. For digits = 3 and point = 1 the text is "d.dd".
        const int point = static_cast<int>(next(static_cast<uint64_t>(digits) + 2)) - 1;
        std::string text = next(2) ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += static_cast<char>('0' + next(10));
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const auto [ec, expected] = reference(text);
        if (ec == std::errc::invalid_argument) {
            EXPECT_THROW(readDouble(text), std::invalid_argument) << text;
        } else if (ec == std::errc::result_out_of_range) {
            EXPECT_THROW(readDouble(text), std::out_of_range) << text;
        } else {
            const double read = readDouble(text);
            // Comparing bit patterns separates -0 from 0 and catches a difference in the last bit,
            // which a plain == on doubles would not.
            EXPECT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(expected)) << text;
        }
    }
}

class CurvePresets : public testing::Test {
protected:
    void SetUp() override {
        // The presets folder is whatever %Default% expands to, so the fixture empties it to
        // control what the manager sees.
        defaults = System::toUtf8(System::FileName::expanded(L"%Default%"));
        // Start from an empty folder also when every test of the binary runs in one process.
        std::filesystem::remove_all(defaults);
        std::filesystem::create_directories(defaults);
        // Errors that would be shown to the user are collected instead, so the tests can count
        // them and read their text.
        hostHooks().showError = [this](const std::wstring& text) { errors.push_back(text); };
    }
    // The hook captures this, so it must be cleared before the fixture is destroyed.
    void TearDown() override { hostHooks().showError = nullptr; }
    void write(const std::string& name, const std::string& text) { ::Test::writeFile(std::filesystem::path(defaults) / name, text); }
    std::wstring path(const std::string& name) const { return System::toWide(defaults + "/" + name); }

    std::string defaults;
    std::vector<std::wstring> errors;
    MovementParamsManager manager;
};

TEST_F(CurvePresets, OneEntryTakesTheFileStem) {
    // The comment and blank lines are skipped and CRLF endings are accepted. A lone entry takes
    // the file stem as its name, whatever its key is.
    write("ease.params", "; comment\r\n\r\nwhatever=0.1,0.2,0.3,0.4\r\n");
    manager.registerMovementParams(path("ease.params"), false);
    ASSERT_EQ(manager.size(), 1u);
    auto* preset = manager.find(L"ease");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->name, L"ease");
    EXPECT_EQ(preset->params, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_STREQ(preset->getName(), L"ease");
    EXPECT_EQ(preset->getSectionName(), "Params.ease");
}

TEST_F(CurvePresets, SeveralEntriesTakeTheirKeysAndUserFilesTheStem) {
    // A line without '=' and a line with two '=' are skipped silently, as the empty error list
    // below shows.
    write("set.params", "a=1,2\nb=3,4\nbad line\nc=1=2\n");
    manager.registerMovementParams(path("set.params"), false);
    EXPECT_NE(manager.find(L"a@set"), nullptr);
    EXPECT_NE(manager.find(L"b@set"), nullptr);
    // As a user file, each entry is registered under its bare key instead of key@stem, which adds
    // two more presets.
    manager.registerMovementParams(path("set.params"), true);
    EXPECT_NE(manager.find(L"a"), nullptr);
    EXPECT_EQ(manager.find(L"b")->params, (std::vector<double>{3, 4}));
    EXPECT_EQ(manager.size(), 4u);
    EXPECT_TRUE(errors.empty());
    // Registration order is menu order.
    const auto list = manager.getMenuList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->key, L"a@set");
    EXPECT_EQ(list[3]->key, L"b");
}

TEST_F(CurvePresets, DuplicatesAndBadNumbersAreReportedAndSkipped) {
    write("x.params", "k=1\n");
    write("y.params", "p=1\nq=oops\nr=3\n");
    write("z.params", "k=9\n");
    manager.registerMovementParams(path("x.params"), false);
    manager.registerMovementParams(path("y.params"), false);
    // The non-numeric value makes y.params report one error and stop there.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"Failed to register movement params. ["), std::wstring::npos);
    EXPECT_NE(errors[0].find(L"invalid stod argument"), std::wstring::npos);
    EXPECT_NE(manager.find(L"p@y"), nullptr); // before the bad line
    EXPECT_EQ(manager.find(L"r@y"), nullptr); // after it
    // Numbers that are no finite value are refused like text.
    write("w.params", "a=0.5,nan\nb=inf\n");
    manager.registerMovementParams(path("w.params"), false);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find(L"invalid stod argument"), std::wstring::npos);
    EXPECT_EQ(manager.find(L"a@w"), nullptr);
    // Removing the last error brings the count back to one, so the next check sees only the
    // duplicate.
    errors.pop_back();
    // z.params holds one entry, registered as "z": no clash. A second file named x clashes.
    manager.registerMovementParams(path("z.params"), false);
    // x.params registers "x" a second time, which is reported as a duplicate key.
    manager.registerMovementParams(path("x.params"), false);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find(L"Duplicate params with the same key exist."), std::wstring::npos);
    EXPECT_EQ(manager.find(L"x")->params, std::vector<double>{1});
}

TEST_F(CurvePresets, LoadReadsTheDefaultFolderInNameOrder) {
    write("b.params", "params=2\n");
    write("a.params", "params=1\n");
    write("c.txt", "params=3\n");
    // Only *.params files count, so c.txt is ignored. The user files are registered by name, not
    // in the order they were written.
    manager.loadMovementParams();
    // The installed presets come first under their own keys, then the user's files by name.
    const auto list = manager.getMenuList();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0]->key, L"ease");
    EXPECT_EQ(list[0]->params, (std::vector<double>{0.25, 0.1, 0.25, 0}));
    EXPECT_EQ(list[3]->key, L"ease-in-out");
    EXPECT_EQ(list[4]->key, L"a");
    EXPECT_EQ(list[5]->key, L"b");
    EXPECT_TRUE(errors.empty());
    // Reloading goes on numbering.
    const int32_t lastOrder = list[5]->order;
    manager.loadMovementParams();
    // The order counter is not reset on reload, so the first preset of the second load comes right
    // after the last of the first.
    EXPECT_EQ(manager.find(L"ease")->order, lastOrder + 1);
}

TEST_F(CurvePresets, GroupListIsDistinctInMenuOrder) {
    write("g.params", "p1=1\np2=1\np3=1\np4=1\n");
    manager.registerMovementParams(path("g.params"), true);
    manager.find(L"p1")->label = L"A";
    manager.find(L"p3")->label = L"A";
    manager.find(L"p4")->label = L"B";
    // The groups come from the labels in menu order without repeats. The unlabelled p2 adds no
    // group.
    const auto groups = manager.getGroupList();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_STREQ(groups[0], L"A");
    EXPECT_STREQ(groups[1], L"B");
}

TEST_F(CurvePresets, SavedPresetReadsBack) {
    const std::wstring file = MovementParamsManager::getUserPresetPath(L"ふわっと");
    MovementParamsDefine::saveMovementParamsFile(file, {0.25, 0.1, 0.25, 0.9});
    EXPECT_EQ(::Test::readFile(std::filesystem::path(defaults) / "ふわっと.params"), "params=0.25,0.1,0.25,0.9\r\n");
    // An empty list still writes the key with an empty value, and loading that gives an empty
    // parameter list without an error.
    MovementParamsDefine::saveMovementParamsFile(file, {});
    EXPECT_EQ(::Test::readFile(std::filesystem::path(defaults) / "ふわっと.params"), "params=\r\n");
    manager.loadMovementParams();
    EXPECT_TRUE(errors.empty());
    ASSERT_NE(manager.find(L"ふわっと"), nullptr);
    EXPECT_TRUE(manager.find(L"ふわっと")->params.empty());
    MovementParamsDefine::saveMovementParamsFile(file, {0.5, 0, 0.5, 1});
    // Loading again picks up the rewritten values for the same name.
    manager.loadMovementParams();
    ASSERT_NE(manager.find(L"ふわっと"), nullptr);
    EXPECT_EQ(manager.find(L"ふわっと")->params, (std::vector<double>{0.5, 0, 0.5, 1}));
    // A folder that does not exist cannot be written.
    EXPECT_THROW(MovementParamsDefine::saveMovementParamsFile(path("missing/x.params"), {1}), std::exception);
}

TEST_F(CurvePresets, UserPresetNamesStayInTheirFolder) {
    // Empty names, path separators, a drive colon, a leading dot and a line break are all refused,
    // so a preset cannot leave the presets folder.
    for (const wchar_t* bad : {L"", L"../x", L"a/b", L"a\\b", L"c:d", L".hidden", L"line\nbreak"})
        EXPECT_THROW(MovementParamsManager::getUserPresetPath(bad), std::exception) << System::toUtf8(bad);
    // An inner dot is allowed. The returned path keeps %Default% unexpanded and appends .params.
    EXPECT_EQ(MovementParamsManager::getUserPresetPath(L"a.b"), L"%Default%/a.b.params");
}

} // namespace
