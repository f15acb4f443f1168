#include "media/style_config.h"

#include "core/text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace Media::StyleConfig {

namespace {

using Table = std::map<std::string, std::map<std::string, std::wstring>>;

std::mutex mutex;
Source source;

std::filesystem::path installFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path dataFolder() {
    if (const char* over = std::getenv("KORVEL2_APPDATA"); over && *over)
        return over;
    auto beside = installFolder() / "data";
    if (std::filesystem::is_directory(beside))
        return beside;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "korvel2";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local/share/korvel2";
}

void readFile(const std::filesystem::path& path, Table& table) {
    std::ifstream in(path, std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF)
            line.erase(0, 3);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        auto& keys = table[section];
        if (!keys.count(key)) // the first file wins; the second only completes
            keys[key] = System::toWide(line.substr(eq + 1));
    }
}

const Table& files() {
    static const Table table = [] {
        Table t;
        readFile(dataFolder() / "style.conf", t);
        readFile(installFolder() / "style.conf", t);
        return t;
    }();
    return table;
}

} // namespace

void setSource(Source replacement) {
    std::lock_guard lock(mutex);
    source = std::move(replacement);
}

std::optional<std::wstring> read(const std::string& section, const std::string& key) {
    {
        std::lock_guard lock(mutex);
        if (source)
            return source(section, key);
    }
    const Table& table = files();
    auto s = table.find(section);
    if (s == table.end())
        return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

std::wstring readText(const std::string& section, const std::string& key) { return read(section, key).value_or(L""); }

std::wstring defaultFamily() { return read("Font", "DefaultFamily").value_or(L"Yu Gothic UI"); }

} // namespace Media::StyleConfig
