#include "core/exception.h"
#include "core/grow_along.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "tests/core/decimal_comma.h"
#include "tests/core/log_capture.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>

#include <algorithm>
#include <clocale>
#include <functional>
#include <random>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using System::IniFile;

using TestText::wide;

// Every section, key and value of a document, in order, as one text for comparisons.
std::string dump(const IniFile& ini) {
    std::string out;
    for (const auto& [name, section] : ini) {
        out += "[" + name + "]{";
        for (const auto& [key, value] : section)
            out += key + "=>" + value.text + ";";
        out += "}";
    }
    return out;
}

std::string what(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

TEST(IniRead, GrammarCases) {
    struct Case {
        std::string text;
        std::string parsed;
        int warnings;
    };
    const Case cases[] = {
        {"[s]\r\nkey=a=b\r\n", "[s]{key=>a=b;}", 0},
        {"[s]\na = b\n=x\n", "[s]{a => b;=>x;}", 0},
        {"[s]\nk=1\nk=2\n", "[s]{k=>1;}", 1},
        {"k=1\n[s]\nj=2", "[s]{j=>2;}", 1},                           // key before any header
        {"\xEF\xBB\xBF[s]\nk=v\n[t]\nm=n\n", "[s]{k=>v;}[t]{m=>n;}", 0}, // a UTF-8 mark is not text
        {"[s]\rk=v\r\r[t]\rm=a\x1A\r", "[s]{k=>v;}[t]{m=>a\x1A;}", 0},      // CR-only line ends
        {"\xEF\xBB\xBF[s]\rk=v", "[s]{k=>v;}", 0},
        {"[]\nk=v\n[s]\n", "[]{}[s]{}", 1},                            // keys of the empty-named section
        {"[s]\n;c=1\n x;=1\n   \nnoequals\n", "[s]{ x;=>1;}", 2},      // ";" only counts first; blanks are a line
        {"[s]\nk=a\x1A" "b\nl=c\r\r\n", "[s]{k=>a\x1A" "b;l=>c;}", 0}, // 0x1A is text; all trailing CRs go
        {"[s]\nk=a\rb\n[s]\nm=1", "[s]{k=>a\rb;m=>1;}", 0},            // inner CR stays; sections merge
        {"[ a b ]\nk=\n", "[ a b ]{k=>;}", 0},
        {"[s]\n[x\n", "[s]{}", 1},
        {std::string("[s]\nk=a\0b\r\nl=c\n\0m=d\n", 20), "[s]{k=>a;l=>c;}", 0}, // a line ends at a NUL
    };
    for (const auto& c : cases) {
        ::Test::LogCapture log;
        IniFile ini;
        ini.loadMemory(c.text.data(), c.text.size());
        EXPECT_EQ(dump(ini), c.parsed) << c.text;
        EXPECT_EQ(static_cast<int>(log.ofType("WARN").size()), c.warnings) << c.text;
    }
}

TEST(IniRead, WarningTextsOfFilesAndMemory) {
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "a.ini");
    ::Test::writeFile(dir / "a.ini", std::string("orphan=1\n[s]\n\nk=1\nk=2\r\nz=a\x1A\0b\r\nlast=1", 37));
    ::Test::LogCapture log;
    IniFile ini;
    ini.loadFile(path.c_str());
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].tag, "System::IniFile::loadFile");
    EXPECT_EQ(warnings[0].text, "ini file line illegal format. file=" + System::toUtf8(path) + "(line 1)");
    EXPECT_EQ(warnings[1].text,
              "ini file parameter duplicate key? file=" + System::toUtf8(path) + "(line 5) section=s key=k");
    auto verbose = log.ofType("VERBOSE");
    ASSERT_EQ(verbose.size(), 1u);
    EXPECT_EQ(verbose[0].text, "load ini file : " + System::toUtf8(path) + " (section=1)");
    EXPECT_EQ(ini.getSection("s").getValue("k").line, 4);
    // Binary reading: 0x1A is text, a NUL ends its line, and a last line without a line feed counts.
    EXPECT_EQ(ini.getSection("s").getValue("z").text, "a\x1A");
    EXPECT_EQ(ini.getSection("s").getValue("last").line, 7);

    ::Test::LogCapture memoryLog;
    IniFile memory;
    memory.loadMemory("x\n[s]\nk=1\nk=2");
    auto memoryWarnings = memoryLog.ofType("WARN");
    ASSERT_EQ(memoryWarnings.size(), 2u);
    EXPECT_EQ(memoryWarnings[0].tag, "System::IniFile::loadMemory");
    EXPECT_EQ(memoryWarnings[0].text, "illegal format. line=1");
    EXPECT_EQ(memoryWarnings[1].text, "parameter duplicate key? line=4");
}

// A file whose size is not known beforehand (a pipe) is read whole, past the first read's room.
TEST(IniRead, AFileOfNoKnownSizeIsReadWhole) {
    std::string text;
    for (int s = 0; s < 3000; ++s) // about 100 kB: more than one read's chunk
        text += "[" + std::to_string(s) + "]\r\nk=" + std::to_string(s) + "\r\nvalue=" + std::string(20, 'v') + "\r\n";
    ::Test::TempDir dir;
    // Read whole, and indexed (its sections read from the text it took from the pipe).
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "whole");
        const auto pipe = dir / (indexed ? "indexed.ini" : "whole.ini");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // A reader that stops early leaves the writer with a broken pipe: a failure, not a signal.
        const auto savedPipeSignal = std::signal(SIGPIPE, SIG_IGN);
        std::thread writer([&] {
            const int fd = ::open(pipe.c_str(), O_WRONLY);
            for (size_t at = 0; fd >= 0 && at < text.size();) {
                const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<size_t>(n);
            }
            if (fd >= 0)
                ::close(fd);
        });
        IniFile ini;
        if (indexed)
            ini.indexFile(wide(pipe).c_str());
        else
            ini.loadFile(wide(pipe).c_str());
        writer.join();
        std::signal(SIGPIPE, savedPipeSignal);
        EXPECT_EQ(ini.sectionCount(), 3000u);
        EXPECT_EQ(ini.getSection("2999").findValue("k").text, "2999");
        EXPECT_EQ(ini.getSection("1500").findValue("value").line, 4503);
        EXPECT_EQ(ini.getSection("0").findValue("value").text, std::string(20, 'v'));
        EXPECT_EQ(ini.getSection("2000").section->size(), 2u);
    }
}

