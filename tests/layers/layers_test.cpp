// The include check of docs/layers.md: every quoted include of a product folder names a folder the
// table allows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Folder ("core/") to the folders it may include.
using LayerTable = std::map<std::string, std::set<std::string>>;

// The rows "| `folder/` | `a/`, `b/` |" of the table.
LayerTable parseTable(const std::string& markdown) {
    LayerTable table;
    std::istringstream lines(markdown);
    std::string line;
    // Only a row whose first cell is one backquoted lowercase folder ending in "/" matches, so the
    // header row and the "|---|---|" row are skipped; for "| `core/` | `core/`, `platform/` |",
    // group 1 is "core/" and group 2 is the rest of the line up to its last bar.
    const std::regex row(R"(^\|\s*`([a-z_/]+/)`\s*\|(.*)\|\s*$)");
    const std::regex folder("`([a-z_/]+/)`");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, row))
            continue;
        // operator[] makes the row even when its cell names no folder, so such a folder still
        // counts as in the table (allowed nothing), and a repeated row adds to the same set.
        auto& allowed = table[match[1]];
        const std::string cell = match[2];
        for (std::sregex_iterator it(cell.begin(), cell.end(), folder), end; it != end; ++it)
            allowed.insert((*it)[1]);
    }
    return table;
}

// The table folder a repository path lies in (the longest that fits), or empty.
std::string folderOf(const LayerTable& table, const std::string& path) {
    // A plain prefix compare against keys that each end in "/": with rows "plugin/" and
    // "plugin/sdk/", the path "plugin/sdk/table.h" takes "plugin/sdk/", while "corex/a.h" never
    // takes "core/".
    std::string best;
    for (const auto& [folder, allowed] : table)
        if (path.compare(0, folder.size(), folder) == 0 && folder.size() > best.size())
            best = folder;
    return best;
}

bool isSource(const fs::path& path) {
    static const std::set<std::string> extensions{".h", ".hpp", ".c", ".cc", ".cpp", ".inl"};
    return extensions.count(path.extension().string()) != 0;
}

// Top-level folders that are not product code.
bool isOutsideTheTable(const std::string& top) {
    static const std::set<std::string> outside{"tests", "bench", "scripts", "docs", "data", "cmake", ".git", ".ci"};
    // The prefix test skips "build" and any top folder whose name starts with it.
    return outside.count(top) != 0 || top.rfind("build", 0) == 0;
}

// Every include against the table, and every source file of a folder it does not name, one line each.
std::vector<std::string> checkTree(const fs::path& root, const LayerTable& table) {
    std::vector<std::string> faults;
    // Only quoted includes match, with spaces allowed around "#", so "  #  include \"render/r.h\""
    // counts and angle-bracket includes are never checked.
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        // For an entry at the root, find gives npos and the whole name becomes the top folder.
        const std::string top = relative.substr(0, relative.find('/'));
        if (isOutsideTheTable(top)) {
            // disable_recursion_pending keeps the iterator out of a skipped folder, so nothing
            // under tests/ or docs/ is listed.
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && isSource(it->path()))
            files.push_back(it->path());
    }
    // Sorted so the faults come in the same order whatever order the directory walk returns.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string relative = fs::relative(file, root).generic_string();
        const std::string folder = folderOf(table, relative);
        // A file outside every table folder is reported once and its includes go unchecked.
        if (folder.empty()) {
            faults.push_back(relative + ": its folder is not in the table");
            continue;
        }
        const std::set<std::string>& allowed = table.at(folder);
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            const std::string name = match[1];
            const fs::path beside = file.parent_path() / name;
            // The name is tried beside the including file first: in plugin/sdk/table.h, "base.h"
            // becomes plugin/sdk/base.h; only when no such file exists is the name taken as a
            // repository path.
            std::string target = fs::exists(beside) ? fs::relative(beside, root).lexically_normal().generic_string() : name;
            const std::string targetFolder = folderOf(table, target);
            // An empty target folder means the name lies under no table folder, such as
            // "generated/shader.spv.h", and passes.
            if (targetFolder.empty() || allowed.count(targetFolder))
                continue; // a system or generated header, or an allowed folder
            faults.push_back(relative + ":" + std::to_string(number) + ": includes \"" + name + "\" of " +
                             targetFolder + ", which " + folder + " may not include");
        }
    }
    return faults;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// The size and the core/ row are asserted first, so a table the parser misreads stops the test
