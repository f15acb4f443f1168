/*
 * Tests the logging path: a log call is formatted into one stamped line and passed to the
 * program-wide sink. While a Logger is alive, that sink feeds a bounded view, a per-run log file
 * and standard error, each gated by a level from the "[Logger]" section. The Logger writes those
 * settings back when it is destroyed, and the sink returns to discarding lines. The helpers list
 * the log folder and the view, and tell whether the sink still points at the discarding function.
 * Tests that check files rely on the temp app-data folder the support code provides.
 */
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/logger.h"
#include "core/text.h"
#include "tests/core/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using System::Logger;

// Log files are looked for in the "Log" folder under the test's app-data directory.
std::filesystem::path logFolder() { return ::Test::appDataDir() / "Log"; }

std::vector<std::string> logFiles() {
    std::vector<std::string> names;
    if (!std::filesystem::exists(logFolder()))
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(logFolder()))
        names.push_back(entry.path().filename().string());
    // Sorted by name so comparisons do not depend on directory order, and so the dated log names
    // fall from oldest to newest.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> viewTexts(Logger& logger) {
    std::vector<std::string> texts;
    for (const auto& line : logger.copyView())
        texts.push_back(line.text);
    return texts;
}

bool sinkDiscards() {
    // target() returns non-null only when the std::function holds exactly this plain
    // function-pointer type. A sink holding a lambda, as a live Logger installs, therefore reads
    // as false.
    auto* target = System::Log::sink.target<void (*)(const System::Log::Type&, const char*, const char*)>();
    return target && *target == &System::Log::discard;
}

TEST(LogLine, Format) {
    char line[1024];
    System::Log::formatLine(line, "INFO", "Edit::EditService::saveProject", "saved");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\] \[INFO\] )"
                                                  R"(\[Edit::EditService::saveProject\] saved\n)")))
        << line;
    std::string longText(2000, 'x');
    System::Log::formatLine(line, "ERROR", "T", longText.c_str());
    // The buffer holds 1024 chars, so an over-long line is cut to 1023 characters plus its
    // terminator.
    EXPECT_EQ(std::strlen(line), 1023u);
    EXPECT_NE(line[1022], '\n'); // a cut line loses its line feed
}

// Lines logged on the holding thread wait in the hold (the innermost one), in order, every kind of
// call alike; other threads log at once; replay hands the held lines to the sink as they were.
TEST(LogLine, HeldLinesWaitForTheirReplay) {
    ::Test::LogCapture log;
    // Each hold collects the lines of its own scope, so the nested hold takes "tag.b" and the
    // outer one takes "tag.a" and "tag.c".
    std::vector<System::Log::HeldLine> outer, inner;
    {
        System::Log::HoldLines hold(outer);
        System::Log::warn("tag.a", "narrow %d", 1);
        {
            System::Log::HoldLines nested(inner);
            System::Log::info("tag.b", L"wide %ls", L"two");
        }
        System::Log::output(System::Log::Error, L"tag.c", L"three");
        std::thread([] { System::Log::warn("tag.thread", "elsewhere"); }).join();
    }
    // Only the other thread's line reached the sink while the holds were up.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].tag, "tag.thread");
    ASSERT_EQ(outer.size(), 2u);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].text, "wide two");

    System::Log::warn("tag.d", "after");
    // Replay sends the held lines after "after", so they land in the sink at positions 2 and 3,
    // with their original type and tag.
    System::Log::replay(outer);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[1].text, "after");
    EXPECT_EQ(log.lines[2].type, "WARN");
    EXPECT_EQ(log.lines[2].tag, "tag.a");
    EXPECT_EQ(log.lines[2].text, "narrow 1");
    EXPECT_EQ(log.lines[3].type, "ERROR");
    EXPECT_EQ(log.lines[3].tag, "tag.c");
    EXPECT_EQ(log.lines[3].text, "three");
}

