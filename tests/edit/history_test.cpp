/*
 * Checks the edit layer's history lists: FileHistory's most-recent order and limit,
 * ProjectHistory's reading and writing of history.ini in the application data folder, and
 * BackupHistory's naming, ordering, writing and pruning of files in the expanded %Backup% folder.
 * Both places lie outside any temporary folder, so the fixtures delete history.ini or empty the
 * backup folder around each case. The History fixture restarts the edit service after emptying the
 * folder, so the service's backup list matches the folder on disk.
 */
#include "core/file_name.h"
#include "core/text.h"
#include "edit/file_history.h"
#include "tests/edit/edit_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Edit::BackupHistory;
using Edit::FileHistory;
using Edit::ProjectHistory;

// Goes through path.string(), the narrow form, before widening.
std::wstring wide(const fs::path& path) { return System::toWide(path.string()); }

fs::path backupFolder() { return fs::path(System::toUtf8(System::FileName::expanded(L"%Backup%"))); }

// Removes every file of the backup folder, so each test sees only its own.
void emptyBackupFolder() {
    // The error_code overloads make a missing folder or a file that will not go no failure.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(backupFolder(), error))
        fs::remove(entry.path(), error);
}

TEST(FileHistory, AddMovesToTheFrontAndTrims) {
    FileHistory history;
    history.setMaximum(3);
    for (const wchar_t* path : {L"/p/a.kvp2", L"/p/b.kvp2", L"/p/a.kvp2", L"/p/A.kvp2", L"/p/", L"", L"/p/c.kvp2"})
        history.add(path);
    EXPECT_EQ(history.getPathList(), (std::vector<std::wstring>{L"/p/c.kvp2", L"/p/A.kvp2", L"/p/a.kvp2"}));
    // A maximum above 100 is held at 100.
    history.setMaximum(250);
    EXPECT_EQ(history.getMaximum(), 100);
}

class ProjectHistoryFile : public ::testing::Test {
protected:
    void SetUp() override { fs::remove(::Test::appDataDir() / "history.ini"); }
    void TearDown() override { fs::remove(::Test::appDataDir() / "history.ini"); }
};

TEST_F(ProjectHistoryFile, ReadsNumberedKeysInNumberOrder) {
    ::Test::writeFile(::Test::appDataDir() / "history.ini",
                      "[project]\r\n3=/c.kvp2\r\n1=/a.kvp2\r\nx=/x.kvp2\r\n101=/z.kvp2\r\n2=/b.kvp2\r\n5=/e.kvp2\r\n");
    // Keys are read in number order, not file order; key x and key 101 are left out, and the
    // missing 4 only leaves a gap.
    ProjectHistory history;
    history.load();
    EXPECT_EQ(history.getPathList(), (std::vector<std::wstring>{L"/a.kvp2", L"/b.kvp2", L"/c.kvp2", L"/e.kvp2"}));
    // Loading with no file empties the list rather than keeping the old entries.
    fs::remove(::Test::appDataDir() / "history.ini");
    history.load();
    EXPECT_TRUE(history.getPathList().empty());
}

// Older lists kept a project as it was typed on the command line: a relative entry naming the file
// of an absolute one, or two texts of one path, make one entry, absolute, at the newer place.
TEST_F(ProjectHistoryFile, OneFileIsOneEntry) {
    ::Test::writeFile(::Test::appDataDir() / "history.ini", "[project]\r\n"
                                                            "1=proj/a.kvp2\r\n"
                                                            "2=/w/proj/a.kvp2\r\n"
                                                            "3=/w/./x/../b.kvp2\r\n"
                                                            "4=/w/b.kvp2\r\n"
                                                            "5=c.kvp2\r\n"
                                                            "6=/w/proj/xc.kvp2\r\n"
                                                            "7=/w/proj/c.kvp2\r\n"
                                                            "8=/v/c.kvp2\r\n"
                                                            "9=../d.kvp2\r\n"
                                                            "10=./sub/e.kvp2\r\n");
    ProjectHistory history;
    history.load();
    // proj/a.kvp2 and /w/./x/../b.kvp2 fold into their absolute entries at the lower-numbered
    // place; c.kvp2 folds into /w/proj/c.kvp2 but not into xc.kvp2 or /v/c.kvp2; ../d.kvp2 stays
    // relative and ./sub/e.kvp2 loses its './'.
    EXPECT_EQ(history.getPathList(),
              (std::vector<std::wstring>{L"/w/proj/a.kvp2", L"/w/b.kvp2", L"/w/proj/c.kvp2",
                                         L"/w/proj/xc.kvp2", L"/v/c.kvp2", L"../d.kvp2", L"sub/e.kvp2"}));
    // A relative entry without an absolute one goes when its project is opened by its full path.
    history.add(L"/w/sub/e.kvp2");
    EXPECT_EQ(history.getPathList(),
              (std::vector<std::wstring>{L"/w/sub/e.kvp2", L"/w/proj/a.kvp2", L"/w/b.kvp2", L"/w/proj/c.kvp2",
                                         L"/w/proj/xc.kvp2", L"/v/c.kvp2", L"../d.kvp2"}));
}

