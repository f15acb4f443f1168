// The ini reader on damaged, hostile and large files: the warnings of one read are bounded, a head is
// read alone, and a file of repeated keys costs its text and no more.

#include "core/ini_file.h"
#include "core/text.h"
#include "tests/core/log_capture.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/read_counter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using System::IniFile;
using TestText::wide;

std::string repeat(const std::string& line, size_t times) {
    std::string text;
    text.reserve(line.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += line;
    return text;
}

// Each read logs its first MaxLineWarnings skipped lines and then one line with the count of the
// others, whichever reader took the file; the count is the read's own.
TEST(IniLimits, TheWarningsOfOneReadAreBounded) {
    static_assert(IniFile::MaxLineWarnings == 10);
    enum Reader { File, Indexed, Memory };
    struct Case {
        const char* what;
        std::string text;
        size_t skipped;
        const char* first; // the first warning, after the file's place (files) or whole (memory)
    };
    const Case cases[] = {
        {"ten illegal lines", "[s]\n" + repeat("plain line\n", 10), 10, "illegal(2)"},
        {"eleven illegal lines", "[s]\n" + repeat("plain line\n", 11), 11, "illegal(2)"},
        {"many illegal lines", "[s]\n" + repeat("plain line\n", 100000), 100000, "illegal(2)"},
        {"many repeated keys", "[s]\nk=0\n" + repeat("k=1\n", 100000), 100000, "duplicate(3)"},
        {"both, lines before a header", repeat("k=1\n", 6) + "[s]\nk=0\nk=1\n" + repeat("x\n", 50), 57, "illegal(1)"},
    };
    ::Test::TempDir dir;
    const auto path = dir / "bad.ini";
    const std::string file = System::toUtf8(wide(path));
    for (const Case& c : cases) {
        ::Test::writeFile(path, c.text);
        for (Reader reader : {File, Indexed, Memory}) {
            SCOPED_TRACE(std::string(c.what) + (reader == File ? " file" : reader == Indexed ? " indexed" : " memory"));
            IniFile ini;
            // Twice on one document: the second read counts and logs afresh.
            for (int read = 0; read < 2; ++read) {
                ::Test::LogCapture log;
                if (reader == File)
                    ini.loadFile(wide(path).c_str());
                else if (reader == Indexed)
                    ini.indexFile(wide(path).c_str());
                else
                    ini.loadMemory(c.text.data(), c.text.size());
                EXPECT_EQ(ini.rejectedLines(), c.skipped);
                const auto warnings = log.ofType("WARN");
                const size_t shown = std::min<size_t>(c.skipped, 10);
                ASSERT_EQ(warnings.size(), shown + (c.skipped > 10 ? 1 : 0));
                const std::string tag = reader == Memory ? "System::IniFile::loadMemory" : "System::IniFile::loadFile";
                for (const auto& line : warnings)
                    EXPECT_EQ(line.tag, tag);
                const std::string first = c.first;
                const int line = std::stoi(first.substr(first.find('(') + 1));
                if (reader == Memory)
                    EXPECT_EQ(warnings[0].text, first.rfind("illegal", 0) == 0
                                                    ? "illegal format. line=" + std::to_string(line)
                                                    : "parameter duplicate key? line=" + std::to_string(line));
                else
                    EXPECT_EQ(warnings[0].text, first.rfind("illegal", 0) == 0
                                                    ? "ini file line illegal format. file=" + file + "(line " +
                                                          std::to_string(line) + ")"
                                                    : "ini file parameter duplicate key? file=" + file + "(line " +
                                                          std::to_string(line) + ") section=s key=k");
                if (c.skipped > 10) {
                    const std::string more = std::to_string(c.skipped - 10);
                    EXPECT_EQ(warnings.back().text, reader == Memory
                                                        ? "warnings left out: " + more + " more lines skipped."
                                                        : "ini file warnings left out: " + more +
                                                              " more lines skipped. file=" + file);
                }
                if (reader == Memory)
                    ini.clear();
            }
        }
    }
    // A merge skips the keys the document holds without a word, and counts none.
    ::Test::writeFile(path, "[s]\nk=0\nk=1\nplain\n");
    IniFile ini;
    ini.loadMemory("[s]\nk=x\n");
    ::Test::LogCapture log;
    ini.loadFile(wide(path).c_str(), true);
    EXPECT_EQ(ini.rejectedLines(), 1u);
    EXPECT_EQ(log.ofType("WARN").size(), 1u);
    EXPECT_EQ(ini.getSection("s").findValue("k").text, "x");
}

// A head is read alone: what follows it in the file is not read, a line the limit cut is left out,
// and nothing is logged. The reads of a large file stay within the head.
TEST(IniLimits, AHeadIsReadAloneAndSilently) {
    ::Test::TempDir dir;
    const std::string text = "[a]\nk=1\nplain\n[b]\nlong=" + std::string(100, 'x') + "\n[c]\nm=2";
    ::Test::writeFile(dir / "h.ini", text);
    const size_t cutInLong = text.find("long=") + 20;
    // (Values of 100 bytes show as empty in the dump.)
    const struct {
        size_t limit;
        std::string sections;
    } cases[] = {
        {cutInLong, "[a]{k=1;}[b]{}"},                           // the long line cut: left out
        {text.find("[c]") + 2, "[a]{k=1;}[b]{long=;}"},          // "[c" cut
        {text.size(), "[a]{k=1;}[b]{long=;}[c]{m=2;}"},          // all of it: the last line counts
        {text.size() + 1000, "[a]{k=1;}[b]{long=;}[c]{m=2;}"},
        {3, ""},                                                 // no whole line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        ::Test::LogCapture log;
        IniFile ini;
        std::string head;
        ASSERT_TRUE(ini.loadHead(wide(dir / "h.ini").c_str(), c.limit, &head));
        EXPECT_EQ(head, text.substr(0, c.limit));
        std::string sections;
        for (const auto& [name, section] : ini) {
            sections += "[" + name + "]{";
            for (const auto& [key, value] : section)
                sections += key + "=" + (value.text.size() == 100 ? std::string() : value.text) + ";";
            sections += "}";
        }
        EXPECT_EQ(sections, c.sections);
        // "plain" is counted as loadFile would warn about it, but nothing is logged.
        EXPECT_EQ(ini.rejectedLines(), c.limit > 3 ? 1u : 0u);
        EXPECT_TRUE(log.lines.empty());
    }
    // UTF-16: the limit cuts the text after its conversion's last whole line.
    const std::u16string text16 = u"[設定]\r\n名前=値\r\n[s]\r\nk=v";
    std::string little = "\xFF\xFE";
    for (char16_t unit : text16) {
        little += static_cast<char>(unit & 0xFF);
        little += static_cast<char>(unit >> 8);
    }
    ::Test::writeFile(dir / "u16.ini", little);
    IniFile u16;
    ASSERT_TRUE(u16.loadHead(wide(dir / "u16.ini").c_str(), little.size() - 3));
    EXPECT_EQ(u16.sectionCount(), 2u);
    EXPECT_EQ(u16.getSection(System::toUtf8(L"設定").c_str()).findValue(System::toUtf8(L"名前").c_str()).text,
              System::toUtf8(L"値"));
    EXPECT_TRUE(u16.getSection("s").section->empty());

    // A file of 8 MB: the head's bytes are read, and one to learn that more follows.
    ::Test::writeFile(dir / "large.ini", "[s]\nk=1\n" + repeat("plain line of a large file\n", 300000));
    {
        ::Test::ReadCounter reads;
        IniFile ini;
        ASSERT_TRUE(ini.loadHead(wide(dir / "large.ini").c_str(), 4096));
        EXPECT_GE(reads.bytes(), 4096);
        EXPECT_LE(reads.bytes(), 4097);
        EXPECT_EQ(ini.getSection("s").findValue("k").text, "1");
    }
    errno = 0;
    IniFile missing;
    EXPECT_FALSE(missing.loadHead(wide(dir / "none.ini").c_str(), 4096));
    EXPECT_EQ(errno, ENOENT);
}

// A file whose keys repeat (a small head, then the same key hundreds of thousands of times) costs its
// text: the repeats are counted, keep nothing, and the first value stands.
TEST(IniLimits, RepeatedKeysCostTheirTextAlone) {
    ::Test::TempDir dir;
    const std::string text = "[project]\nversion=2002500\nk=first\n" + repeat("k=v\n", 500000) + "[0]\nlayer=1\n";
    ::Test::writeFile(dir / "repeats.kvp2", text);
    ::Test::LogCapture log;
    IniFile ini;
    long long allocated = 0;
    {
        ::Test::AllocationCounter counter;
        ini.indexFile(wide(dir / "repeats.kvp2").c_str());
        allocated = counter.bytes();
    }
    // The text and the scan's byte marks (a quarter of it), not a mark per repeated line.
    EXPECT_GE(allocated, static_cast<long long>(text.size()));
    EXPECT_LT(allocated, static_cast<long long>(text.size()) * 3 / 2);
    EXPECT_EQ(ini.rejectedLines(), 500000u);
    EXPECT_EQ(log.ofType("WARN").size(), 11u);
    const auto project = ini.getSection("project");
    EXPECT_EQ(project.section->size(), 2u);
    EXPECT_EQ(project.findValue("k").text, "first");
    EXPECT_EQ(project.findValue("k").line, 3);
    EXPECT_EQ(ini.getSection("0").findValue("layer").line, 500005);
    // Read again after a drop, the same.
    ini.dropSections();
    EXPECT_EQ(ini.getSection("project").findValue("k").text, "first");
}

// UTF-16 converted straight to UTF-8: pairs join, a lone surrogate of either half is U+FFFD, an odd
// last byte is dropped.
TEST(IniLimits, Utf16UnitsThatAreNoCharacterBecomeReplacements) {
    std::string big = "\xFE\xFF";
    for (char16_t unit : std::u16string(u"[s]\nk=a") + char16_t(0xD800) + u"b" + char16_t(0xDC00) + u"c\xD83D\xDE00")
        (big += static_cast<char>(unit >> 8)) += static_cast<char>(unit & 0xFF);
    big += 'z';
    IniFile ini;
    ini.loadMemory(big.data(), big.size());
    EXPECT_EQ(ini.getSection("s").findValue("k").text,
              "a" + System::toUtf8(L"\uFFFD") + "b" + System::toUtf8(L"\uFFFD") + "c" + System::toUtf8(L"\U0001F600"));
}

} // namespace
