#pragma once
// The recent-project list and the backup list: paths newest first with a maximum.
//
// ProjectHistory keeps "%AppData%/history.ini" (section "project", keys "1", "2", ... newest first).
// BackupHistory lists the automatic and exception backups found in "%Backup%", newest first by the
// time stamp in their names, deletes the files it trims, and runs the automatic backup on a thread
// timer of the UI thread.
//
// Threads: UI thread.

#include "core/timer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Edit {

class FileHistory {
public:
    virtual ~FileHistory() = default;

    // Puts path at the front (removing the entries sameFile finds equal first) and trims to the
    // maximum. A path without a file name (empty, or ending in "/") changes nothing.
    void add(const std::wstring& path);
    // Whether two entries name one file: the same text (letter case counting), or one relative and
    // the other absolute, ending in it after a "/" (older lists kept paths as they were typed).
    static bool sameFile(const std::wstring& a, const std::wstring& b);
    // Drops the oldest entries beyond the maximum, calling deleteFile for each.
    void removeOverflow();
    // Sets the maximum, clamped to 0 .. 100.
    void setMaximum(int value);
    int getMaximum() const { return maximum_; }
    const std::vector<std::wstring>& getPathList() const { return paths_; }

    // Fills the list from its store, writes it there, acts on a path trimmed away. Nothing here.
    virtual void load() {}
    virtual void save() {}
    virtual void deleteFile(const std::wstring& path) { (void)path; }

protected:
    // How many entries removeOverflow keeps.
    virtual size_t keepCount() const { return static_cast<size_t>(maximum_); }
    std::vector<std::wstring> paths_;

private:
    int maximum_ = 100;
};

class ProjectHistory : public FileHistory {
public:
    // Reads the keys "1" .. "100" of section "project" in number order, each path with its "." and ".."
    // parts resolved; an entry naming the file of a newer one (sameFile) is dropped, an absolute form
    // taking the newer place. An entry that cannot be read (an empty value) is left out with a warning
    // and the others are kept; a missing or damaged file leaves what was read (nothing at worst),
    // without a message.
    void load() override;
    // Replaces history.ini atomically; a path no file line can hold is left out with a warning, and a
    // failed write is logged.
    void save() override;
    static std::wstring filePath();
};

class BackupHistory : public FileHistory {
public:
    // What the automatic backup needs of the edit service: its settings, the edit counter and the
    // project save in backup mode (false when it failed).
    struct Owner {
        std::function<int()> autoBackup;
        std::function<int()> intervalMinutes;
        std::function<int()> fileMax;
        std::function<bool(const std::wstring& path)> saveBackup;
    };
    void setOwner(Owner owner) { owner_ = std::move(owner); }

    // The backups of "%Backup%" (names as isBackupName accepts), newest first by the time stamp of
    // the name.
    void load() override;
    // Deletes the file.
    void deleteFile(const std::wstring& path) override;

    // Starts or restarts the timer when AutoBackup is on and interval and maximum are above 0;
    // otherwise stops it. A timer that cannot be set (no message loop) is logged.
    void startAutoBackup();
    void stopAutoBackup();
    bool isAutoBackupRunning() const { return timer_.isRunning(); }
    // The timer's tick: when something was edited since the last backup, saves a new automatic backup
    // and, only when that worked, lists it and trims the oldest beyond the maximum.
    void autoBackupProject();

    // AutoBackup_ or ExceptionBackup_, then year-month-day_hour-minute-second-millisecond in digits,
    // then ".kvp2".
    static bool isBackupName(const std::wstring& name);

    uint64_t lastEditCounter = 0;

protected:
    // A maximum of 0 means no automatic backups: the backups there are stay.
    size_t keepCount() const override;

private:
    Owner owner_;
    System::Timer timer_;
};

} // namespace Edit