TEST(Logger, DefaultsSendInfoToTheViewAndErrorsAlsoToTheFile) {
    System::IniFile settings;
    EXPECT_TRUE(sinkDiscards());
    {
        Logger logger(settings);
        EXPECT_FALSE(sinkDiscards());
        // The serial starts at 1 and rises by one for each line added to the view. The VERBOSE
        // line is below the default view level, so only the INFO line moves it to 2.
        EXPECT_EQ(logger.viewSerial(), 1);
        System::Log::verbose("A::b", "hidden %d", 1);
        System::Log::info("A::b", "shown %d", 2);
        EXPECT_EQ(logger.viewSerial(), 2);
        EXPECT_TRUE(logFiles().empty()); // no file before an ERROR line
        System::Log::error("A::c", L"broken %ls", L"日本");
        EXPECT_EQ(logger.viewSerial(), 3);
        // The view is newest first, so the ERROR line added last sits at index 0.
        auto view = logger.copyView();
        ASSERT_EQ(view.size(), 2u);
        EXPECT_EQ(view[0].type, &System::Log::Error);
        EXPECT_TRUE(std::regex_match(view[0].text, std::regex(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\] \[ERROR\] \[A::c\] broken 日本)")));
        EXPECT_EQ(view[1].type, &System::Log::Info);

        auto files = logFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(korvel2_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}\.log)")))
            << files[0];
        EXPECT_EQ(logger.logFilePath(), System::toWide((logFolder() / files[0]).string()));
        System::Log::error("A::d", "second");
        std::string contents = ::Test::readFile(logFolder() / files[0]);
        EXPECT_TRUE(std::regex_match(contents, std::regex(R"(\[[^\n]*\] \[ERROR\] \[A::c\] broken 日本\n)"
                                                          R"(\[[^\n]*\] \[ERROR\] \[A::d\] second\n)")))
            << contents;
        // File lines end in a bare line feed, with no carriage return.
        EXPECT_EQ(contents.find('\r'), std::string::npos);
        EXPECT_EQ(logFiles().size(), 1u); // one file per run
    }
    EXPECT_TRUE(sinkDiscards());
    // The settings went back into the document, every key of the section.
    EXPECT_EQ(settings.toText(), "[Logger]\r\nMaxViewLine=200\r\nMaxFileNum=5\r\nViewLogLevel=2\r\n"
                                 "FileLogLevel=4\r\nDebuggerLogLevel=0\r\n");
}

TEST(Logger, SettingsComeFromTheSectionWithDefaultsForBadValues) {
    System::IniFile settings;
    // "abc" is not a number, so MaxFileNum falls back to its default of 5. Keys that are not given
    // keep their defaults.
    settings.loadMemory("[Logger]\nMaxFileNum=abc\nViewLogLevel=1\nMaxViewLine=3\n");
    Logger logger(settings);
    auto s = logger.settings();
    EXPECT_EQ(s.maxFileNum, 5);
    EXPECT_EQ(s.viewLogLevel, 1);
    EXPECT_EQ(s.maxViewLine, 3);
    EXPECT_EQ(s.fileLogLevel, 4);
    EXPECT_EQ(s.debuggerLogLevel, 0);
    System::Log::verbose("T", "v1");
    EXPECT_EQ(logger.viewSerial(), 2); // ViewLogLevel 1 takes VERBOSE
    for (int i = 2; i <= 5; ++i)
        System::Log::info("T", "v%d", i);
    auto texts = viewTexts(logger);
    // Five lines were added (v1 to v5). With MaxViewLine 3 only v5, v4 and v3 remain, newest
    // first.
    ASSERT_EQ(texts.size(), 3u); // bounded by MaxViewLine, the oldest dropped
    EXPECT_NE(texts[0].find("v5"), std::string::npos);
    EXPECT_NE(texts[2].find("v3"), std::string::npos);
}

TEST(Logger, MultiLineMessagesAndSwitchedOffView) {
    System::IniFile settings;
    Logger logger(settings);
    // The text splits into "a", "b" and "c": the "\r" is stripped and the empty line dropped. Only
    // the first piece carries the stamp and header, and the three view lines take the serial from
    // 1 to 4.
    System::Log::warn("T", "a\nb\r\n\nc");
    auto texts = viewTexts(logger);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "c");
    EXPECT_EQ(texts[1], "b");
    EXPECT_TRUE(std::regex_match(texts[2], std::regex(R"(\[.*\] \[WARN\] \[T\] a)")));
    EXPECT_EQ(logger.viewSerial(), 4);

    auto s = logger.settings();
    s.viewLogLevel = 0;
    logger.setSettings(s);
    System::Log::error("T", "not in view");
    // ViewLogLevel 0 lets nothing into the view, not even ERROR, so the serial stays put.
    EXPECT_EQ(logger.viewSerial(), 4);
    s.viewLogLevel = 1;
    s.maxViewLine = 0;
    logger.setSettings(s);
    System::Log::info("T", "gone at once");
    // With MaxViewLine 0 the line is still counted, then trimmed away at once.
    EXPECT_EQ(logger.viewSerial(), 5);
    EXPECT_TRUE(logger.copyView().empty());
    s.maxViewLine = -1; // unsigned comparison: never trims
    logger.setSettings(s);
    for (int i = 0; i < 300; ++i)
        System::Log::info("T", "%d", i);
    // 300 lines is more than the default limit of 200, so this count shows that nothing was
    // trimmed.
    EXPECT_EQ(logger.copyView().size(), 300u);
}

