/*
 * Keeps lists of file paths newest first, without two entries that sameFile takes for one file,
 * and trims each list to its maximum. FileHistory does the ordering and trimming; each removed
 * path goes to the virtual deleteFile, and keepCount sets how many entries stay. ProjectHistory
 * reads and writes the list as numbered keys of an ini section. BackupHistory builds its list from
 * the backup file names found on disk, deletes the files it trims, and runs a timer that saves a
 * new backup through the Owner callbacks. setOwner must come before startAutoBackup, because
 * callbacks that are not set count as 0 and stop the timer.
 */
#include "edit/file_history.h"

#include "core/application_flags.h"
#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/text.h"
#include "edit/file_text.h"
#include "edit/update_section.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <string>

namespace Edit {

// ---- FileHistory ----

namespace {

// Only a leading "/" counts as absolute, so an empty path is relative.
bool isAbsolute(const std::wstring& path) { return !path.empty() && path[0] == L'/'; }

} // namespace

// Example: "/home/u/p.kvp" and "p.kvp" differ in form, the relative one is the tail of the
// absolute one, and a "/" comes just before it, so the result is true. Two different relative
// paths, or two different absolute paths, are never the same file.
bool FileHistory::sameFile(const std::wstring& a, const std::wstring& b) {
    if (a == b)
        return true;
    if (isAbsolute(a) == isAbsolute(b))
        return false;
    const std::wstring& full = isAbsolute(a) ? a : b;
    const std::wstring& part = isAbsolute(a) ? b : a;
    // The size check makes sure a character exists before the tail, so the "/" test never reads
    // before the start of the string.
    return part.size() < full.size() && full.compare(full.size() - part.size(), part.size(), part) == 0 &&
           full[full.size() - part.size() - 1] == L'/';
}

void FileHistory::add(const std::wstring& path) {
    if (path.empty() || path.back() == L'/')
        return;
    // Old entries for the same file are removed before the insert, so the path ends up once, at
    // the front.
    paths_.erase(std::remove_if(paths_.begin(), paths_.end(),
                                [&](const std::wstring& entry) { return sameFile(entry, path); }),
                 paths_.end());
    paths_.insert(paths_.begin(), path);
    removeOverflow();
}

void FileHistory::removeOverflow() {
    const size_t keep = keepCount();
    while (paths_.size() > keep) {
        // The path is copied before pop_back destroys it, and deleteFile only runs after the entry
        // has left the list.
        const std::wstring oldest = paths_.back();
        paths_.pop_back();
        deleteFile(oldest);
    }
}

// Example: 150 becomes 100 and -3 becomes 0. With 0, the base keepCount keeps nothing, but
// BackupHistory keeps everything.
void FileHistory::setMaximum(int value) { maximum_ = std::clamp(value, 0, 100); }

// ---- ProjectHistory ----

std::wstring ProjectHistory::filePath() { return System::FileName::expanded(L"%AppData%/history.ini"); }

void ProjectHistory::load() {
    // The list is cleared first, so any failure below leaves only the entries read before it.
    paths_.clear();
    try {
        System::IniFile ini;
        ini.loadFile(filePath().c_str());
        auto section = ini.getSection("project");
        if (!section.exists())
            return;
        // Missing keys are skipped rather than ending the loop, so a gap in the numbering keeps
        // the later entries.
        for (int n = 1; n <= 100; ++n) {
            const auto* value = section.section->find(std::to_string(n));
            if (!value)
                continue;
            // One entry that cannot be read (an empty value) costs only itself: the others are kept,
            // and written back at the end.
            std::wstring text;
            try {
                text = value->toString();
            } catch (const std::exception& e) {
                System::Log::warn("Edit::ProjectHistory::load", "entry %d left out.\n%s", n, e.what());
                continue;
            }
            // One project, one entry, at the newer place; an absolute form names it from any folder.
            const std::wstring path = normalFilePath(text);
            const auto same = std::find_if(paths_.begin(), paths_.end(),
                                           [&](const std::wstring& entry) { return sameFile(entry, path); });
            if (same == paths_.end())
                paths_.push_back(path);
            else if (!isAbsolute(*same))
                *same = path;
        }
    } catch (const std::exception& e) {
        // A damaged history is not worth a message: what was read stays.
        System::Log::warn("Edit::ProjectHistory::load", "%s", e.what());
    }
}

void ProjectHistory::save() {
    try {
        System::IniFile::Save writer(filePath().c_str());
        writer.writeSection("project");
        // key only grows when a write succeeds, so a skipped path leaves no gap in the numbering.
        int key = 1;
        for (const std::wstring& path : paths_) {
            try {
                writer.writeValue(std::to_string(key).c_str(), path.c_str());
                ++key;
            } catch (const std::exception& e) {
                System::Log::warn("Edit::ProjectHistory::save", L"path left out [%ls]", path.c_str());
            }
        }
        writer.close();
    } catch (const std::exception& e) {
        System::Log::error("Edit::ProjectHistory::save", "%s", e.what());
    }
}

// ---- BackupHistory ----

namespace {

// The seven numbers of a backup name's time stamp, or false when the name is not a backup's.
bool parseBackupName(const std::wstring& name, std::array<long long, 7>* stamp) {
    // Neither prefix is empty, so at stays 0 only when no prefix matched.
    size_t at = 0;
    for (const wchar_t* prefix : {L"AutoBackup_", L"ExceptionBackup_"}) {
        const std::wstring p = prefix;
        if (name.compare(0, p.size(), p) == 0) {
            at = p.size();
            break;
        }
    }
    if (at == 0)
        return false;
    // digits-digits-digits_digits-digits-digits-digits.kvp2
    static constexpr wchar_t Separators[] = {L'-', L'-', L'_', L'-', L'-', L'-', L'.'};
    // Example: "AutoBackup_1-2-3_4-5-6-7.kvp2" reads the fields 1, 2, 3, 4, 5, 6 and 7, each one
    // closed by its separator, with "." closing the last field.
    for (int field = 0; field < 7; ++field) {
        const size_t begin = at;
        long long value = 0;
        while (at < name.size() && name[at] >= L'0' && name[at] <= L'9') {
            // Once the value reaches 10^12, further digits are still consumed but no longer added,
            // so a long run of digits cannot overflow long long.
            if (value < 1000000000000LL)
                value = value * 10 + (name[at] - L'0');
            ++at;
        }
        // Each field needs at least one digit, followed by exactly its separator.
        if (at == begin || at >= name.size() || name[at] != Separators[field])
            return false;
        ++at;
        if (stamp)
            (*stamp)[field] = value;
    }
    // The remainder must be exactly "kvp2", with letter case counting, so "x.KVP2" is rejected.
    return name.compare(at, std::wstring::npos, L"kvp2") == 0;
}

} // namespace

bool BackupHistory::isBackupName(const std::wstring& name) { return parseBackupName(name, nullptr); }

void BackupHistory::load() {
    paths_.clear();
    struct Found {
        std::array<long long, 7> stamp;
        std::wstring path;
    };
    std::vector<Found> found;
    try {
        // A failure during the scan is logged, and the backups found before it are still sorted
        // and listed.
        for (const auto& entry : System::File::findFiles(L"%Backup%/*.kvp2")) {
            const std::wstring& path = entry.path;
            const size_t slash = path.rfind(L'/');
            const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
            Found f{};
            if (parseBackupName(name, &f.stamp)) {
                f.path = path;
                found.push_back(std::move(f));
            }
        }
    } catch (const std::exception& e) {
        System::Log::warn("Edit::BackupHistory::load", "%s", e.what());
    }
    // Newest first by the time in the name; the same time by name.
    std::sort(found.begin(), found.end(), [](const Found& l, const Found& r) {
        // std::array compares field by field, so the year decides first and the millisecond last.
        // Equal stamps fall back to the path, in descending order.
        return l.stamp != r.stamp ? l.stamp > r.stamp : l.path > r.path;
    });
    for (auto& f : found)
        paths_.push_back(std::move(f.path));
}

void BackupHistory::deleteFile(const std::wstring& path) { System::File::deleteFile(path.c_str()); }

size_t BackupHistory::keepCount() const {
    // Returning the current size means removeOverflow trims nothing.
    return getMaximum() == 0 ? paths_.size() : static_cast<size_t>(getMaximum());
}

void BackupHistory::startAutoBackup() {
    // Callbacks that are not set read as 0, and so they stop the timer.
    const int on = owner_.autoBackup ? owner_.autoBackup() : 0;
    const int minutes = owner_.intervalMinutes ? owner_.intervalMinutes() : 0;
    const int fileMax = owner_.fileMax ? owner_.fileMax() : 0;
    if (on == 0 || minutes <= 0 || fileMax <= 0) {
        stopAutoBackup();
        return;
    }
    // Minutes are capped at one day, so the period is at most 86,400,000 ms, which fits in
    // uint32_t. Example: 5 minutes gives 300000 ms.
    const uint32_t period = static_cast<uint32_t>(std::min(minutes, 24 * 60)) * 60000u;
    try {
        timer_.set(period, [this] { autoBackupProject(); });
    } catch (const std::exception& e) {
        System::Log::error("Edit::BackupHistory::startAutoBackup", "%s", e.what());
    }
}

void BackupHistory::stopAutoBackup() {
    try {
        timer_.clear();
    } catch (const std::exception& e) {
        System::Log::error("Edit::BackupHistory::stopAutoBackup", "%s", e.what());
    }
}

void BackupHistory::autoBackupProject() {
    if (Core::abnormalEnd || editCounter == lastEditCounter)
        return;
    // The counter is updated before the save, so a save that fails is not retried until something
    // is edited again.
    lastEditCounter = editCounter;
    const std::wstring path = System::FileName::makeTimeStampName(L"%Backup%/", L"AutoBackup", L"kvp2");
    System::Log::info("Edit::BackupHistory::autoBackupProject", L"auto backup : %ls", path.c_str());
    // The new backup is listed (and the oldest deleted) only once it is written: a backup that fails
    // costs no good one.
    if (!owner_.saveBackup || !owner_.saveBackup(path))
        return;
    // add puts the new backup in front and deletes the oldest backups beyond keepCount.
    add(path);
}

} // namespace Edit
