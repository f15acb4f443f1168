// Main of every test executable: each test process gets its own "%AppData%" (KORVEL2_APPDATA), emptied
// after every test and removed at the end, so tests never touch the user's files or each other's, in
// whatever order and grouping they run.

#include "core/file_name.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace Test {

namespace {
std::unique_ptr<TempDir> appData;

class FreshAppData : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(appData->path(), error))
            std::filesystem::remove_all(entry.path(), error);
        // The data folders stay, as they do for a running program once it made them.
        const std::wstring root = appData->path().wstring();
        for (const auto& [name, folder] : System::FileName::variableList())
            if (folder.starts_with(root))
                std::filesystem::create_directories(std::filesystem::path(folder), error);
    }
};

} // namespace

const std::filesystem::path& appDataDir() { return appData->path(); }

} // namespace Test

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Test::appData = std::make_unique<Test::TempDir>("korvel-appdata");
    setenv("KORVEL2_APPDATA", Test::appData->path().c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new Test::FreshAppData);
    int result = RUN_ALL_TESTS();
    Test::appData.reset();
    return result;
}
