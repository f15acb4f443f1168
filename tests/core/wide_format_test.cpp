/*
 * Tests System::checkWideFormat, a constexpr check of a wide printf format against its argument
 * types that returns a WideFormatFault, along with the formatters formatTo and formatString and
 * the log's handling of wide text. The static_asserts show the check can run at compile time. The
 * tables list accepted formats and rejected mismatches, one fault per case. The last test scans
 * the source tree for direct wide printf calls outside the single file that is allowed to make
 * them.
 */
#include "core/log.h"
#include "core/text.h"
#include "core/wide_format.h"
#include "tests/core/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using System::checkWideFormat;
using Fault = System::WideFormatFault;

// An unscoped enum converts to int, so it is accepted for an integer conversion. The scoped enum
// below is refused.
enum Plain { PlainValue };
enum class Scoped { Value };

// The same checks the compiler runs on every call site; a fault here is a compile error there.
static_assert(checkWideFormat<const wchar_t*>(L"%ls") == Fault::None);
static_assert(checkWideFormat<const wchar_t*>(L"%s") == Fault::NarrowStringOrChar);
static_assert(checkWideFormat<int64_t>(L"%d") == Fault::IntegerOfWrongSize);

TEST(WideFormat, AcceptsWhatTheLibraryReadsCorrectly) {
    // %S takes a wide string just as %ls does, and flags and width do not change that.
    EXPECT_EQ((checkWideFormat<const wchar_t*, wchar_t*>(L"[%ls] [%-8S]")), Fault::None);
    EXPECT_EQ((checkWideFormat<int, unsigned, short, bool, wchar_t, Plain>(L"%d %u %hd %x %lc %03i")),
              Fault::None);
    EXPECT_EQ(
        (checkWideFormat<int64_t, long, size_t, long long, intmax_t, ptrdiff_t>(L"%ld %lx %zu %lld %jd %td")),
        Fault::None);
    EXPECT_EQ((checkWideFormat<float, double, long double>(L"%f %.3e %Lg")), Fault::None);
    // Each * uses one int argument before the value, so the types are int and double twice. %%
    // uses no argument.
    EXPECT_EQ((checkWideFormat<int, double, int, double>(L"%*f %.*f%%")), Fault::None);
    EXPECT_EQ((checkWideFormat<void*, const int*, std::nullptr_t>(L"%p %p %p")), Fault::None);
    // Neither %% nor %m uses an argument, so an empty type list passes.
    EXPECT_EQ((checkWideFormat<>(L"100%% done: %m")), Fault::None);
    EXPECT_EQ((checkWideFormat<wchar_t>(L"%C")), Fault::None);
}