// Files written by other editors: UTF-16 with a byte-order mark, either byte order, and a UTF-8 mark
// on a file read as CP932 (the mark names the encoding).
TEST(IniRead, ByteOrderMarksNameTheEncoding) {
    const std::u16string text = u"[設定]\r\n名前=値 \U0001F600\r\n[s]\r\nk=v";
    std::string little = "\xFF\xFE", big = "\xFE\xFF";
    for (char16_t c : text) {
        little += static_cast<char>(c & 0xFF);
        little += static_cast<char>(c >> 8);
        big += static_cast<char>(c >> 8);
        big += static_cast<char>(c & 0xFF);
    }
    const std::string expected = "[" + System::toUtf8(L"設定") + "]{" + System::toUtf8(L"名前") + "=>" +
                                 System::toUtf8(L"値 \U0001F600") + ";}[s]{k=>v;}";
    ::Test::TempDir dir;
    for (const std::string& bytes : {little, big}) {
        ::Test::writeFile(dir / "u16.ini", bytes);
        ::Test::LogCapture log;
        IniFile ini;
        ini.loadFile(wide(dir / "u16.ini").c_str());
        EXPECT_EQ(dump(ini), expected);
        EXPECT_TRUE(log.ofType("WARN").empty());
    }
    ::Test::writeFile(dir / "marked.ini", "\xEF\xBB\xBF[" + System::toUtf8(L"設定") + "]\nk=v\n");
    IniFile ansi;
    ansi.loadFile(wide(dir / "marked.ini").c_str(), false, true);
    EXPECT_EQ(dump(ansi), "[" + System::toUtf8(L"設定") + "]{k=>v;}");
}

// The duplicate-key warning names its place from what the reader holds, not by searching the
// document (which made crafted files quadratic).
TEST(IniRead, DuplicateKeyWarningsNameTheirPlace) {
    ::Test::TempDir dir;
    std::string text = "[a]\nx=1\n[b]\n";
    for (int i = 0; i < 3; ++i)
        text += "k" + std::to_string(i) + "=1\n";
    text += "k1=2\n[a]\nx=2\n";
    ::Test::writeFile(dir / "d.ini", text);
    ::Test::LogCapture log;
    IniFile ini;
    ini.loadFile(wide(dir / "d.ini").c_str());
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 2u);
    const std::string file = "ini file parameter duplicate key? file=" + System::toUtf8(wide(dir / "d.ini"));
    EXPECT_EQ(warnings[0].text, file + "(line 7) section=b key=k1");
    EXPECT_EQ(warnings[1].text, file + "(line 9) section=a key=x");
}

TEST(IniRead, MergeKeepsExistingValuesSilently) {
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "user.conf", "[Color]\nback=000000\n");
    ::Test::writeFile(dir / "install.conf", "[Color]\nback=ffffff\nfore=808080\n[Layout]\nw=10\n");
    ::Test::LogCapture log;
    IniFile ini;
    EXPECT_TRUE(ini.loadFile(wide(dir / "user.conf").c_str()));
    EXPECT_TRUE(ini.loadFile(wide(dir / "install.conf").c_str(), true));
    EXPECT_EQ(dump(ini), "[Color]{back=>000000;fore=>808080;}[Layout]{w=>10;}");
    EXPECT_TRUE(log.ofType("WARN").empty());
    EXPECT_EQ(ini.path, wide(dir / "user.conf"));
    // A missing file merges nothing; without merge it empties the document and keeps its path. The
    // result and errno tell a missing file from one that could not be read.
    errno = 0;
    EXPECT_FALSE(ini.loadFile(wide(dir / "none.conf").c_str(), true));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ini.sectionCount(), 2u);
    EXPECT_FALSE(ini.loadFile(wide(dir / "none.conf").c_str()));
    EXPECT_EQ(ini.sectionCount(), 0u);
    EXPECT_EQ(ini.path, wide(dir / "none.conf"));
    std::filesystem::create_directory(dir / "folder.conf");
    errno = 0;
    EXPECT_FALSE(ini.loadFile(wide(dir / "folder.conf").c_str()));
    EXPECT_EQ(errno, EISDIR);
}

TEST(IniRead, AnsiLinesAreConverted) {
    ::Test::TempDir dir;
    // "[設定]" and "名前=値" in CP932.
    ::Test::writeFile(dir / "old.zno", "[\x90\xdd\x92\xe8]\n\x96\xbc\x91\x4f=\x92\x6c\n");
    IniFile ini;
    ini.loadFile(wide(dir / "old.zno").c_str(), false, true);
    EXPECT_EQ(ini.getSection(System::toUtf8(L"設定").c_str()).findValue(System::toUtf8(L"名前").c_str()).toString(),
              L"値");
}

TEST(IniValue, ConversionsAndTheirErrors) {
    ::Test::LogCapture log;
    IniFile ini;
    ini.loadMemory("[s]\nempty=\nnum= 12x\nbad=x\nf=0.25\ncolor=FF8000\n");
    auto s = ini.getSection("s");
    EXPECT_EQ(s.findValue("num").toInt(), 12);
    EXPECT_EQ(s.findValue("empty").toInt(7), 7);
    EXPECT_EQ(s.findValue("f").toFloat(), 0.25f);
    EXPECT_EQ(s.findValue("f").toDouble(), 0.25);
    EXPECT_EQ(s.findValue("missing").toFloat(1.5f), 1.5f);
    EXPECT_EQ(s.findValue("bad").toString(), L"x");
    EXPECT_EQ(s.findValue("empty").toString(L"def"), L"def");
    EXPECT_FLOAT_EQ(s.findValue("color").toRGBA().r, 1.0f);
    EXPECT_FLOAT_EQ(s.findValue("empty").toRGBA({0.5f, 0, 0, 1}).r, 0.5f);

    const std::string place = "\n\n[Note]\n section=s key=";
    EXPECT_EQ(what([&] { s.findValue("empty").toInt(); }),
              "ini file parameter invalid format(int) or undefined." + place + "empty\n\n[Place]\nSystem::IniFile::VALUE::toInt()");
    EXPECT_EQ(what([&] { s.findValue("bad").toInt(7); }),
              "ini file parameter invalid format(int)." + place + "bad\n\n[Place]\nSystem::IniFile::VALUE::toInt()");
    EXPECT_EQ(what([&] { s.findValue("bad").toFloat(1); }),
              "ini file parameter invalid format(float)." + place + "bad\n\n[Place]\nSystem::IniFile::VALUE::toFloat()");
    EXPECT_EQ(what([&] { s.findValue("bad").toDouble(); }),
              "ini file parameter invalid format(double) or undefined." + place + "bad\n\n[Place]\nSystem::IniFile::VALUE::toDouble()");
    EXPECT_EQ(what([&] { s.findValue("empty").toString(); }),
              "ini file parameter invalid format(UTF8) or undefined." + place + "empty\n\n[Place]\nSystem::IniFile::VALUE::toString()");
    EXPECT_EQ(what([&] { s.findValue("empty").toRGBA(); }),
              "ini file parameter invalid format(RGB) or undefined." + place + "empty\n\n[Place]\nSystem::IniFile::VALUE::toRGBA()");
    EXPECT_EQ(what([&] { s.findValue("bad").toRGBA({}); }),
              "ini file parameter invalid format(RGB)." + place + "bad\n\n[Place]\nSystem::IniFile::VALUE::toRGBA()");
    EXPECT_EQ(what([&] { s.getValue("nokey"); }),
              "ini file parameter undefined.\n\n[Note]\n section=s key=nokey\n\n[Place]\nSystem::IniFile::SectionRef::getValue()");
    // The shared empty value has no file, so its note is empty.
    EXPECT_EQ(what([&] { s.findValue("nokey").toInt(); }),
              "ini file parameter invalid format(int) or undefined.\n\n[Note]\n\n\n[Place]\nSystem::IniFile::VALUE::toInt()");
}