TEST(Logger, OldLogFilesBeyondMaxFileNumAreDeletedNewestKept) {
    struct Case {
        int maxFileNum;
        size_t left; // older files left besides the new one
    };
    // Each case pairs a MaxFileNum with how many of the seven older files should survive. 5 keeps
    // 4 old files plus the new one, 0 and 1 keep only the new one, and -1 keeps all seven.
    for (const Case c : {Case{5, 4}, Case{0, 0}, Case{-1, 7}, Case{1, 0}}) {
        std::filesystem::remove_all(logFolder());
        std::filesystem::create_directory(logFolder());
        std::vector<std::string> older;
        for (int day = 1; day <= 7; ++day) {
            older.push_back("korvel2_2020-01-0" + std::to_string(day) + "_00-00-00-000.log");
            ::Test::writeFile(logFolder() / older.back(), "old\n");
        }
        ::Test::writeFile(logFolder() / "notes.txt", "kept");
        ::Test::writeFile(logFolder() / "other.logx", "kept");
        System::IniFile settings;
        settings.loadMemory(("[Logger]\nMaxFileNum=" + std::to_string(c.maxFileNum) + "\n").c_str());
        Logger logger(settings);
        System::Log::error("T", "opens the file");
        std::string newest = std::filesystem::path(System::toUtf8(logger.logFilePath())).filename().string();
        // Because the older names are in oldest-to-newest order, the last c.left entries are the
        // newest of them.
        std::vector<std::string> expected(older.end() - static_cast<long>(c.left), older.end());
        expected.push_back(newest);
        // Files that do not match the log name pattern are never counted or deleted.
        expected.push_back("notes.txt");
        expected.push_back("other.logx");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(logFiles(), expected) << "MaxFileNum=" << c.maxFileNum;
    }
}

TEST(Logger, AFailingLogFileNeverReachesTheCallerAndIsRetried) {
    System::FileName::initializeVariableList(); // "%Log%" is known before its folder is spoilt
    System::IniFile settings;
    Logger logger(settings);
    // A plain file now sits where the log folder was, so opening the log file fails.
    std::filesystem::remove_all(logFolder());
    ::Test::writeFile(logFolder(), "a file where the folder was");
    EXPECT_NO_THROW(System::Log::error("T", "first"));
    auto texts = viewTexts(logger);
    ASSERT_EQ(texts.size(), 1u); // the open failure logged inside the writer was dropped
    EXPECT_NE(texts[0].find("first"), std::string::npos);
    // After the failed open no file path is recorded.
    EXPECT_TRUE(logger.logFilePath().empty());

    std::filesystem::remove(logFolder());
    std::filesystem::create_directory(logFolder());
    System::Log::error("T", "second");
    ASSERT_EQ(logFiles().size(), 1u);
    std::string contents = ::Test::readFile(logFolder() / logFiles()[0]);
    // Once the folder is back, the next ERROR opens a file. The earlier failed line is not written
    // to it.
    EXPECT_EQ(contents.find("first"), std::string::npos);
    EXPECT_NE(contents.find("second"), std::string::npos);
}

TEST(Logger, DebuggerOutputIsStandardError) {
    System::IniFile settings;
    // Level 3 passes WARN but not INFO to standard error.
    settings.loadMemory("[Logger]\nDebuggerLogLevel=3\n");
    Logger logger(settings);
    testing::internal::CaptureStderr();
    System::Log::info("T", "quiet");
    System::Log::warn("T", "loud");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("quiet"), std::string::npos);
    EXPECT_TRUE(std::regex_match(err, std::regex(R"(\[.*\] \[WARN\] \[T\] loud\n)"))) << err;
}

TEST(Logger, ManyThreadsLogWithoutLosingLines) {
    System::IniFile settings;
    // The limit is raised so that the 4000 lines are not trimmed and the count shows none were
    // lost.
    settings.loadMemory("[Logger]\nMaxViewLine=100000\n");
    Logger logger(settings);
    constexpr int Threads = 8, Lines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < Lines; ++i)
                System::Log::info("Worker", "%d:%d", t, i);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(logger.copyView().size(), static_cast<size_t>(Threads * Lines));
    // One serial step per line, added to the starting value of 1.
    EXPECT_EQ(logger.viewSerial(), 1 + Threads * Lines);
}

} // namespace
