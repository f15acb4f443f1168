#pragma once
// A folder under the system's temporary folder that is removed with its contents when destroyed.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace Test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "korvel-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Files a test makes in a shared folder (the settings, a language file), removed now and again when
// the test ends, so neither an earlier test's copy nor this one's outlives it.
class RemovedFiles {
public:
    RemovedFiles(std::initializer_list<std::filesystem::path> files) : files_(files) { removeAll(); }
    ~RemovedFiles() { removeAll(); }
    RemovedFiles(const RemovedFiles&) = delete;
    RemovedFiles& operator=(const RemovedFiles&) = delete;

private:
    void removeAll() {
        std::error_code ignored;
        for (const auto& file : files_)
            std::filesystem::remove(file, ignored);
    }
    std::vector<std::filesystem::path> files_;
};

// Writes bytes to a file, creating its folder.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The "%AppData%" folder of this test process (KORVEL2_APPDATA), made fresh by the test main.
const std::filesystem::path& appDataDir();

} // namespace Test
