// Main of every test executable: each test process gets its own fresh "%AppData%" (KORVEL2_APPDATA),
// removed at the end, so tests never touch the user's files or each other's.

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>

namespace Test {

namespace {
std::unique_ptr<TempDir> appData;
}

const std::filesystem::path& appDataDir() { return appData->path(); }

} // namespace Test

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Test::appData = std::make_unique<Test::TempDir>("korvel-appdata");
    setenv("KORVEL2_APPDATA", Test::appData->path().c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    Test::appData.reset();
    return result;
}
