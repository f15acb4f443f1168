/*
 * Tests the platform file helpers on real temporary folders. renameNoReplace and keepFile must
 * never overwrite an existing name, also when FileSystemWithout takes hard links or the no-replace
 * rename away. AtomicFile is driven as open, write or writeAt, then commit or discard, and the
 * helpers replaceFile and copyFile are checked beside it. Each test checks that a failed, refused
 * or abandoned step leaves the old target as it was and no temporary in the folder. Disk faults
 * come from FailingDisk objects held in a scope around the calls they should hit, and both fault
 * helpers count what they refused.
 */
#include "platform/system/file_system.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sorted so the result can be compared with a fixed list whatever order the directory gives; any
// temporary a failed save left behind shows up here too.
std::vector<std::string> leftovers(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RenameNoReplace, MovesButNeverReplacesOnEveryKindOfFileSystem) {
    using Faults = ::Test::FileSystemWithout;
    // Each row says which features the fault switch removes: 0 removes none, so the same checks
    // run on the real path and on each fallback.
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
        // errno is cleared first so the EEXIST check shows this call set it, not an earlier one.
        errno = 0;
        EXPECT_FALSE(Platform::renameNoReplace((dir / "a").string(), (dir / "b").string()));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(::Test::readFile(dir / "a"), "A");
        EXPECT_EQ(::Test::readFile(dir / "b"), "B");
        EXPECT_TRUE(Platform::renameNoReplace((dir / "a").string(), (dir / "c").string()));
        // Only b and c remain: the move left no temporary name or extra link behind.
        EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"b", "c"}));
        EXPECT_EQ(::Test::readFile(dir / "c"), "A");
        errno = 0;
        EXPECT_FALSE(Platform::renameNoReplace((dir / "gone").string(), (dir / "d").string()));
        EXPECT_EQ(errno, ENOENT);
        // The stand-ins were asked where the kind lacks the feature.
        EXPECT_EQ(Faults::refusedRenames() > 0, (system.missing & Faults::RenameNoReplace) != 0);
    }
}

// A kept file holds what the source held when it was kept, after the source is replaced; an existing
// name is never replaced; a link keeps the file it points to. Without hard links, a copy does it.
TEST(KeepFile, HoldsTheOldContentsAfterTheSourceIsReplaced) {
    using Faults = ::Test::FileSystemWithout;
    for (const int missing : {0, int(Faults::HardLinks)}) {
        SCOPED_TRACE(missing ? "no hard links" : "hard links");
        ::Test::TempDir dir;
        ::Test::writeFile(dir / "file", "old");
        ::Test::writeFile(dir / "taken", "other");
        // A relative link, resolved in the folder itself, so keeping or replacing through it must
        // reach file.
        std::filesystem::create_symlink("file", dir / "link");
        Faults faults(missing);
        errno = 0;
        EXPECT_FALSE(Platform::keepFile((dir / "file").string(), (dir / "taken").string()));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(::Test::readFile(dir / "taken"), "other");
        errno = 0;
        EXPECT_FALSE(Platform::keepFile((dir / "gone").string(), (dir / "kept").string()));
        EXPECT_EQ(errno, ENOENT);

        ASSERT_TRUE(Platform::keepFile((dir / "file").string(), (dir / "kept").string()));
        ASSERT_TRUE(Platform::keepFile((dir / "link").string(), (dir / "kept-link").string()));
        // Keeping a link keeps the file it points to, not another link, so a later replace through
        // the link cannot reach the kept copy.
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "kept-link"));
        // With hard links, kept shares the old file's data, so reading old afterwards shows that
        // replaceFile puts a new file in place instead of writing into the old one.
        ASSERT_TRUE(Platform::replaceFile((dir / "link").string(), "new", 3));
        EXPECT_EQ(::Test::readFile(dir / "file"), "new");
        EXPECT_EQ(::Test::readFile(dir / "kept"), "old");
        EXPECT_EQ(::Test::readFile(dir / "kept-link"), "old");
        EXPECT_EQ(Faults::refusedLinks() > 0, missing != 0);
        EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"file", "kept", "kept-link", "link", "taken"}));
    }
}

