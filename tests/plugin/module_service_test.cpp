// The trust list: content-based trust, the questions asked, what is saved, and the installation of
// dropped files.

#include "core/application_flags.h"
#include "core/file_name.h"
#include "core/text.h"
#include "plugin/input_service.h"
#include "plugin/module_service.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Plugin::ModuleService;
namespace fs = std::filesystem;

// Each test sees a recording trust dialog and a counting restart hook in place of the real ones,
// and starts and ends with the Plugin and Script folders empty and no trust list on disk.
class ModuleServiceTest : public ::testing::Test {
protected:
    ::Test::PluginEnvironment environment;
    fs::path plugins = ::Test::appDataDir() / "Plugin";
    fs::path scripts = ::Test::appDataDir() / "Script";
    fs::path list = ::Test::appDataDir() / "module.ini";
    std::vector<ModuleService::Question> asked;
    bool answer = true;
    // These initialisers run before SetUp replaces the dialog and the hook, so they hold the real
    // ones for TearDown to put back.
    ModuleService::TrustDialog savedDialog = ModuleService::dialog();
    std::function<void()> savedRestart = ModuleService::restartHook();
    int restarts = 0;

    void SetUp() override {
        System::FileName::expanded(L"%AppData%"); // the folders exist
        // Each question is recorded before it is answered with the current value of answer, so a
        // test can count the questions and choose accept or decline between calls.
        ModuleService::dialog() = [this](const ModuleService::Question& question) {
            asked.push_back(question);
            return answer;
        };
        ModuleService::restartHook() = [this] { ++restarts; };
    }
    void TearDown() override {
        ModuleService::dialog() = savedDialog;
        ModuleService::restartHook() = savedRestart;
        std::error_code error;
        // The error_code overloads keep TearDown from throwing when a folder is missing.
        for (const auto& folder : {plugins, scripts})
            for (const auto& entry : fs::directory_iterator(folder, error))
                fs::remove_all(entry.path(), error);
        fs::remove(list, error);
    }
    // A start: the trust service and the input service, which loads the trusted plug-ins.
    bool startLoads() {
        // A fresh service per call acts as one program start. The list is saved explicitly, so
        // listText reflects that start's answers, and the sample extension is known only if the
        // sample plug-in was loaded.
        System::Singleton<ModuleService> modules;
        Plugin::InputService service;
        modules.get().saveTrustList();
        return service.isVideoExtension(L"sample");
    }
    std::string listText() { return ::Test::readFile(list); }
};

TEST_F(ModuleServiceTest, PluginsLoadOnlyWhenTheirContentIsTrusted) {
    fs::copy_file(KORVEL_SAMPLE_INPUT_PLUGIN, plugins / "sample.kvi2");

    answer = false; // declined: not loaded, nothing stored, asked again next time
    EXPECT_FALSE(startLoads());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(listText().find("sample.kvi2"), std::string::npos);

    answer = true; // agreed: loaded and stored with size and hash
    EXPECT_TRUE(startLoads());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].install);
    EXPECT_EQ(asked[1].key, L"sample.kvi2");
    std::string text = listText();
    EXPECT_NE(text.find("[sample.kvi2]"), std::string::npos) << text;
    EXPECT_NE(text.find("trust=1"), std::string::npos) << text;
    auto bytes = ::Test::readFile(plugins / "sample.kvi2");
    EXPECT_NE(text.find("sha256=" + Plugin::sha256Hex(bytes.data(), bytes.size())), std::string::npos) << text;
    // The saved list is readable and writable by its owner alone, with no group or other bits.
    EXPECT_EQ(fs::status(list).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Same bytes as the stored size and hash, so no fourth question is asked.
    EXPECT_TRUE(startLoads()); // the next start loads silently
    EXPECT_EQ(asked.size(), 2u);

    { // changed bytes (same name) ask again
        std::ofstream out(plugins / "sample.kvi2", std::ios::binary | std::ios::app);
        out << "changed";
    }
    answer = false;
    EXPECT_FALSE(startLoads());
    // The stored hash no longer matches the appended bytes, so the question comes back and the
    // decline keeps it unloaded.
    EXPECT_EQ(asked.size(), 3u);

    // An entry without a hash (an older list) is asked about too.
    ::Test::writeFile(list, "[sample.kvi2]\r\ntrust=1\r\n");
    answer = true;
    // With no sha256 the entry counts as unknown, so the fourth question is asked even though
    // trust=1 is written.
    EXPECT_TRUE(startLoads());
    EXPECT_EQ(asked.size(), 4u);

    // A removed file's section goes at the next save.
    fs::remove(plugins / "sample.kvi2");
    // Nothing is left to load, and the save drops the section of the file that is gone.
    EXPECT_FALSE(startLoads());
    EXPECT_EQ(listText().find("sample.kvi2"), std::string::npos) << listText();
}

