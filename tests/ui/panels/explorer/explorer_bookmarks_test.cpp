// The media explorer's bookmark file and list on their own: what explorer.ini reads to, what is
// written, which name a folder is offered under, and the list's add, remove and order rules.

#include "ui/panels/explorer_bookmarks.h"

#include "core/ini_file.h"
#include "core/log.h"
#include "platform/system/file_system.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Component::ExplorerBookmark;
using Component::ExplorerBookmarkList;
namespace File = Component::ExplorerBookmarkFile;

// Collects the WARN and ERROR lines logged while it lives; the earlier sink comes back afterwards.
class ExplorerLogLines {
public:
    ExplorerLogLines() : saved_(System::Log::sink) {
        System::Log::sink = [this](const System::Log::Type& type, const char* tag, const char* text) {
            if (&type == &System::Log::Warn || &type == &System::Log::Error)
                lines.push_back(std::string(type.name) + " " + tag + " " + text);
        };
    }
    ~ExplorerLogLines() { System::Log::sink = saved_; }
    std::vector<std::string> lines;

private:
    System::Log::Sink saved_;
};

TEST(ExplorerBookmarkFile, ReadsNumberedSectionsAndPassesOverOnesThatCannotBeTaken) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<ExplorerBookmark> expected;
        size_t warnings;
    } cases[] = {
        {"two in order", "[bookmark.0]\r\nname=movies\r\npath=/m\r\n[bookmark.1]\r\nname=music\r\npath=/a\r\n",
         {{L"movies", L"/m"}, {L"music", L"/a"}}, 0},
        {"a gap ends the list", "[bookmark.0]\nname=a\npath=/a\n[bookmark.2]\nname=c\npath=/c\n", {{L"a", L"/a"}}, 0},
        {"no path: that one is passed over",
         "[bookmark.0]\nname=a\npath=/a\n[bookmark.1]\nname=b\n[bookmark.2]\nname=c\npath=/c\n",
         {{L"a", L"/a"}, {L"c", L"/c"}}, 1},
        {"no name: that one is passed over", "[bookmark.0]\npath=/a\n[bookmark.1]\nname=b\npath=/b\n",
         {{L"b", L"/b"}}, 1},
        {"bytes that are not UTF-8", "[bookmark.0]\nname=\xff\xfe\npath=/a\n[bookmark.1]\nname=b\npath=/b\n",
         {{L"b", L"/b"}}, 1},
        {"repeated names all load", "[bookmark.0]\nname=x\npath=/1\n[bookmark.1]\nname=x\npath=/2\n",
         {{L"x", L"/1"}, {L"x", L"/2"}}, 0},
        {"UTF-8 names", "[bookmark.0]\nname=素材\npath=/home/u/素材\n", {{L"素材", L"/home/u/素材"}}, 0},
        {"other sections are ignored", "[Other]\nname=z\n[bookmark.0]\nname=a\npath=/a\n", {{L"a", L"/a"}}, 0},
        {"empty", "", {}, 0},
    };
    for (const Case& c : cases) {
        ExplorerLogLines log;
        EXPECT_EQ(File::parse(c.text.data(), c.text.size()), c.expected) << c.what;
        EXPECT_EQ(log.lines.size(), c.warnings) << c.what;
        for (const std::string& line : log.lines)
            EXPECT_EQ(line.rfind("WARN Component::ExplorerComponent::loadBookmarks bookmark.", 0), 0u) << line;
    }
}

TEST(ExplorerBookmarkFile, WritesOneSectionPerBookmarkAndLeavesOutWhatWouldNotReadBack) {
    ExplorerLogLines log;
    const std::vector<ExplorerBookmark> list{{L"素材", L"/home/u/素材"}, {L"two\nlines", L"/x"}, {L"b", L"/b"}};
    const std::string text = File::toText(list);
    EXPECT_EQ(text, "[bookmark.0]\r\nname=素材\r\npath=/home/u/素材\r\n[bookmark.1]\r\nname=b\r\npath=/b\r\n");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("WARN Component::ExplorerComponent::saveBookmarks"), std::string::npos);
    const std::vector<ExplorerBookmark> back = File::parse(text.data(), text.size());
    EXPECT_EQ(back, (std::vector<ExplorerBookmark>{list[0], list[2]}));
}