TEST(IniValue, DecimalCommaLocaleDoesNotChangeNumbers) {
    IniFile ini;
    ini.loadMemory("[s]\nf=0.5\n");
    ::Test::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no decimal-comma locale could be made";
    EXPECT_EQ(ini.getSection("s").findValue("f").toFloat(), 0.5f);
    EXPECT_EQ(ini.getSection("s").findValue("f").toDouble(), 0.5);
    EXPECT_EQ(ini.getSection("s").findValue("f").toInt(), 0); // stoi stops at the "."
}

TEST(IniValue, SplitPiecesAndPlaceTexts) {
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "p.ini", "[grid]\n\nxy=1,,2,\n");
    IniFile ini;
    ini.loadFile(wide(dir / "p.ini").c_str());
    const auto& value = ini.getSection("grid").getValue("xy");
    auto pieces = value.split(",");
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].text, "1");
    EXPECT_EQ(pieces[1].text, "");
    EXPECT_EQ(pieces[2].text, "2");
    EXPECT_EQ(pieces[3].text, "");
    EXPECT_EQ(pieces[2].parent, &value);
    std::wstring path = wide(dir / "p.ini");
    EXPECT_EQ(pieces[2].getPlaceText(), L"file=" + path + L"(line 3) section=grid key=xy");
    EXPECT_EQ(value.getPlaceText(9), L"file=" + path + L"(line 9) section=grid key=xy");
    const IniFile::VALUE plain{"a", nullptr, nullptr, 0}, empty{"", nullptr, nullptr, 0},
        mixed{"a;b,c", nullptr, nullptr, 0};
    EXPECT_EQ(plain.split(";").size(), 1u);
    EXPECT_EQ(empty.split(";").size(), 1u);
    EXPECT_EQ(mixed.split(";,").size(), 3u);
}

// Splitting into a list used before: its pieces take the new texts, parent and line, whether the
// list was longer or shorter.
TEST(IniValue, SplitIntoAListUsedBefore) {
    const IniFile::VALUE longer{"10,200000000000000000000,3,4", nullptr, nullptr, 5};
    const IniFile::VALUE shorter{"7,,", nullptr, nullptr, 9};
    std::vector<IniFile::VALUE> pieces;
    for (const IniFile::VALUE* value : {&longer, &shorter, &longer}) {
        value->split(",", pieces);
        const auto fresh = value->split(",");
        ASSERT_EQ(pieces.size(), fresh.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].text, fresh[i].text) << value->text << " " << i;
            EXPECT_EQ(pieces[i].parent, value);
            EXPECT_EQ(pieces[i].line, value->line);
        }
    }
    EXPECT_EQ(pieces[1].text, "200000000000000000000");
}

// A numbered section's name is "%s.%d" cut to 63 bytes: the number, its sign and the dot give way
// first at the end of a long name.
TEST(IniDocument, NumberedSectionNamesAreCutAt63Bytes) {
    struct Case {
        size_t nameLength;
        int number;
    };
    const Case cases[] = {{5, 0}, {5, -17}, {5, 2147483647}, {5, -2147483647 - 1}, {50, 123456789},
                          {60, 12345},  {61, 5},  {62, 42}, {63, 42}, {70, 1}};
    for (const Case& c : cases) {
        std::string name;
        for (size_t i = 0; i < c.nameLength; ++i)
            name += static_cast<char>('a' + i % 26);
        std::string expected = name + "." + std::to_string(c.number);
        expected.resize(std::min<size_t>(expected.size(), 63));
        IniFile ini;
        ini.accessValue(expected.c_str(), "k").text = "v";
        const auto ref = ini.getSection(name.c_str(), c.number);
        ASSERT_TRUE(ref.exists()) << expected;
        EXPECT_EQ(*ref.name, expected);
    }
}

// Keys of every length up to 40 bytes, each differing from the others in one byte at any place, are
// found in small and large sections, also through a view whose bytes after the key differ.
TEST(IniDocument, KeysOfEveryLengthAreFoundWhateverFollowsThem) {
    for (const int count : {30, 200}) {
        std::vector<std::string> keys;
        for (int i = 0; keys.size() < static_cast<size_t>(count); ++i) {
            std::string key(static_cast<size_t>(i % 41), 'k');
            if (!key.empty())
                key[static_cast<size_t>(i / 41) % key.size()] = static_cast<char>('A' + i / 41);
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
        IniFile ini;
        IniFile::Section& section = ini.accessSection("s");
        for (size_t i = 0; i < keys.size(); ++i)
            section.insert(keys[i], IniFile::VALUE{std::to_string(i), nullptr, nullptr, 0});
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string padded = keys[i] + "#####" + std::to_string(i);
            const auto* found = section.find(std::string_view(padded).substr(0, keys[i].size()));
            ASSERT_NE(found, nullptr) << count << " [" << keys[i] << "]";
            EXPECT_EQ(found->text, std::to_string(i));
        }
        EXPECT_EQ(section.find("kkkk#"), nullptr);
    }
}

// Keys and section names of one size that differ in a single byte, wherever it stands, are told apart
// (the filter of a section's keys is filled, so the searches compare names).
TEST(IniDocument, NamesDifferingInOneByteAreToldApart) {
    for (size_t size = 1; size <= 40; ++size)
        for (size_t at = 0; at < size; ++at) {
            std::string name(size, ' ');
            for (size_t j = 0; j < size; ++j)
                name[j] = static_cast<char>('a' + j % 26);
            std::string other = name;
            other[at] = static_cast<char>(other[at] - 'a' + 'A');
            IniFile ini;
            IniFile::Section& section = ini.accessSection("s");
            for (int k = 0; k < 60; ++k)
                section.insert("filler" + std::to_string(k), IniFile::VALUE{"f", nullptr, nullptr, 0});
            section.insert(name, IniFile::VALUE{"v", nullptr, nullptr, 0});
            EXPECT_EQ(section.find(other), nullptr) << size << " " << at;
            ASSERT_NE(section.find(name), nullptr) << size << " " << at;
            EXPECT_EQ(section.find(name)->text, "v");
            IniFile sections;
            sections.loadMemory(("[" + name + "]\nk=1\n").c_str());
            EXPECT_TRUE(sections.getSection(name.c_str()).exists()) << size << " " << at;
            EXPECT_FALSE(sections.getSection(other.c_str()).exists()) << size << " " << at;
            EXPECT_TRUE(sections.getSection(name.c_str()).exists()) << size << " " << at;
        }
}

