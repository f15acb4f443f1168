#include "edit/file_history.h"

#include "core/file.h"

#include <algorithm>

namespace Edit {

void FileHistory::add(const std::wstring& path) {
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
    paths_.insert(paths_.begin(), path);
    removeOverflow();
}

void FileHistory::removeOverflow() {
    while (paths_.size() > static_cast<size_t>(maximum_)) {
        const std::wstring oldest = paths_.back();
        paths_.pop_back();
        onRemove(oldest);
    }
}

void FileHistory::setMaximum(int value) { maximum_ = std::clamp(value, 0, 100); }

void BackupHistory::onRemove(const std::wstring& path) { System::File::deleteFile(path.c_str()); }

} // namespace Edit