TEST(ExplorerBookmarkFile, SavedTextLoadsBackAndAFailedSaveIsLogged) {
    ::Test::TempDir folder("korvel-explorer-ini");
    const auto file = folder / "explorer.ini";
    ExplorerBookmarkList list;
    list.items = {{L"a", L"/a"}};
    ASSERT_TRUE(list.save(file.wstring()));
    const std::string before = ::Test::readFile(file);
    EXPECT_EQ(before, "[bookmark.0]\r\nname=a\r\npath=/a\r\n");
    // A file in a folder that does not exist cannot be written: logged, nothing else touched.
    ExplorerLogLines log;
    list.items = {{L"b", L"/b"}};
    EXPECT_FALSE(list.save((folder / "missing" / "explorer.ini").wstring()));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().rfind("ERROR Component::ExplorerComponent::saveBookmarks failed to open file.", 0), 0u)
        << log.lines.back();
    EXPECT_EQ(::Test::readFile(file), before);
    // Loading takes the file back; a missing file leaves an empty list.
    list.load(file.wstring());
    EXPECT_EQ(list.items, (std::vector<ExplorerBookmark>{{L"a", L"/a"}}));
    list.load((folder / "none.ini").wstring());
    EXPECT_TRUE(list.items.empty());
}

// A socket in the file's place: it exists, but opening it for reading fails (also for root).
bool makeUnreadable(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (fd < 0 || name.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

// Bytes of no kind, the same in every run.
std::string randomBytes(size_t size) {
    std::mt19937 random(59);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A file that was not read whole keeps what could not be read: it is not written over unless the
// bookmarks changed, and then the old file is renamed beside it first.
TEST(ExplorerBookmarkList, AFileNotReadWholeIsKeptAndMovedAsideOnlyForAChange) {
    struct Case {
        const char* what;
        std::string text; // empty: a file that cannot be read
        std::vector<ExplorerBookmark> read;
        size_t warnings; // while reading
    } cases[] = {
        {"cannot be read", "", {}, 1},
        {"a damaged section", "[bookmark.0]\r\nname=a\r\npath=/a\r\n[bookmark.1]\r\nname=b\r\n", {{L"a", L"/a"}},
         1},
        {"sections after a gap", "[bookmark.0]\r\nname=a\r\npath=/a\r\n[bookmark.2]\r\nname=c\r\npath=/c\r\n",
         {{L"a", L"/a"}}, 0},
        // Lines the reader skips make no section: text of another kind is not an empty list.
        {"lines without a section", "name=a\r\npath=/a\r\n", {}, 2},
        {"random bytes", randomBytes(64 * 1024), {}, System::IniFile::MaxLineWarnings + 1},
        {"a repeated key", "[bookmark.0]\r\nname=a\r\nname=b\r\npath=/a\r\n", {{L"a", L"/a"}}, 1},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        ::Test::TempDir folder("korvel-explorer-kept");
        const fs::path file = folder / "explorer.ini";
        if (c.text.empty())
            ASSERT_TRUE(makeUnreadable(file)) << std::strerror(errno);
        else
            ::Test::writeFile(file, c.text);
        const auto unchanged = [&] {
            return c.text.empty() ? fs::is_socket(file) : fs::is_regular_file(file) && ::Test::readFile(file) == c.text;
        };

        ExplorerBookmarkList list;
        {
            ExplorerLogLines log;
            list.load(file.wstring());
            EXPECT_FALSE(list.readWhole()) << c.what;
            EXPECT_EQ(list.items, c.read) << c.what;
            EXPECT_EQ(log.lines.size(), c.warnings) << c.what;
        }
        // Opening the list sorts it, which is no change of the bookmarks: the file stays as it is.
        list.sortByName();
        EXPECT_TRUE(list.save(file.wstring())) << c.what;
        EXPECT_TRUE(unchanged()) << c.what;
        EXPECT_FALSE(fs::exists(folder / "explorer.ini.bak")) << c.what;

        // A bookmark added: the new list is written, the old file kept beside it under a name the
        // WARN line gives; a second change keeps the next one under the next free name.
        for (const char* kept : {"explorer.ini.bak", "explorer.ini.bak2"}) {
            list.load(file.wstring());
            if (std::string(kept) == "explorer.ini.bak2") {
                // The file written by the first change is whole: damage it again.
                ::Test::writeFile(file, ::Test::readFile(file) + "[bookmark.9]\r\nname=x\r\n");
                list.load(file.wstring());
            }
            const std::string before = fs::is_regular_file(file) ? ::Test::readFile(file) : std::string();
            list.add(L"new", L"/n");
            ExplorerLogLines log;
            EXPECT_TRUE(list.save(file.wstring())) << c.what;
            ASSERT_EQ(log.lines.size(), 1u) << c.what;
            EXPECT_EQ(log.lines[0], "WARN Component::ExplorerComponent::saveBookmarks " + file.string() +
                                        " was not read whole: the old file is kept as " + (folder / kept).string())
                << c.what;
            if (c.text.empty() && std::string(kept) == "explorer.ini.bak")
                EXPECT_TRUE(fs::is_socket(folder / kept)) << c.what;
            else
                EXPECT_EQ(::Test::readFile(folder / kept), before) << c.what;
            ExplorerBookmarkList back;
            back.load(file.wstring());
            EXPECT_TRUE(back.readWhole()) << c.what;
            EXPECT_EQ(back.items, list.items) << c.what;
            EXPECT_EQ(back.items.back(), (ExplorerBookmark{L"new", L"/n"})) << c.what;
        }
    }
}

// Asks, before every step of the writes of files named explorer.ini, whether the file there is still
// the old one; the hook found is put back at the end.
class StepWatch {
public:
    StepWatch(std::filesystem::path file, std::string old)
        : saved_(Platform::AtomicFile::fault), file_(std::move(file)), old_(std::move(old)) {
        Platform::AtomicFile::fault = [this](const std::string& target, Platform::AtomicFile::Step) {
            if (target == file_.string()) {
                ++steps;
                if (!std::filesystem::is_regular_file(file_) || ::Test::readFile(file_) != old_)
                    ++missed;
            }
            return 0;
        };
    }
    ~StepWatch() { Platform::AtomicFile::fault = saved_; }
    int steps = 0;
    int missed = 0; // steps at which the file was not the old one

private:
    std::function<int(const std::string&, Platform::AtomicFile::Step)> saved_;
    std::filesystem::path file_;
    std::string old_;
};

// Replacing a file not read whole keeps the old one beside it first (a link, else a copy), and the file
// is the old one until the new one takes its place whole: a kill at any step leaves one of the two.
// A write that fails leaves the old file and nothing beside it.
TEST(ExplorerBookmarkList, TheFileIsTheOldOrTheNewOneAtEveryStep) {
    namespace fs = std::filesystem;
    using Faults = ::Test::FileSystemWithout;
    const std::string old = "[bookmark.0]\r\nname=a\r\npath=/a\r\nnot a line of bookmarks\r\n";
    for (const int missing : {0, int(Faults::HardLinks)}) {
        SCOPED_TRACE(missing ? "no hard links" : "hard links");
        Faults faults(missing);
        ::Test::TempDir folder("korvel-explorer-steps");
        const fs::path file = folder / "explorer.ini";
        ::Test::writeFile(file, old);
        ExplorerBookmarkList list;
        list.load(file.wstring());
        ASSERT_FALSE(list.readWhole());
        list.add(L"new", L"/n");
        {
            StepWatch watch(file, old);
            ExplorerLogLines log;
            EXPECT_TRUE(list.save(file.wstring()));
            EXPECT_GT(watch.steps, 0);
            EXPECT_EQ(watch.missed, 0);
        }
        EXPECT_EQ(::Test::readFile(file), File::toText(list.items));
        EXPECT_EQ(::Test::readFile(folder / "explorer.ini.bak"), old);
        EXPECT_EQ(Faults::refusedLinks() > 0, missing != 0);
        fs::remove(folder / "explorer.ini.bak");

        for (const auto step : {Platform::AtomicFile::Step::Write, Platform::AtomicFile::Step::Sync,
                                Platform::AtomicFile::Step::Close, Platform::AtomicFile::Step::Rename}) {
            SCOPED_TRACE(static_cast<int>(step));
            ::Test::writeFile(file, old);
            list.load(file.wstring());
            list.add(L"new", L"/n");
            ::Test::FailingDisk disk(step, ENOSPC, "/explorer.ini");
            ExplorerLogLines log;
            EXPECT_FALSE(list.save(file.wstring()));
            EXPECT_EQ(disk.failures(), 1);
            EXPECT_EQ(::Test::readFile(file), old);
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder.path()))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"explorer.ini"});
        }
    }
    // A file that can be neither linked nor read cannot be kept: nothing is written.
    Faults faults(Faults::HardLinks);
    ::Test::TempDir folder("korvel-explorer-steps");
    const fs::path file = folder / "explorer.ini";
    ASSERT_TRUE(makeUnreadable(file)) << std::strerror(errno);
    ExplorerBookmarkList list;
    list.load(file.wstring());
    list.add(L"new", L"/n");
    ExplorerLogLines log;
    EXPECT_FALSE(list.save(file.wstring()));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().rfind("ERROR Component::ExplorerComponent::saveBookmarks " + file.string() +
                                          " not written: it could not be kept aside",
                                      0),
              0u)
        << log.lines.back();
    EXPECT_TRUE(fs::is_socket(file));
    EXPECT_FALSE(fs::exists(folder / "explorer.ini.bak"));
}