// The names of a project's sections hash apart: the name filter of an indexed file lets through any
// name whose hash a section has, so names of one hash would send its reads to the index. Names of up
// to eight bytes whose bytes differed as their sizes did were one hash ("12" and "2").
TEST(IniDocument, NamesOfAProjectsSectionsHashApart) {
    EXPECT_NE(IniFile::hashOf("12"), IniFile::hashOf("2"));
    EXPECT_NE(IniFile::hashOf("1000.0"), IniFile::hashOf("10000.1"));
    std::vector<std::string> names = {"project", "", "a", "b"};
    for (int n = 0; n < 100000; ++n) {
        const std::string number = std::to_string(n);
        for (const char* suffix : {"", ".0", ".1", ".2", ".3"})
            names.push_back(number + suffix);
    }
    for (int n = 0; n < 1000; ++n)
        for (const char* prefix : {"layer.", "scene.", "plugin."})
            names.push_back(prefix + std::to_string(n));
    std::vector<size_t> hashes;
    for (const std::string& name : names)
        hashes.push_back(IniFile::hashOf(name));
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end()) << "of " << names.size() << " names";
}

TEST(IniDocument, SectionsAndValuesByName) {
    IniFile ini;
    EXPECT_FALSE(ini.hasSection("Scene.3"));
    IniFile::VALUE& made = ini.accessValue("Scene.3", "name");
    EXPECT_TRUE(ini.hasSection("Scene.3"));
    EXPECT_EQ(made.file, &ini);
    EXPECT_EQ(made.line, 0);
    made.text = "main";
    auto ref = ini.getSection("Scene", 3);
    ASSERT_TRUE(ref.exists());
    EXPECT_EQ(*ref.name, "Scene.3");
    EXPECT_EQ(ref.findValue("name").text, "main");
    auto missing = ini.getSection("Scene", 4);
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.findValue("name").text, "");
    EXPECT_EQ(&ini.accessValue("Scene.3", "name"), &made);
    EXPECT_EQ(ini.getSection("Scene.3").getKeyText("name"), L" section=Scene.3 key=name");
}

// Small sections are searched from the key found last, large ones through an index built on the way:
// both must find every key in any order, keep the order, report repeats and keep earlier values.
TEST(IniDocument, SmallAndLargeSectionsFindKeepOrderAndReportRepeats) {
    for (int keys : {1, 12, 64, 65, 1000}) {
        std::string text = "[big]\n";
        std::string expected = "[big]{";
        for (int i = 0; i < keys; ++i) {
            text += "key" + std::to_string(i * 7 % keys) + "=v" + std::to_string(i) + "\n";
            expected += "key" + std::to_string(i * 7 % keys) + "=>v" + std::to_string(i) + ";";
        }
        text += "key0=again\n[other]\nkey0=o\n";
        ::Test::LogCapture log;
        IniFile ini;
        ini.loadMemory(text.c_str());
        EXPECT_EQ(log.ofType("WARN").size(), 1u) << keys;
        EXPECT_EQ(dump(ini), expected + "}[other]{key0=>o;}") << keys;
        auto big = ini.getSection("big");
        const IniFile::VALUE* first = big.section->find("key0");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->line, 2);
        for (int i = 0; i < keys; ++i)
            ASSERT_NE(big.section->find("key" + std::to_string(i)), nullptr) << keys << " " << i;
        EXPECT_EQ(big.section->find("key" + std::to_string(keys)), nullptr);
        EXPECT_EQ(big.section->find("key"), nullptr);
        // Values made later go to the end; the ones read stay where they are.
        for (int i = 0; i < 50; ++i)
            ini.accessValue("big", ("added" + std::to_string(i)).c_str()).text = "a";
        EXPECT_EQ(big.section->find("key0"), first);
        EXPECT_EQ(big.section->size(), static_cast<size_t>(keys + 50));
        EXPECT_EQ(*big.section->keyOf(first), "key0");
        EXPECT_EQ(ini.getSection("other").findValue("key0").text, "o");
    }
}

// Readers mostly ask for sections in file order, which is looked up first; any other order, a
// name asked twice, a missing name and a document read again must still find the right section.
TEST(IniDocument, SectionsAreFoundInAnyOrder) {
    IniFile ini;
    ini.loadMemory("[0]\nk=a\n[0.0]\nk=b\n[1]\nk=c\n[0.1]\nk=d\n[2]\nk=e\n");
    const struct {
        const char* name;
        const char* value; // null: missing
    } asks[] = {{"0", "a"},   {"0.0", "b"}, {"0.0", "b"}, {"0", "a"},   {"0.1", "d"}, {"0.2", nullptr},
                {"1", "c"},   {"2", "e"},   {"3", nullptr}, {"0.1", "d"}, {"2", "e"},   {"1", "c"},
                {"1", "c"},   {"0.0", "b"}, {"", nullptr}};
    for (const auto& ask : asks) {
        const auto ref = ini.getSection(ask.name);
        EXPECT_EQ(ref.exists(), ask.value != nullptr) << ask.name;
        EXPECT_EQ(ref.findValue("k").text, ask.value ? ask.value : "") << ask.name;
    }
    // Read again with fewer sections: no lookup lands on a section that is gone.
    ini.clear();
    ini.loadMemory("[2]\nk=f\n");
    EXPECT_EQ(ini.getSection("2").findValue("k").text, "f");
    EXPECT_FALSE(ini.getSection("0").exists());
    EXPECT_FALSE(ini.getSection("0.1").exists());
}

// Reading a document allocates for its sections and for texts too long to be kept inline, not
// once for every key.
TEST(IniRead, KeysCostNoAllocationEach) {
    constexpr int Sections = 200, KeysEach = 30;
    std::string text;
    for (int s = 0; s < Sections; ++s) {
        text += "[" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < KeysEach; ++k)
            text += "k" + std::to_string(k) + "=" + std::to_string(s * k) + "\r\n";
    }
    IniFile ini;
    long allocations = 0;
    {
        ::Test::AllocationCounter counter;
        ini.loadMemory(text.data(), text.size());
        allocations = counter.allocations();
    }
    EXPECT_EQ(ini.sectionCount(), static_cast<size_t>(Sections));
    EXPECT_EQ(ini.getSection("199").findValue("k29").text, std::to_string(199 * 29));
    // A few per section (its index once it is large) and the key blocks; 6,000 keys.
    EXPECT_LT(allocations, Sections * 4) << allocations;
}

// One section as an indexed document reads it: keys, values, lines and the place texts of errors.
std::string dumpSection(IniFile& ini, const std::string& name) {
    auto ref = ini.getSection(name.c_str());
    std::string out = "[" + name + (ref.exists() ? "]{" : "]missing{");
    for (const auto& [key, value] : *ref.section)
        out += key + "=>" + value.text + "@" + std::to_string(value.line) + " " + System::toUtf8(value.getPlaceText()) + ";";
    return out + "}";
}

