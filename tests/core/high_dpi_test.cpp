/*
 * Checks how Setting::scaleLayoutValue and Setting::scaleFontValue turn setting text into scaled
 * integer text, or nullopt when the text is not read as an integer. It also checks which layout
 * keys Setting::isUnscaledLayoutKey leaves unscaled.
 */
#include "core/high_dpi.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Setting::scaleFontValue;
using Setting::scaleLayoutValue;

TEST(HighDpi, LayoutValues) {
    struct Case {
        std::string text;
        double scale;
        std::optional<std::string> expected;
    };
    // Scaled values round half away from zero, never go below 1, and stop at 2147483647. For
    // example, "3" × 1.5 = 4.5 gives "5", "0" gives "1", and "2000000000" × 1.5 = 3e9 gives
    // 2147483647.
    const Case cases[] = {
        {"10", 1.5, "15"},
        {"1", 1.5, "2"}, // 1.5 rounds away from zero
        {"0", 1.5, "1"}, // never below 1
        {"-4", 1.5, "1"},
        {"3", 1.5, "5"},  // 4.5
        {"2", 1.25, "3"}, // 2.5 at 120 DPI
        {"7", 1.25, "9"}, // 8.75
        {"20", 2.0, "40"},
        {" 12px", 1.5, "18"}, // read as the integer reader reads it
        {"+8", 1.5, "12"},
        {"", 1.5, std::nullopt},
        {"abc", 1.5, std::nullopt},
        {"+-3", 1.5, std::nullopt},
        {"99999999999", 1.5, std::nullopt}, // out of range for the readers
        // In range before, so in range after: the readers must still read it.
        {"2000000000", 1.5, "2147483647"},
        {"2147483647", 2.25, "2147483647"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleLayoutValue(c.text, c.scale), c.expected) << '"' << c.text << "\" x" << c.scale;
}

TEST(HighDpi, FontValues) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // Only the leading size is scaled. The second field is kept and any third field is dropped:
    // "12,Arial,bold" × 1.5 gives "18,Arial". A text that does not start with a number gives
    // nullopt.
    const Case cases[] = {
        {"12,Arial,bold", "18,Arial"},
        {"12,Arial", "18,Arial"},
        {"12", "18"},
        {"12,", "18,"},
        {"9,Noto Sans CJK JP", "14,Noto Sans CJK JP"}, // 13.5
        {"0,Arial", "1,Arial"},
        {",Arial", std::nullopt},
        {"Arial,12", std::nullopt},
        {"1500000000,Sans,Bold", "2147483647,Sans"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleFontValue(c.text, 1.5), c.expected) << c.text;
}

TEST(HighDpi, CountsAreNotScaled) {
    // The key is matched exactly, so the lower-case spelling and the empty key both count as
    // scaled.
    EXPECT_TRUE(Setting::isUnscaledLayoutKey("ExplorerWindowNum"));
    for (const char* key : {"ScrollBarSize", "SettingItemHeight", "FooterHeight", "explorerwindownum", ""})
        EXPECT_FALSE(Setting::isUnscaledLayoutKey(key)) << key;
}

} // namespace