TEST_F(ModuleServiceTest, ScriptContentIsTrustedUnderItsFolderKey) {
    ModuleService modules;
    std::string script = "-- a script";
    // Scripts are checked from their bytes under a key that joins folder and name, as the next
    // lines show.
    EXPECT_TRUE(modules.isTrustedContent(L"a.anm2", L"effects", script.data(), script.size()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].key, L"effects/a.anm2");
    // The identical content was stored by the first answer, so no second question is asked.
    EXPECT_TRUE(modules.isTrustedContent(L"a.anm2", L"effects", script.data(), script.size()));
    EXPECT_EQ(asked.size(), 1u);
    script += " changed";
    answer = false;
    EXPECT_FALSE(modules.isTrustedContent(L"a.anm2", L"effects", script.data(), script.size()));
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ModuleServiceTest, DroppedFilesAreQueuedToTheirFoldersAndCopiedAtShutdown) {
    ::Test::TempDir drop("korvel-drop");
    ::Test::writeFile(drop / "filter.KVF2", "plugin bytes");
    ::Test::writeFile(drop / "move.anm2", "script bytes");
    ::Test::writeFile(drop / "other.anm2", "other bytes");
    ::Test::writeFile(scripts / "motion" / "move.anm2", "old script");
    auto wide = [](const fs::path& p) { return System::toWide(p.string()); };

    EXPECT_TRUE(ModuleService::isInstallFileList({wide(drop / "filter.KVF2"), wide(drop / "move.anm2")}));
    // A single non-installable entry makes the whole list fail, while the empty list passes.
    EXPECT_FALSE(ModuleService::isInstallFileList({wide(drop / "filter.KVF2"), L"/x/readme.txt"}));
    EXPECT_TRUE(ModuleService::isInstallFileList({}));
    EXPECT_EQ(ModuleService::findScriptFolder(L"move.anm2"), L"motion");
    // A name that climbs out of the script folder finds no folder.
    EXPECT_EQ(ModuleService::findScriptFolder(L"../module.ini"), L"");
    EXPECT_THROW(ModuleService::getInstallFileType(L"a.txt"), std::exception);
    EXPECT_THROW(ModuleService::getInstallPluginScriptPath(3, L""), std::exception);

    {
        ModuleService modules;
        answer = false; // every question declined: nothing queued, no restart
        // The only question is declined, so nothing is queued and the restart hook is not called.
        modules.installPluginScriptFile({wide(drop / "filter.KVF2")});
        EXPECT_FALSE(modules.installPending);
        EXPECT_EQ(restarts, 0);

        answer = true;
        modules.installPluginScriptFile(
            {wide(drop / "filter.KVF2"), wide(drop / "move.anm2"), wide(drop / "other.anm2")});
        // One question comes from the declined call and one from each of the three files here, so
        // asked[1] is the filter's install question.
        ASSERT_EQ(asked.size(), 4u);
        EXPECT_TRUE(asked[1].install);
        // move.anm2 already exists under Script/motion, so that subfolder becomes part of its key
        // and its destination.
        EXPECT_EQ(asked[2].key, L"motion/move.anm2");
        ASSERT_EQ(modules.installQueue.size(), 3u);
        EXPECT_EQ(modules.installQueue[0].destination, wide(plugins / "filter.KVF2"));
        EXPECT_EQ(modules.installQueue[1].destination, wide(scripts / "motion" / "move.anm2"));
        // other.anm2 has no existing copy, so it goes to the Script root.
        EXPECT_EQ(modules.installQueue[2].destination, wide(scripts / "other.anm2"));
        // A single restart follows the queueing of all three files.
        EXPECT_EQ(restarts, 1);
        // A file changed after it was confirmed is not copied (and is reported).
        ::Test::writeFile(drop / "other.anm2", "swapped bytes");
    }
    // The copies happen when modules is destroyed at the end of the block. The swapped other.anm2
    // no longer matches what was confirmed, so it is skipped and a single message box names the
    // change.
    EXPECT_EQ(::Test::readFile(plugins / "filter.KVF2"), "plugin bytes");
    EXPECT_EQ(::Test::readFile(scripts / "motion" / "move.anm2"), "script bytes");
    EXPECT_FALSE(fs::exists(scripts / "other.anm2"));
    ASSERT_EQ(environment.boxes.size(), 1u);
    EXPECT_NE(environment.boxes[0].find(L"file changed after confirmation"), std::wstring::npos);
}

} // namespace