// An indexed file gives what the file read whole gives: the same warnings in the same order, the same
// sections, keys, values and lines, the same text size; and again after its sections are dropped.
TEST(IniIndexed, ReadsAsTheWholeFile) {
    std::string big = "[big]\n";
    for (int k = 0; k < 70; ++k) // past the sections searched without an index
        big += "k" + std::to_string(k % 67) + "=" + std::string(k, 'v') + "\n";
    std::string many; // enough sections to grow the indexes, the first met again at the end
    for (int s = 0; s < 40; ++s)
        many += "[" + std::to_string(s) + "]\nk=" + std::to_string(s) + "\n";
    many += "[0]\nk=again\nm=late\n";
    std::string objects; // sections named as a project's objects and effects, past one word of name filter
    for (int s = 0; s < 1500; ++s)
        objects += "[" + std::to_string(s) + "]\nlayer=1\n[" + std::to_string(s) + ".0]\nk=v\n[" + std::to_string(s) +
                   ".1]\nk=w\nk=again\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[設定]\r\n名前=値\r\n名前=二\r\nx"))
        utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    using namespace std::string_literals; // a text below holds NULs
    const std::string texts[] = {
        "k=1\n[s]\nj=2\n\n;c=3\n x;=1\nnoequals\nj=3\n[t]\nj=4\n", // orphan, comment, blank, illegal, repeat
        "[s]\nk=a\n[t]\nk=b\n[s]\nk=c\nm=d\n[t]\nm=e\n[s]\nm=f\nk=g\n[u]\n", // sections met again, repeats across runs
        "\xEF\xBB\xBF[s]\rk=v\r\r[t]\rm=a\x1A\rm=b",                       // a UTF-8 mark, CR-only lines
        "[s]\nk=a\0b\r\nl=c\r\r\n\0m=d\n[]\nk=v\n[ a b ]\nk=\n[x\n"s, // NUL, the empty name
        big + "[small]\nk1=x\n" + big,                                   // a large section met twice
        // Lines too long for the scan's marks (a value, then a key, of 70,000 bytes) among short ones,
        // in sections met twice; then a section after them.
        "[long]\na=1\nv=" + std::string(70000, 'v') + "\nb=2\n[k]\n" + std::string(70000, 'k') +
            "=x\nc=3\n[long]\nd=4\n[after]\ne=5\nf=6\n",
        many,
        objects,
        utf16,
        "",
    };
    ::Test::TempDir dir;
    const std::wstring path = wide(dir / "i.ini");
    for (const std::string& text : texts) {
        ::Test::writeFile(dir / "i.ini", text);
        ::Test::LogCapture wholeLog;
        IniFile whole;
        whole.loadFile(path.c_str());
        ::Test::LogCapture indexedLog;
        IniFile indexed;
        indexed.indexFile(path.c_str());
        ASSERT_EQ(indexedLog.lines.size(), wholeLog.lines.size()) << text;
        for (size_t i = 0; i < wholeLog.lines.size(); ++i) {
            EXPECT_EQ(indexedLog.lines[i].tag, wholeLog.lines[i].tag) << text;
            EXPECT_EQ(indexedLog.lines[i].text, wholeLog.lines[i].text) << text;
        }
        EXPECT_EQ(indexed.sectionCount(), whole.sectionCount()) << text;
        EXPECT_EQ(indexed.textSize(), whole.textSize()) << text;
        EXPECT_EQ(indexed.path, whole.path);
        std::vector<std::string> names;
        for (const auto& [name, section] : whole)
            names.push_back(name);
        names.push_back("absent");
        const size_t present = names.size();
        for (size_t i = 0; i < present; ++i) // the names after each, as loaders ask for them
            names.push_back(names[i] + ".2");
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::string& name : names) {
                EXPECT_EQ(indexed.hasSection(name.c_str()), whole.hasSection(name.c_str())) << name;
                EXPECT_EQ(dumpSection(indexed, name), dumpSection(whole, name)) << text;
            }
            indexed.dropSections();
            EXPECT_EQ(indexed.begin(), indexed.end());
            std::reverse(names.begin(), names.end()); // and in the other order after the drop
        }
        // Asked for by name alone, the last first: the reads find the sections by the index of their
        // names, which a file whose sections each come once has not made before.
        IniFile backwards;
        backwards.indexFile(path.c_str());
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            EXPECT_EQ(dumpSection(backwards, *name), dumpSection(whole, *name)) << text;
    }
}

// Section names of every form the name filter tells apart (numbered bases and their numbered
// sections, near the edges of nine digits on either side of the point, other names with and without
// points and digits), present and absent, in files small and large enough to grow the filter: an
// indexed file finds by name, by name and number, and by hasSection what the file read whole finds,
// in file order (each object's next name asked for after its sections, as loaders do) and shuffled.
TEST(IniIndexed, NamesOfEveryFormAreFoundAsInTheWholeFile) {
    const std::vector<std::string> odd = {
        "0", "007", "007.8", "1.2.3", "a.7", ".5", "12.", "x.y.12", "layer.123", "layer.0", "scene.7",
        "999999999", "999999999.9", "1000000000", "1000000000.1", "12.123456789", "12.1234567890",
        "abc", "abc.", "abc.x", "-1.2", "1.-2", "4294967295.1", "12345678.999999999", std::string(62, 'n') + ".1"};
    std::mt19937 random(1216);
    for (const int objects : {3, 40, 3000}) {
        std::string text;
        std::vector<std::pair<std::string, int>> asked; // base and number (-1: the base alone)
        for (int k = 0; k < objects; ++k) {
            const std::string base = std::to_string(k * (k % 7 == 3 ? 13 : 1)); // some out of order
            text += "[" + base + "]\nlayer=" + std::to_string(k % 5) + "\n";
            const int effects = k % 11; // up to ten: past the first eight numbers of a base
            for (int e = 0; e < effects; ++e)
                text += "[" + base + "." + std::to_string(e) + "]\nk=" + std::to_string(e) + "\n";
            asked.push_back({base, -1});
            for (int e = 0; e <= effects + 1; ++e)
                asked.push_back({base, e});
            asked.push_back({base, 8 + static_cast<int>(random() % 20)});
            if (k % 97 == 5)
                text += "[" + odd[(k / 97) % odd.size()] + "]\nodd=1\n";
        }
        for (const std::string& name : odd) {
            if (random() % 2)
                text += "[" + name + "]\nodd=2\n";
            asked.push_back({name, -1});
            asked.push_back({name, 0});
            asked.push_back({name, 8});
        }
        ::Test::TempDir dir;
        ::Test::writeFile(dir / "names.ini", text);
        const std::wstring path = wide(dir / "names.ini");
        IniFile whole;
        whole.loadFile(path.c_str());
        for (const bool shuffled : {false, true}) {
            if (shuffled)
                std::shuffle(asked.begin(), asked.end(), random);
            IniFile indexed;
            indexed.indexFile(path.c_str());
            for (const auto& [base, n] : asked) {
                const std::string name = n < 0 ? base : base + "." + std::to_string(n);
                if (n >= 0) { // (first: the section is not read yet)
                    const auto byNumber = indexed.getSection(base.c_str(), n);
                    const auto expected = whole.getSection(base.c_str(), n);
                    ASSERT_EQ(byNumber.exists(), expected.exists()) << name;
                    EXPECT_EQ(*byNumber.name, *expected.name);
                    EXPECT_EQ(byNumber.section->size(), expected.section->size()) << name;
                }
                EXPECT_EQ(indexed.hasSection(name.c_str()), whole.hasSection(name.c_str())) << name;
                EXPECT_EQ(dumpSection(indexed, name), dumpSection(whole, name)) << name;
                if (n == -1 || random() % 4 == 0)
                    indexed.dropSections();
            }
        }
    }
}

