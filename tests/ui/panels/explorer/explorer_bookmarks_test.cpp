// The media explorer's bookmark file and list on their own: what explorer.ini reads to, what is
// written, which name a folder is offered under, and the list's add, remove and order rules.

#include "ui/panels/explorer_bookmarks.h"

#include "core/log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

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