TEST(DirectoryListing, SortedByNameWithKinds) {
    ::Test::TempDir dir;
    // Expected order below is byte order: B before a, a10 before a2, the two-byte UTF-8 name last,
    // and the folder sub among the files.
    for (const char* name : {"b", "B", "a10", "a2", "\xC3\xA4"})
        ::Test::writeFile(dir / name, "xyz");
    std::filesystem::create_directory(dir / "sub");
    auto entries = Platform::listDirectory(dir.path().string());
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a10", "a2", "b", "sub", "\xC3\xA4"}));
    // entries[4] is sub; entries[0] is B, whose three bytes give size 3.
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
    // Zero bytes still create a file that did not exist.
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
    // An absolute link into kept: after the save the link must still be a link, only real holds
    // the new text, and neither folder holds a temporary.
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
        // The data goes to a temporary, not the target; leaving the scope without commit must
        // delete it.
        EXPECT_TRUE(std::filesystem::exists(file.temporaryPath()));
    }
    EXPECT_EQ(::Test::readFile(target), "precious");
    EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"project.kvp2"}));

    // The rename fails when the target is a non-empty folder: nothing is left behind.
    std::filesystem::create_directories(dir / "blocked/inner");
    // open and write succeed although the target is a folder; only commit fails, and it must
    // remove its temporary.
    Platform::AtomicFile blocked;
    ASSERT_TRUE(blocked.open((dir / "blocked").string()));
    ASSERT_TRUE(blocked.write("x", 1));
    EXPECT_FALSE(blocked.commit());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "blocked/inner"));
    EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"blocked", "project.kvp2"}));

    // A missing folder fails at once.
    Platform::AtomicFile nowhere;
    // After a failed open, write and commit fail too.
    EXPECT_FALSE(nowhere.open((dir / "missing/file").string()));
    EXPECT_FALSE(nowhere.write("x", 1));
    EXPECT_FALSE(nowhere.commit());
}

// A disk that fails at any step: the write (also a rewrite at an offset), the sync, the close or the
// rename. Each is reported with its error and leaves the old file and no temporary.
TEST(AtomicFile, EveryStepOfAFailingDiskIsReported) {
    using Step = Platform::AtomicFile::Step;
    // Each case fails one step with its own errno; rewrite uses writeAt at offset 0 instead of an
    // appending write.
    const struct {
        const char* what;
        Step step;
        int error;
        bool rewrite;
    } cases[] = {
        {"write", Step::Write, ENOSPC, false},   {"rewrite", Step::Write, EIO, true},
        {"sync", Step::Sync, EIO, false},        {"close", Step::Close, EDQUOT, false},
        {"rename", Step::Rename, EROFS, false},
    };
    ::Test::TempDir dir;
    auto target = dir / "project.kvp2";
    for (const auto& c : cases) {
        ::Test::writeFile(target, "precious");
        Platform::AtomicFile file;
        ASSERT_TRUE(file.open(target.string())) << c.what;
        ASSERT_TRUE(file.write("header and body", 15)) << c.what;
        bool failed = false;
        {
            ::Test::FailingDisk disk(c.step, c.error);
            errno = 0;
            if (c.rewrite)
                failed = !file.writeAt(0, "HEADER", 6);
            else if (c.step == Step::Write)
                failed = !file.write("more", 4);
            else
                failed = !file.commit();
            EXPECT_EQ(errno, c.error) << c.what;
            EXPECT_EQ(disk.failures(), 1) << c.what;
        }
        EXPECT_TRUE(failed) << c.what;
        // discard runs after the fault's scope ends, so removing the temporary is not itself
        // refused.
        file.discard();
        EXPECT_EQ(::Test::readFile(target), "precious") << c.what;
        EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"project.kvp2"})) << c.what;
    }
    // Without faults the same steps put the file in place.
    Platform::AtomicFile file;
    ASSERT_TRUE(file.open(target.string()));
    ASSERT_TRUE(file.write("header and body", 15));
    ASSERT_TRUE(file.writeAt(0, "HEADER", 6));
    ASSERT_TRUE(file.commit());
    // writeAt overwrote the first six bytes in place: header becomes HEADER and the rest stays.
    EXPECT_EQ(::Test::readFile(target), "HEADER and body");
}