TEST_F(ProjectHistoryFile, WritesTheNewestFirstAndLeavesOutWhatNoLineHolds) {
    ProjectHistory history;
    for (const wchar_t* path : {L"/old.kvp2", L"/bad\nname.kvp2", L"/名前.kvp2"})
        history.add(path);
    // The name with a line break is left out; the rest are numbered from 1, newest first, and the
    // UTF-8 name reads back unchanged.
    history.save();
    EXPECT_EQ(::Test::readFile(::Test::appDataDir() / "history.ini"), "[project]\r\n1=/名前.kvp2\r\n2=/old.kvp2\r\n");
    ProjectHistory again;
    again.load();
    EXPECT_EQ(again.getPathList(), (std::vector<std::wstring>{L"/名前.kvp2", L"/old.kvp2"}));
}

class History : public Test::EditFixture {
protected:
    void SetUp() override {
        emptyBackupFolder();
        restart(); // the service lists the backup folder as it is now
    }
    void TearDown() override { emptyBackupFolder(); }
    // Opens and closes an UpdateSection at once, which the backup cases count as an edit.
    void edited() { Edit::UpdateSection section(edit()); }
    size_t backupFiles() {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(backupFolder()))
            count += entry.is_regular_file();
        return count;
    }
    ::Test::TempDir dir;
};

// With HistoryFileMax 3 and four projects opened, the file written when the service goes holds three.
TEST_F(History, RecentProjectsSurviveARestart) {
    edit().historyFileMax = 3;
    edit().applicationBegin();
    for (const char* name : {"one", "two", "three", "four"}) {
        Edit::Project project;
        project.getOrCreateScene(0);
        project.saveProjectFile(wide(dir / (std::string(name) + ".kvp2")));
        ASSERT_TRUE(edit().loadProject(wide(dir / (std::string(name) + ".kvp2")), false, true, false));
    }
    // The old service writes the list as it goes and the new one reads it; one.kvp2, the oldest,
    // has been trimmed.
    restart();
    EXPECT_EQ(edit().projectHistory.getPathList(),
              (std::vector<std::wstring>{wide(dir / "four.kvp2"), wide(dir / "three.kvp2"), wide(dir / "two.kvp2")}));
}

// An entry that cannot be read (an empty value, here two of them) is left out with a warning; the
// entries after it are read, and the file written when the service goes keeps them all.
TEST_F(History, AnUnreadableRecentEntryCostsOnlyItself) {
    const fs::path file = ::Test::appDataDir() / "history.ini";
    editHolder.reset(); // its list would be written over the file at the restart
    ::Test::writeFile(file, "[project]\r\n1=/p/a.kvp2\r\n2=\r\n3=/p/c.kvp2\r\n10=\r\n11=/p/k.kvp2\r\n");
    std::vector<::Test::LogLine> warnings;
    {
        ::Test::LogRecorder log;
        // Warnings are taken while the recorder lives; the block ends it before the checks.
        restart();
        warnings = log.withType("WARN");
    }
    EXPECT_EQ(edit().projectHistory.getPathList(),
              (std::vector<std::wstring>{L"/p/a.kvp2", L"/p/c.kvp2", L"/p/k.kvp2"}));
    ASSERT_EQ(warnings.size(), 2u);
    for (size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_EQ(warnings[i].tag, "Edit::ProjectHistory::load");
        // rfind at position 0 returns 0 only when the text starts with the expected words.
        EXPECT_EQ(warnings[i].text.rfind(i == 0 ? "entry 2 left out." : "entry 10 left out.", 0), 0u)
            << warnings[i].text;
    }
    restart(); // the exit writes the list back
    // Written back, the three entries are numbered 1 to 3 with no gaps.
    EXPECT_EQ(::Test::readFile(file), "[project]\r\n1=/p/a.kvp2\r\n2=/p/c.kvp2\r\n3=/p/k.kvp2\r\n");
}