TEST(ExplorerBookmarkList, NamesOfferedAddRemoveAndNaturalOrder) {
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
    } offers[] = {{L"/media/a.b.c", L"a.b"}, {L"/media/clips", L"clips"}, {L"/media/v1.0/take.2", L"take"},
                  {L"/media/.cache", L""}, {L"/media/", L""}, {L"plain", L"plain"}};
    for (const auto& offer : offers)
        EXPECT_EQ(Component::proposeBookmarkName(offer.folder), offer.name) << offer.folder;

    ExplorerBookmarkList list;
    list.add(L"x", L"/1");
    list.add(L"y", L"/2");
    list.add(L"z", L"/2");
    list.add(L"x", L"/3"); // replaces the older x and goes last
    EXPECT_EQ(list.items, (std::vector<ExplorerBookmark>{{L"y", L"/2"}, {L"z", L"/2"}, {L"x", L"/3"}}));
    EXPECT_EQ(list.findName(L"/2"), L"y");
    EXPECT_EQ(list.findPath(L"x"), L"/3");
    EXPECT_FALSE(list.findName(L"/2/").has_value()); // exact comparison
    EXPECT_EQ(list.removeIf([](const ExplorerBookmark& b) { return b.path == L"/2"; }), 2u);
    EXPECT_EQ(list.items, (std::vector<ExplorerBookmark>{{L"x", L"/3"}}));

    list.items = {{L"10", L"/10"}, {L"b", L"/b"}, {L"2", L"/2"}, {L"A", L"/A"}, {L"1", L"/1"}};
    list.sortByName();
    std::vector<std::wstring> names;
    for (const auto& bookmark : list.items)
        names.push_back(bookmark.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"1", L"2", L"10", L"A", L"b"}));
}

} // namespace
