#include "platform/system/file_system.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

std::vector<std::string> leftovers(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RenameNoReplace, MovesButNeverReplacesOnEveryKindOfFileSystem) {
    using Faults = ::Test::FileSystemWithout;
    const struct {
        const char* kind;
        int missing;
    } systems[] = {{"local", 0},
                   {"FAT, exFAT", Faults::HardLinks},
                   {"network", Faults::RenameNoReplace},
                   {"neither", Faults::HardLinks | Faults::RenameNoReplace}};
    for (const auto& system : systems) {
        SCOPED_TRACE(system.kind);
        ::Test::TempDir dir;
        ::Test::writeFile(dir / "a", "A");
        ::Test::writeFile(dir / "b", "B");
        Faults faults(system.missing);
        errno = 0;
        EXPECT_FALSE(Platform::renameNoReplace((dir / "a").string(), (dir / "b").string()));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(::Test::readFile(dir / "a"), "A");
        EXPECT_EQ(::Test::readFile(dir / "b"), "B");
        EXPECT_TRUE(Platform::renameNoReplace((dir / "a").string(), (dir / "c").string()));
        EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"b", "c"}));
        EXPECT_EQ(::Test::readFile(dir / "c"), "A");
        errno = 0;
        EXPECT_FALSE(Platform::renameNoReplace((dir / "gone").string(), (dir / "d").string()));
        EXPECT_EQ(errno, ENOENT);
        // The stand-ins were asked where the kind lacks the feature.
        EXPECT_EQ(Faults::refusedRenames() > 0, (system.missing & Faults::RenameNoReplace) != 0);
    }
}

TEST(DirectoryListing, SortedByNameWithKinds) {
    ::Test::TempDir dir;
    for (const char* name : {"b", "B", "a10", "a2", "\xC3\xA4"})
        ::Test::writeFile(dir / name, "xyz");
    std::filesystem::create_directory(dir / "sub");
    auto entries = Platform::listDirectory(dir.path().string());
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a10", "a2", "b", "sub", "\xC3\xA4"}));
    EXPECT_TRUE(entries[4].isDirectory);
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_TRUE(Platform::listDirectory((dir / "missing").string()).empty());
}

TEST(AtomicFile, ReplacesAndKeepsPermissions) {
    ::Test::TempDir dir;
    auto target = dir / "settings.ini";
    ::Test::writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(Platform::replaceFile(target.string(), "new", 3));
    EXPECT_EQ(::Test::readFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"settings.ini"}));
    ASSERT_TRUE(Platform::replaceFile((dir / "fresh").string(), "", 0));
    EXPECT_TRUE(std::filesystem::exists(dir / "fresh"));
}

TEST(AtomicFile, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
    // Settings kept elsewhere and linked into place: saving must not turn the link into a copy.
    ::Test::TempDir dir;
    std::filesystem::create_directory(dir / "kept");
    auto real = dir / "kept" / "korvel2.ini";
    ::Test::writeFile(real, "old");
    auto link = dir / "korvel2.ini";
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(Platform::replaceFile(link.string(), "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(::Test::readFile(real), "new");
    EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"kept", "korvel2.ini"}));
    EXPECT_EQ(leftovers(dir / "kept"), (std::vector<std::string>{"korvel2.ini"}));
}

TEST(AtomicFile, OldFileSurvivesEveryFailure) {
    ::Test::TempDir dir;
    auto target = dir / "project.kvp2";
    ::Test::writeFile(target, "precious");
    {
        Platform::AtomicFile file; // abandoned half-way
        ASSERT_TRUE(file.open(target.string()));
        ASSERT_TRUE(file.write("partial", 7));
        EXPECT_TRUE(std::filesystem::exists(file.temporaryPath()));
    }
    EXPECT_EQ(::Test::readFile(target), "precious");
    EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"project.kvp2"}));

    // The rename fails when the target is a non-empty folder: nothing is left behind.
    std::filesystem::create_directories(dir / "blocked/inner");
    Platform::AtomicFile blocked;
    ASSERT_TRUE(blocked.open((dir / "blocked").string()));
    ASSERT_TRUE(blocked.write("x", 1));
    EXPECT_FALSE(blocked.commit());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "blocked/inner"));
    EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"blocked", "project.kvp2"}));

    // A missing folder fails at once.
    Platform::AtomicFile nowhere;
    EXPECT_FALSE(nowhere.open((dir / "missing/file").string()));
    EXPECT_FALSE(nowhere.write("x", 1));
    EXPECT_FALSE(nowhere.commit());
}

} // namespace