TEST(AtomicFile, CopiesInPiecesThroughTheSameWrites) {
    ::Test::TempDir dir;
    std::string bytes(200000, '\0'); // three whole pieces and a part
    // A varying byte pattern, so a piece written twice, skipped or put at the wrong place changes
    // the result.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + i / 7);
    ::Test::writeFile(dir / "source", bytes);
    ::Test::writeFile(dir / "copy", "old");
    ASSERT_TRUE(Platform::copyFile((dir / "source").string(), (dir / "copy").string()));
    EXPECT_EQ(::Test::readFile(dir / "copy"), bytes);

    // A failing disk half-way (the third piece) and a missing source both leave the old copy.
    ::Test::writeFile(dir / "copy", "old");
    {
        ::Test::FailingDisk disk(Platform::AtomicFile::Step::Write, ENOSPC, "copy", 2);
        errno = 0;
        EXPECT_FALSE(Platform::copyFile((dir / "source").string(), (dir / "copy").string()));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(disk.failures(), 1);
    }
    errno = 0;
    EXPECT_FALSE(Platform::copyFile((dir / "missing").string(), (dir / "copy").string()));
    EXPECT_EQ(errno, ENOENT);
    // A folder as source fails as well, and the old copy still reads old.
    EXPECT_FALSE(Platform::copyFile(dir.path().string(), (dir / "copy").string()));
    EXPECT_EQ(::Test::readFile(dir / "copy"), "old");
    EXPECT_EQ(leftovers(dir.path()), (std::vector<std::string>{"copy", "source"}));
}

TEST(AtomicFile, AGivenModeIsTheFilesWhateverTheOldOneHad) {
    ::Test::TempDir dir;
    // umask fixed at 022 so the default case is known: 0666 less 022 is 0644. The old mask is
    // restored at the end.
    const mode_t mask = ::umask(022);
    auto shared = dir / "shared";
    ::Test::writeFile(shared, "old");
    ::chmod(shared.c_str(), 0644);
    const struct {
        std::filesystem::path path;
        int mode;
        mode_t expected;
    } cases[] = {
        {shared, 0600, 0600},          // an existing file made private
        {dir / "fresh", 0640, 0640},   // a new file with the asked bits, the umask aside
        {dir / "plain", Platform::AtomicFile::KeepMode, 0644}, // a new file: 0666 less the umask
    };
    for (const auto& c : cases) {
        Platform::AtomicFile file;
        // The existing file's 0644 gives way to the asked 0600; KeepMode on a new file gives 0666
        // & ~022 = 0644.
        ASSERT_TRUE(file.open(c.path.string(), c.mode));
        ASSERT_TRUE(file.write("new", 3));
        ASSERT_TRUE(file.commit());
        struct stat info {};
        ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
        // 07777 rather than 0777, so a stray setuid, setgid or sticky bit also fails the match.
        EXPECT_EQ(info.st_mode & 07777, c.expected) << c.path;
    }
    ::umask(mask);
}

// An interrupted save leaves its hidden temporary behind; the next save into the folder removes the
// temporaries of ended writers and nothing else.
TEST(AtomicFile, TemporariesOfEndedWritersGoWithTheNextSave) {
    // A child that exits at once and is reaped gives the pid of a process known to have ended,
    // used in the stale temporaries' names.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string self = std::to_string(::getpid());

    ::Test::TempDir dir;
    // Hidden names of the form .name.tmp-pid-number with the ended pid: only these two may be
    // removed.
    const std::vector<std::string> stale = {".korvel2.ini.tmp-" + dead + "-0", ".scene.kvs.tmp-" + dead + "-12"};
    const std::vector<std::string> kept = {
        ".korvel2.ini.tmp-" + self + "-999999", // a writer of this process
        ".locked.tmp-" + dead + "-1",           // its lock is held
        "korvel2.ini.tmp-" + dead + "-2",       // not hidden: not ours
        ".notes.tmp-" + dead + "-x",            // another naming
        ".notes.tmp-" + dead,
        "other.txt",
    };
    for (const auto& name : stale)
        ::Test::writeFile(dir / name, "partial");
    for (const auto& name : kept)
        ::Test::writeFile(dir / name, "keep");
    // An exclusive flock on a temporary of the ended pid; the save must leave it since its lock is
    // held, so it is closed only after the save.
    const int held = ::open((dir / kept[1]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(Platform::replaceFile((dir / "korvel2.ini").string(), "new", 3));
    ::close(held);

    std::vector<std::string> expected = kept;
    expected.push_back("korvel2.ini");
    std::sort(expected.begin(), expected.end());
    // Only the two stale names are gone; every kept name and the new file remain.
    EXPECT_EQ(leftovers(dir.path()), expected);
}

} // namespace