TEST_F(History, BackupNamesAndTheirOrder) {
    const struct {
        const wchar_t* name;
        bool accepted;
    } names[] = {
        {L"AutoBackup_2026-01-02_03-04-05-006.kvp2", true},
        {L"ExceptionBackup_1-2-3_4-5-6-7.kvp2", true},
        {L"AutoBackup_x.kvp2", false},
        {L"AutoBackup_2026-01-02_03-04-05.kvp2", false},
        {L"AutoBackup_2026-01-02_03-04-05-006.kvp2.kvp2", false},
        {L"autobackup_2026-01-02_03-04-05-006.kvp2", false},
        {L"Backup_2026-01-02_03-04-05-006.kvp2", false},
        {L"AutoBackup_2026-01-02_03-04-05-006.KVP2", false},
    };
    // Only the exact AutoBackup_ or ExceptionBackup_ prefix, three numbers, then four, and one
    // lowercase .kvp2 are accepted; the digit counts are not fixed, as 1-2-3_4-5-6-7 shows.
    for (const auto& n : names)
        EXPECT_EQ(BackupHistory::isBackupName(n.name), n.accepted) << System::toUtf8(n.name);

    for (const char* name : {"AutoBackup_2026-01-02_03-04-05-006.kvp2", "ExceptionBackup_2025-12-31_23-59-59-999.kvp2",
                             "AutoBackup_2026-01-02_03-04-05-010.kvp2", "AutoBackup_x.kvp2", "other.kvp2"})
        ::Test::writeFile(backupFolder() / name, "x");
    // load lists only accepted names, newest first whatever the prefix: the 2025 exception backup
    // follows both 2026 ones.
    BackupHistory backups;
    backups.load();
    std::vector<std::wstring> names2;
    for (const auto& path : backups.getPathList())
        names2.push_back(path.substr(path.rfind(L'/') + 1));
    EXPECT_EQ(names2, (std::vector<std::wstring>{L"AutoBackup_2026-01-02_03-04-05-010.kvp2",
                                                 L"AutoBackup_2026-01-02_03-04-05-006.kvp2",
                                                 L"ExceptionBackup_2025-12-31_23-59-59-999.kvp2"}));
}

// With AutoBackupFileMax 2 the third backup deletes the oldest; a tick without edits writes nothing.
TEST_F(History, AutomaticBackupsKeepTheNewest) {
    edit().autoBackupFileMax = 2;
    edit().applicationBegin();
    auto& backups = edit().backupHistory;
    backups.autoBackupProject(); // the start-up's own sections count as edits
    ASSERT_EQ(backups.getPathList().size(), 1u);
    const std::wstring first = backups.getPathList().front();
    // No edit since the last backup, so no second file is written.
    backups.autoBackupProject();
    EXPECT_EQ(backupFiles(), 1u);
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3)); // names differ by their milliseconds
        edited();
        backups.autoBackupProject();
    }
    EXPECT_EQ(backupFiles(), 2u);
    ASSERT_EQ(backups.getPathList().size(), 2u);
    // The third backup over a maximum of 2 deleted the first file, and both listed paths exist.
    EXPECT_FALSE(fs::exists(fs::path(System::toUtf8(first))));
    for (const auto& path : backups.getPathList())
        EXPECT_TRUE(fs::exists(fs::path(System::toUtf8(path))));
    // Backing up leaves the project unmodified.
    EXPECT_FALSE(undo().modified);
}

// A backup that cannot be written deletes no good one; a maximum of 0 keeps the backups there are.
TEST_F(History, FailingOrDisabledBackupsDeleteNothing) {
    BackupHistory backups;
    int fileMax = 1;
    bool saves = true;
    // The save callback writes a file only while saves is true and returns whether it did; the
    // maximum is read through fileMax at each call.
    backups.setOwner({[] { return 1; }, [] { return 5; }, [&] { return fileMax; },
                      [&](const std::wstring& path) {
                          if (saves)
                              ::Test::writeFile(fs::path(System::toUtf8(path)), "x");
                          return saves;
                      }});
    edited();
    backups.autoBackupProject();
    ASSERT_EQ(backupFiles(), 1u);
    saves = false;
    edited();
    // The failed save keeps the one existing backup and its list entry.
    backups.autoBackupProject();
    EXPECT_EQ(backupFiles(), 1u);
    EXPECT_EQ(backups.getPathList().size(), 1u);

    saves = true;
    backups.setMaximum(0);
    backups.removeOverflow();
    EXPECT_EQ(backupFiles(), 1u);
    EXPECT_EQ(backups.getPathList().size(), 1u);
}

// The timer starts only when auto backup is on and both the interval and the file maximum are
// above 0; the UI thread is set up first.
TEST_F(History, TheTimerRunsOnlyWhenTheSettingsAskForIt) {
    ::Test::ensureUiThread();
    const struct {
        int on, minutes, fileMax;
        bool runs;
    } cases[] = {{1, 5, 20, true}, {0, 5, 20, false}, {1, 0, 20, false}, {1, 5, 0, false}, {1, 1, 1, true}};
    for (const auto& c : cases) {
        edit().autoBackup = c.on;
        edit().autoBackupInterval = c.minutes;
        edit().autoBackupFileMax = c.fileMax;
        edit().backupHistory.startAutoBackup();
        EXPECT_EQ(edit().backupHistory.isAutoBackupRunning(), c.runs) << c.on << c.minutes << c.fileMax;
    }
    // applicationEnd stops the running timer.
    edit().applicationEnd();
    EXPECT_FALSE(edit().backupHistory.isAutoBackupRunning());
}

} // namespace
