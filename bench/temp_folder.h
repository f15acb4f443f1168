#pragma once
// A temporary folder of this run's own (mkdtemp), removed with what it holds when the object goes:
// two runs of a bench at once must not write into or delete each other's files.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Bench {

class TempFolder {
public:
    // A new folder "<temporary folder>/<prefix>.XXXXXX"; throws when none can be made.
    explicit TempFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("could not make a temporary folder for " + prefix);
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace Bench