TEST(WideFormat, RefusesMismatches) {
    struct Case {
        Fault got;
        Fault expected;
        const char* what;
    };
    // Each case pairs the fault that was returned with the expected one, plus a label printed on
    // failure.
    const Case cases[] = {
        {checkWideFormat<const wchar_t*>(L"%s"), Fault::NarrowStringOrChar, "wide string to %s"},
        {checkWideFormat<const char*>(L"%s"), Fault::NarrowStringOrChar, "narrow string to %s"},
        {checkWideFormat<wchar_t>(L"%c"), Fault::NarrowStringOrChar, "%c"},
        {checkWideFormat<const char*>(L"%ls"), Fault::NotAWideString, "narrow string to %ls"},
        {checkWideFormat<const char*>(L"%S"), Fault::NotAWideString, "narrow string to %S"},
        {checkWideFormat<int>(L"%ls"), Fault::NotAWideString, "int to %ls"},
        {checkWideFormat<std::wstring>(L"%ls"), Fault::NotAWideString, "string object to %ls"},
        {checkWideFormat<int64_t>(L"%d"), Fault::IntegerOfWrongSize, "64-bit to %d"},
        {checkWideFormat<size_t>(L"%u"), Fault::IntegerOfWrongSize, "size_t to %u"},
        {checkWideFormat<int>(L"%lld"), Fault::IntegerOfWrongSize, "int to %lld"},
        {checkWideFormat<int>(L"%zu"), Fault::IntegerOfWrongSize, "int to %zu"},
        {checkWideFormat<Scoped>(L"%d"), Fault::NotAnInteger, "scoped enum to %d"},
        {checkWideFormat<double>(L"%d"), Fault::NotAnInteger, "double to %d"},
        {checkWideFormat<const wchar_t*>(L"%d"), Fault::NotAnInteger, "pointer to %d"},
        {checkWideFormat<int>(L"%f"), Fault::NotAFloatingValue, "int to %f"},
        {checkWideFormat<double>(L"%Lf"), Fault::NotAFloatingValue, "double to %Lf"},
        {checkWideFormat<int>(L"%p"), Fault::NotAPointer, "int to %p"},
        {checkWideFormat<double, double>(L"%*f"), Fault::WidthNotAnInt, "double as width"},
        {checkWideFormat<size_t, double>(L"%.*f"), Fault::WidthNotAnInt, "size_t as precision"},
        {checkWideFormat<int>(L"%d %d"), Fault::TooFewArguments, "missing argument"},
        {checkWideFormat<int, int>(L"%d"), Fault::TooManyArguments, "extra argument"},
        {checkWideFormat<int>(L"no conversion"), Fault::TooManyArguments, "argument without conversion"},
        {checkWideFormat<int>(L"%1$d"), Fault::PositionalArgument, "positional"},
        {checkWideFormat<int*>(L"%n"), Fault::PercentN, "%n"},
        {checkWideFormat<int>(L"%k"), Fault::UnknownConversion, "unknown letter"},
        {checkWideFormat<int>(L"%Ld"), Fault::UnknownConversion, "L with an integer"},
        {checkWideFormat<const wchar_t*>(L"%hs"), Fault::UnknownConversion, "%hs"},
        {checkWideFormat<int>(L"50%"), Fault::UnknownConversion, "lone % at the end"},
        {checkWideFormat<>(nullptr), Fault::NotAConstant, "null format"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(c.got), static_cast<int>(c.expected)) << c.what;
}

TEST(WideFormat, FormattersCutAndTerminate) {
    wchar_t buffer[8];
    // The return value is the number of characters written, without the terminator: "abc-42" gives
    // 6.
    EXPECT_EQ(System::formatTo(buffer, 8, L"%ls-%d", L"abc", 42), 6u);
    EXPECT_STREQ(buffer, L"abc-42");
    // A text that does not fit keeps its beginning, terminated.
    EXPECT_EQ(System::formatTo(buffer, 8, L"%ls", L"abcdefghijkl"), 7u);
    EXPECT_STREQ(buffer, L"abcdefg");
    std::wstring longText(3000, L'é');
    // The result keeps 1023 characters, "[" plus 1022 copies, so the closing bracket is lost.
    EXPECT_EQ(System::formatString(L"[%ls]", longText.c_str()), L"[" + std::wstring(1022, L'é'));
}

TEST(WideFormat, LogKeepsWideTextWhole) {
    ::Test::LogCapture log;
    const std::wstring name = L"東京の素材.mp4";
    // The line reaches the log as UTF-8 in full, with the non-ASCII name intact.
    System::Log::info("tag", L"open [%ls] (%d)", name.c_str(), 3);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, System::toUtf8(L"open [東京の素材.mp4] (3)"));
}

// Product code reaches the C library's wide printf only through the checked formatters.
TEST(WideFormat, NoDirectWidePrintfInProductCode) {
    namespace fs = std::filesystem;
    // The root is the source directory, taken from a macro defined for the build.
    const fs::path root = KORVEL_SOURCE_DIR;
    // Matches wprintf, swprintf, fwprintf and their v forms, with or without std::, followed by
    // "(". \b keeps names such as my_swprintf from matching.
    const std::regex call(R"(\b(std::)?v?[sf]?wprintf\s*\()");
    const std::vector<std::string> skipped = {"tests", "build", "scripts", ".git"};
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), root);
        if (it->is_directory()) {
            // Only the first path component decides. Any folder whose name starts with "build" is
            // skipped too.
            const std::string first = relative.begin()->string();
            if (std::find(skipped.begin(), skipped.end(), first) != skipped.end() ||
                first.rfind("build", 0) == 0)
                it.disable_recursion_pending();
            continue;
        }
        const std::string extension = relative.extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        if (relative == "core/string_util.cpp") // formatToV, the one caller
            continue;
        std::ifstream file(it->path());
        std::string line;
        // Lines are numbered from 1 so the report matches an editor's numbering.
        for (int number = 1; std::getline(file, line); ++number)
            if (std::regex_search(line, call))
                found.push_back(relative.string() + ":" + std::to_string(number) + ": " + line);
    }
    std::ostringstream list;
    for (const auto& entry : found)
        list << entry << "\n";
    EXPECT_TRUE(found.empty()) << "call System::formatTo or a checked formatter instead:\n" << list.str();
}

} // namespace