// Files of many alike sections, as projects are, with every kind of change among them: an indexed file
// gives what the file read whole gives (warnings, sections, keys, values, lines, text size, lookups of
// present and absent keys), read once and again after its sections are dropped (their nodes kept for
// the keys read again). The scan takes the keys of a section that follows an earlier one's as that
// one's, finds line ends and "=" by blocks of 64 bytes, and the nodes kept take texts of their old size
// in place: the cases cross those paths and their edges.
TEST(IniIndexed, AlikeSectionsAndTheirChangesReadAsTheWholeFile) {
    std::mt19937 random(20261216);
    const auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    // Key lists of alike sections: shared first keys, keys of 1 to 20 bytes differing in one byte at
    // their start, middle or end, multi-byte keys, a key starting with "[".
    const std::vector<std::vector<std::string>> shapes = {
        {"layer", "frame", "group"},
        {"effect.name", "値", "別の値", "サイズ", "テキスト"},
        {"effect.name", "描画", "X", "Y", "Z", "Group", "中心X", "中心Y", "中心Z", "X軸回転", "拡大率", "透明度", "合成モード"},
        {"effect.name", "値", "別の値", "サイズ", "テキスト2"},
        {"a", "b", "abcdefgh", "abcdefgi", "bbcdefgh", "abcdxfgh", "abcdefghijklmnop", "abcdefghijklmnoq", "[x", "k"},
        {"q"},
    };
    const std::string separators[] = {"\n", "\r\n", "\r"};
    const auto value = [&] {
        std::string text;
        const size_t size = pick(4) == 0 ? pick(90) : pick(12); // some lines cross 64-byte blocks
        for (size_t i = 0; i < size; ++i)
            text += "0123456789.,=abc;[]"[pick(19)];
        return text;
    };
    ::Test::TempDir dir;
    const std::wstring path = wide(dir / "alike.ini");
    for (int file = 0; file < 40; ++file) {
        const std::string& eol = separators[file % 3];
        const bool nul = file % 10 == 9; // a NUL somewhere: lines are searched for one
        std::string text;
        std::vector<std::string> names;
        const int sections = 60 + static_cast<int>(pick(200));
        for (int s = 0; s < sections; ++s) {
            // Mostly object-like names in order; sometimes one met before, the unnamed one, or a
            // section of keys nothing else has.
            std::string name = std::to_string(s / 4) + (s % 4 ? "." + std::to_string(s % 4 - 1) : "");
            const size_t change = pick(40);
            if (change == 0 && !names.empty())
                name = names[pick(names.size())];
            else if (change == 1)
                name = "";
            names.push_back(name);
            text += "[" + name + "]" + eol;
            std::vector<std::string> keys = shapes[s % 4 == 0 ? 0 : (s % 4 == 2 ? 2 : (pick(6) == 0 ? 3 : 1))];
            if (pick(15) == 0)
                keys = shapes[4 + pick(2)];
            // The changes a file's sections may hold: a key left out, two keys swapped, a key
            // repeated, a key of no shape, fewer or more keys.
            switch (pick(12)) {
            case 0: keys.erase(keys.begin() + static_cast<long>(pick(keys.size()))); break;
            case 1: if (keys.size() > 1) std::swap(keys[0], keys[1 + pick(keys.size() - 1)]); break;
            case 2: keys.insert(keys.begin() + static_cast<long>(pick(keys.size() + 1)), keys[pick(keys.size())]); break;
            case 3: keys.insert(keys.begin() + static_cast<long>(pick(keys.size() + 1)), "odd" + std::to_string(pick(3))); break;
            case 4: keys.resize(pick(keys.size() + 1)); break;
            case 5: keys.push_back("more"); break;
            default: break;
            }
            for (const std::string& key : keys) {
                switch (pick(60)) { // lines of no key among them
                case 0: text += ";" + key + "=comment" + eol; break;
                case 1: text += eol; break;
                case 2: text += "no equals" + eol; break;
                case 3: text += "[" + key + "=]" + eol; break; // a header, though it starts as a key
                case 4: text += "\r\r" + eol; break;
                default: break;
                }
                text += key + "=" + value();
                if (nul && pick(50) == 0)
                    text += std::string(1, '\0') + "after";
                text += eol;
            }
        }
        if (pick(2) == 0) // a last line without its separator
            text += "last=" + value();
        ::Test::writeFile(dir / "alike.ini", text);
        ::Test::LogCapture wholeLog;
        IniFile whole;
        whole.loadFile(path.c_str());
        ::Test::LogCapture indexedLog;
        IniFile indexed;
        indexed.indexFile(path.c_str());
        ASSERT_EQ(indexedLog.lines.size(), wholeLog.lines.size()) << file;
        for (size_t i = 0; i < wholeLog.lines.size(); ++i)
            ASSERT_EQ(indexedLog.lines[i].text, wholeLog.lines[i].text) << file << " " << i;
        EXPECT_EQ(indexed.sectionCount(), whole.sectionCount()) << file;
        EXPECT_EQ(indexed.textSize(), whole.textSize()) << file;
        std::vector<std::string> wanted;
        for (const auto& [name, section] : whole)
            wanted.push_back(name);
        for (int pass = 0; pass < 3; ++pass) {
            for (size_t i = 0; i < wanted.size(); ++i) {
                const std::string& name = wanted[i];
                ASSERT_EQ(dumpSection(indexed, name), dumpSection(whole, name)) << file << " pass " << pass;
                const auto got = indexed.getSection(name.c_str());
                for (const auto& [key, value] : *whole.getSection(name.c_str()).section)
                    EXPECT_EQ(got.findValue(key.c_str()).text, value.text) << file << " " << name << " " << key;
                for (const char* absent : {"absent", "effect.nam", "abcdefgj", "x"})
                    EXPECT_EQ(got.section->contains(absent), whole.getSection(name.c_str()).section->contains(absent));
                if (i % 5 == 4) // dropped a few at a time, as the loader drops an object's sections
                    indexed.dropSections();
            }
            indexed.dropSections();
            std::shuffle(wanted.begin(), wanted.end(), random);
        }
    }
}