// here instead of checkTree reporting almost every file as outside the table or against it.
TEST(Layers, EveryIncludeOfTheTreeRunsDownTheTableOfTheDocs) {
    const fs::path root = KORVEL_SOURCE_DIR;
    const LayerTable table = parseTable(readFile(root / "docs" / "layers.md"));
    ASSERT_EQ(table.size(), 12u) << "the twelve folders of docs/layers.md";
    ASSERT_EQ(table.at("core/"), (std::set<std::string>{"core/", "platform/"}));
    const auto faults = checkTree(root, table);
    EXPECT_TRUE(faults.empty()) << faults.size() << " includes against docs/layers.md:\n" << joined(faults);
}

// A small tree with one file per case shows what the check finds and what it lets pass.
TEST(Layers, CheckFindsIncludesAgainstTheTableAndFilesOutsideIt) {
    // The process id keeps concurrent runs apart, and the tree is cleared first so files from an
    // earlier run cannot add faults.
    const fs::path root = fs::temp_directory_path() / ("korvel_layers_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // The header and separator rows give no entries, so the five folder rows make the five folders
    // asserted below.
    const LayerTable table = parseTable("| Folder | May include |\n|---|---|\n"
                                        "| `platform/` | `platform/` |\n"
                                        "| `core/` | `core/`, `platform/` |\n"
                                        "| `window/` | `window/`, `core/`, `platform/` |\n"
                                        "| `render/` | `render/`, `window/`, `core/`, `platform/` |\n"
                                        "| `plugin/` | `plugin/`, `render/`, `window/`, `core/`, `platform/` |\n");
    ASSERT_EQ(table.size(), 5u);
    struct Case {
        const char* file;
        const char* text;
        bool fault;
    };
    // platform/sys/up.cpp lies in platform/ by the longest prefix, which may not include core/;
    // render/beside.cpp reaches plugin/ through "..", which the normalised path shows.
    const Case cases[] = {
        {"core/a.cpp", "#include \"core/a.h\"\n#include \"platform/p.h\"\n#include <vector>\n", false},
        {"core/up.cpp", "#include \"core/a.h\"\n  #  include \"render/r.h\" // late\n", true},
        {"platform/sys/up.cpp", "#include \"core/a.h\"\n", true},
        {"window/w.cpp", "#include \"core/a.h\"\n", false},
        {"window/up.cpp", "#include \"render/r.h\"\n", true},
        {"render/r.cpp", "#include \"window/w.h\"\n#include \"generated/shader.spv.h\"\n", false},
        {"render/up.cpp", "#include \"plugin/sdk/table.h\"\n", true},
        // Beside the file first: plugin/sdk/table.h includes "base.h" of its own folder.
        {"plugin/sdk/table.h", "#include \"base.h\"\n", false},
        {"plugin/sdk/base.h", "\n", false},
        {"render/beside.cpp", "#include \"../plugin/sdk/base.h\"\n", true},
        {"ui/new.cpp", "#include \"core/a.h\"\n", true},
    };
    for (const Case& c : cases)
        writeFile(root / c.file, c.text);
    // These files break the table but lie in skipped top folders, so no fault may name them.
    writeFile(root / "tests" / "core" / "t.cpp", "#include \"plugin/sdk/base.h\"\n");
    writeFile(root / "docs" / "x.h", "#include \"plugin/sdk/base.h\"\n");

    const std::string faults = joined(checkTree(root, table));
    // The tree is removed before the expectations run, so a failing expectation leaves no files
    // behind.
    fs::remove_all(root);
    // A case counts as reported when "its path:" appears anywhere in the joined faults; a case
    // marked false must not appear at all.
    for (const Case& c : cases)
        EXPECT_EQ(faults.find(std::string(c.file) + ":") != std::string::npos, c.fault) << c.file << "\n" << faults;
    EXPECT_NE(faults.find("core/up.cpp:2: includes \"render/r.h\" of render/, which core/ may not include"),
              std::string::npos)
        << faults;
    EXPECT_NE(faults.find("ui/new.cpp: its folder is not in the table"), std::string::npos) << faults;
    // Neither skipped file may appear in any fault line.
    EXPECT_EQ(faults.find("tests/"), std::string::npos) << "tests may include anything";
    EXPECT_EQ(faults.find("docs/"), std::string::npos);
}

} // namespace
