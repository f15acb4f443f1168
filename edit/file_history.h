#pragma once
// The recent-project list and the backup list: paths newest first with a maximum. This holds what the
// project lifecycle and the start-up need (add, maximum, trimming); the history file and the
// automatic backup timer come with the backup feature.
//
// Threads: UI thread.

#include <string>
#include <vector>

namespace Edit {

class FileHistory {
public:
    virtual ~FileHistory() = default;

    // Puts path at the front (removing an equal entry first) and trims to the maximum.
    void add(const std::wstring& path);
    // Drops the oldest entries beyond the maximum.
    void removeOverflow();
    // Sets the maximum, clamped to 0 .. 100.
    void setMaximum(int value);
    int getMaximum() const { return maximum_; }
    const std::vector<std::wstring>& getPathList() const { return paths_; }

protected:
    // Called for each entry trimmed away.
    virtual void onRemove(const std::wstring& path) { (void)path; }

private:
    std::vector<std::wstring> paths_;
    int maximum_ = 100;
};

class ProjectHistory : public FileHistory {};

// Trimming a backup entry deletes its file.
class BackupHistory : public FileHistory {
protected:
    void onRemove(const std::wstring& path) override;
};

} // namespace Edit