// A file cut short after it was indexed reads as ending where it now ends: the line it cuts is read
// as far as it goes, the lines after it are missing.
TEST(IniIndexed, AFileCutShortSinceReadsAsEndingThere) {
    const std::string text = "[a]\nk=1\n[b]\nk=22222\nm=3\n[c]\nn=4\n";
    ::Test::TempDir dir;
    const struct {
        size_t size;
        const char* b; // section b as read
    } cuts[] = {
        {text.size(), "[b]{k=>22222@4;m=>3@5;}"},
        {text.find("222") + 2, "[b]{k=>22@4;}"},
        {text.find("m=3") + 2, "[b]{k=>22222@4;m=>@5;}"},
        {text.find("m=3") + 1, "[b]{k=>22222@4;}"},
        {text.find("[b]") + 4, "[b]{}"},
    };
    for (const auto& cut : cuts) {
        ::Test::writeFile(dir / "c.ini", text);
        IniFile ini;
        ini.indexFile(wide(dir / "c.ini").c_str());
        std::filesystem::resize_file(dir / "c.ini", cut.size);
        auto b = ini.getSection("b");
        std::string got = "[b]{";
        for (const auto& [key, value] : *b.section)
            got += key + "=>" + value.text + "@" + std::to_string(value.line) + ";";
        EXPECT_EQ(got + "}", cut.b) << cut.size;
    }
}

// A file of more than one stretch the reader checks at a time, cut short after its first sections were
// read: the sections the file still holds read whole, the one the cut runs through as far as it goes,
// the ones after it as empty; a stretch checked before the cut still reads as scanned.
TEST(IniIndexed, AFileCutWhileItsSectionsAreReadIsFollowedStretchByStretch) {
    constexpr int Sections = 3000; // about 3 MB: three stretches and more
    const std::string value(1000, 'v');
    std::string text;
    std::vector<size_t> starts; // where each section's header starts
    for (int s = 0; s < Sections; ++s) {
        starts.push_back(text.size());
        text += "[" + std::to_string(s) + "]\nk=" + value + std::to_string(s) + "\n";
    }
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "c.ini", text);
    IniFile ini;
    ini.indexFile(wide(dir / "c.ini").c_str());
    EXPECT_EQ(ini.getSection("0").findValue("k").text, value + "0"); // checks the first stretch
    const int cutIn = 2500; // the cut runs through this section's value, two stretches on
    const size_t cut = starts[cutIn] + 10;
    ASSERT_GT(cut, size_t(1) << 21);
    std::filesystem::resize_file(dir / "c.ini", cut);
    for (int s : {1, 5, 1200, cutIn - 1, cutIn, cutIn + 1, Sections - 1}) {
        const std::string name = std::to_string(s);
        auto section = ini.getSection(name.c_str());
        ASSERT_TRUE(section.exists()) << s; // the sections are those of the scan
        const std::string header = "[" + name + "]\n";
        if (s < cutIn)
            EXPECT_EQ(section.findValue("k").text, value + name) << s;
        else if (s == cutIn)
            EXPECT_EQ(section.findValue("k").text, text.substr(starts[s] + header.size() + 2, cut - starts[s] - header.size() - 2)) << s;
        else
            EXPECT_TRUE(section.section->empty()) << s;
        ini.dropSections();
    }
}

// The marks of a scan grow with the text read: a few moves past the first entries, whatever the lines'
// lengths, and never far beyond what the text can hold.
TEST(IniIndexed, ListsFilledAlongTheTextMoveAFewTimes) {
    const struct {
        size_t lines;
        size_t firstLength; // the first tenth of the lines
        size_t restLength;
    } cases[] = {
        {300000, 18, 18},
        {300000, 6, 40},  // short lines first: the rate so far overestimates
        {300000, 60, 12}, // long lines first: it underestimates
        {5000, 3, 2000},
    };
    for (const auto& c : cases) {
        size_t size = 0;
        for (size_t i = 0; i < c.lines; ++i)
            size += i < c.lines / 10 ? c.firstLength : c.restLength;
        std::vector<uint64_t> list;
        size_t done = 0;
        int moves = 0; // growths past the first 4,096 entries
        for (size_t i = 0; i < c.lines; ++i) {
            const size_t before = list.capacity();
            const size_t count = list.size();
            System::growAlong(list, done, size);
            if (list.capacity() != before) {
                if (count < 4096) {
                    EXPECT_EQ(list.capacity(), std::max<size_t>(16, count * 2)) << i;
                } else {
                    ++moves;
                    // At least an eighth more; no more than lines of two bytes in the rest of the text.
                    EXPECT_GE(list.capacity(), count + count / 8 + 16) << i;
                    EXPECT_LE(list.capacity(), std::max(count + (size - done) / 2 + 1, count + count / 8 + 16)) << i;
                }
            }
            ASSERT_GT(list.capacity(), count);
            list.push_back(i);
            done += i < c.lines / 10 ? c.firstLength : c.restLength;
        }
        EXPECT_LE(moves, 4) << c.lines << " " << c.firstLength << " " << c.restLength;
    }
}

// Sections read again after a drop reuse the dropped keys' room, long texts included.
TEST(IniIndexed, DroppedSectionsAreReadAgainWithoutAllocatingPerKey) {
    constexpr int KeysEach = 40;
    std::string text = "[a]\n";
    for (int k = 0; k < KeysEach; ++k)
        text += "k" + std::to_string(k) + "=" + std::string(40, 'x') + std::to_string(k) + "\n";
    text += "[b]\n" + text.substr(4);
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "r.ini", text);
    IniFile ini;
    ini.indexFile(wide(dir / "r.ini").c_str());
    EXPECT_EQ(ini.getSection("a").findValue("k39").text, std::string(40, 'x') + "39");
    ini.dropSections();
    long allocations = 0;
    {
        ::Test::AllocationCounter counter;
        EXPECT_EQ(ini.getSection("b").findValue("k7").text, std::string(40, 'x') + "7");
        allocations = counter.allocations();
    }
    // The section's own entry and its index; none per key or text.
    EXPECT_LT(allocations, 6) << allocations;
    EXPECT_EQ(ini.getSection("b").section->size(), static_cast<size_t>(KeysEach));
}

TEST(IniWrite, RoundTripKeepsOrderAndBytes) {
    ::Test::TempDir dir;
    const std::string text = "[zeta]\r\nb=2\r\na= spaced \r\n[alpha]\r\n[]\r\n[paths]\r\nfile=C:\\new\\x\r\n"
                             "[u]\r\n\xE6\x97\xA5=\xE6\x9C\xAC\r\n=empty key\r\nk=a\rb\r\n[a]b]\r\n[x=[y\r\n";
    IniFile ini;
    ini.loadMemory(text.c_str());
    EXPECT_EQ(ini.toText(), text);
    std::wstring path = wide(dir / "out.ini");
    ini.saveFile(path.c_str());
    EXPECT_EQ(::Test::readFile(dir / "out.ini"), text);
    IniFile again;
    again.loadFile(path.c_str());
    EXPECT_EQ(dump(again), dump(ini));
}

TEST(IniWrite, RefusalNotesNameTheSectionAndTheReason) {
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "settings.ini");
    IniFile badSection;
    badSection.accessValue("line\nfeed", "k").text = "v";
    std::string message = what([&] { badSection.saveFile(path.c_str()); });
    EXPECT_NE(message.find(" section=line\nfeed (line feed in the section name)"), std::string::npos) << message;
    IniFile badValue;
    badValue.accessValue("s", "a=b").text = "v";
    message = what([&] { badValue.saveFile(path.c_str()); });
    EXPECT_NE(message.find(" section=s key=a=b (\"=\" in the key)"), std::string::npos) << message;
}

TEST(IniWrite, UnreadableEntriesAreRefusedAndTheOldFileStays) {
    struct Case {
        const char* section;
        std::string key;
        std::string value;
    };
    const Case refused[] = {
        {"s", "k", "line\nbreak"}, {"s", "k", "ends in CR\r"}, {"s", "a=b", "v"}, {"s", ";k", "v"},
        {"s", "[k", "v]"},         {"s", "k\n", "v"}, {"", "k", "v"},
        {"line\nfeed", "k", "v"},
    };
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "settings.ini");
    for (const auto& c : refused) {
        ::Test::writeFile(dir / "settings.ini", "[old]\r\nkept=1\r\n");
        IniFile ini;
        ini.accessValue("first", "ok").text = "1";
        ini.accessSection(c.section).access(c.key, &ini).text = c.value;
        ::Test::LogCapture log;
        std::string message = what([&] { ini.saveFile(path.c_str()); });
        EXPECT_NE(message.find("cannot be written."), std::string::npos) << c.key << " " << message;
        EXPECT_EQ(::Test::readFile(dir / "settings.ini"), "[old]\r\nkept=1\r\n") << c.key;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left";
    }
    // What the reader itself produces is always writable, inner CRs and "[" keys included.
    IniFile fine;
    fine.accessValue("s", "[k").text = "v";
    fine.accessValue("s", "k").text = "a\rb";
    fine.accessValue("s", "").text = "]";
    fine.accessValue("s", "[k]").text = ""; // reads as "[k]=", not as a header
    EXPECT_NO_THROW(fine.saveFile(path.c_str()));
    IniFile back;
    back.loadFile(path.c_str());
    EXPECT_EQ(dump(back), dump(fine));
}

// The settings document is written by its destructor, where nobody can be told of a refusal: an
// entry that cannot be written is skipped alone with a warning and the rest reaches the file.
TEST(IniWrite, AutoSaveSkipsWhatCannotBeWrittenAndWritesTheRest) {
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "korvel2.ini");
    ::Test::LogCapture log;
    {
        IniFile ini;
        ini.loadFile(path.c_str());
        ini.autoSave = true;
        ini.accessValue("a", "before").text = "1";
        ini.accessValue("a", "bad").text = "line\nfeed";
        ini.accessValue("a", "after").text = "2";
        ini.accessValue("line\nfeed", "k").text = "v";
        ini.accessValue("", "orphan").text = "v";
        ini.accessValue("b", "k").text = "3";
    }
    EXPECT_EQ(::Test::readFile(dir / "korvel2.ini"), "[a]\r\nbefore=1\r\nafter=2\r\n[]\r\n[b]\r\nk=3\r\n");
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].text, "ini file parameter not written. file=" + System::toUtf8(path) +
                                    " section=a key=bad (line feed in the value)");
}

TEST(IniWrite, StreamingWriterChecksAndReplacesAtomically) {
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "scene.kvs");
    ::Test::writeFile(dir / "scene.kvs", "previous");
    {
        IniFile::Save save(path.c_str());
        save.writeSection("scene");
        save.writeValue("name", L"場面");
        save.writeValue("rate", "30");
        EXPECT_THROW(save.writeValue("rate", "60"), System::Exception); // the reader keeps the first
        EXPECT_EQ(::Test::readFile(dir / "scene.kvs"), "previous");     // not in place before the end
    }
    EXPECT_EQ(::Test::readFile(dir / "scene.kvs"), "[scene]\r\nname=\xE5\xA0\xB4\xE9\x9D\xA2\r\nrate=30\r\n");

    try {
        IniFile::Save save(path.c_str());
        save.writeSection("scene");
        save.writeValue("name", "half");
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(::Test::readFile(dir / "scene.kvs"), "[scene]\r\nname=\xE5\xA0\xB4\xE9\x9D\xA2\r\nrate=30\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    IniFile::Save outside(wide(dir / "o.ini").c_str());
    EXPECT_THROW(outside.writeValue("k", "v"), System::Exception);
}

TEST(IniWrite, UnwritableTargetThrowsFromOpen) {
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "missing" / "x.ini");
    IniFile ini;
    ini.accessValue("s", "k").text = "v";
    EXPECT_EQ(what([&] { ini.saveFile(path.c_str()); }),
              "failed to open file.\n\n[Note]\n" + System::toUtf8(path) + "\n\n[Place]\nSystem::File::open()");
}

TEST(IniWrite, AutoSaveOnDestructionButNotWhileUnwinding) {
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "k.ini", "[a]\r\nx=1\r\n");
    std::wstring path = wide(dir / "k.ini");
    {
        IniFile ini;
        ini.loadFile(path.c_str());
        ini.autoSave = true;
        ini.accessValue("a", "y").text = "2";
    }
    EXPECT_EQ(::Test::readFile(dir / "k.ini"), "[a]\r\nx=1\r\ny=2\r\n");

    struct Owner {
        IniFile ini;
        explicit Owner(const std::wstring& p) {
            ini.loadFile(p.c_str());
            ini.autoSave = true;
            ini.accessValue("a", "z").text = "3";
            throw std::runtime_error("construction failed");
        }
    };
    EXPECT_THROW(Owner owner(path), std::runtime_error);
    EXPECT_EQ(::Test::readFile(dir / "k.ini"), "[a]\r\nx=1\r\ny=2\r\n");

    ::Test::LogCapture log;
    { // A failing automatic save stays inside the destructor; its maker logged it.
        IniFile ini;
        ini.path = wide(dir / "gone" / "k.ini");
        ini.autoSave = true;
        ini.accessValue("a", "b").text = "c";
    }
    auto errors = log.ofType("ERROR");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().text.rfind("failed to open file. in System::File::open()", 0), 0u);
}

} // namespace
