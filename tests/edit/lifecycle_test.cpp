// Opening, saving and closing projects, the save prompt, the start-up projects and crash recovery.

#include "core/application_flags.h"
#include "core/file_name.h"
#include "core/text.h"
#include "edit/effect_manager.h"
#include "platform/system/crash_recovery.h"
#include "tests/edit/chain_support.h"
#include "tests/core/log_capture.h"
#include "tests/edit/edit_fixture.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/read_counter.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace EditTest;
using Edit::UpdateSection;
namespace fs = std::filesystem;

std::wstring wide(const fs::path& path) { return System::toWide(path.string()); }
fs::path appData(const char* name) { return ::Test::appDataDir() / name; }
fs::path backupFolder() { return fs::path(System::toUtf8(System::FileName::expanded(L"%Backup%"))); }

// Lines of notes, "a plain line of notes", of at least bytes in all.
std::string notes(size_t bytes) {
    const std::string line = "a plain line of notes\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

size_t countFiles(const fs::path& folder, const std::string& prefix) {
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        count += entry.path().filename().string().rfind(prefix, 0) == 0;
    return count;
}

class Lifecycle : public ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        services = std::make_unique<::Test::EditServices>();
        Core::abnormalEnd = false;
        Core::restartRequested = false;
    }
    void TearDown() override {
        services.reset();
        Core::abnormalEnd = false;
        Core::restartRequested = false;
        ChainFixture::TearDown();
    }
    Edit::EditService& edit() { return services->edit(); }
    Undo::UndoService& undo() { return services->undo(); }
    std::vector<std::wstring>& boxes() { return services->boxes; }

    // One undoable command placing an image object.
    std::shared_ptr<Edit::Object> create(int layer, int start, int end, const wchar_t* input = ImageInputName) {
        UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        auto object = section.scene().createEmptyObject(registry.get(), layer, start, end);
        Edit::EffectManager::setEffectByName(*object, input);
        undo().pushObjectCreate(object);
        return object;
    }
    size_t objects() {
        size_t count = 0;
        for (int i = 0; i < edit().currentScene().getLayerCount(); ++i)
            count += edit().currentScene().getLayer(i).objects.size();
        return count;
    }
    // A project file with n objects at path, as another run of the program wrote it.
    void writeProject(const fs::path& path, int n, const std::wstring& storedPath = L"") {
        Edit::Project project;
        auto scene = project.getOrCreateScene(0);
        for (int i = 0; i < n; ++i) {
            auto object = scene->createEmptyObject(registry.get(), i, 0, 10);
            Edit::EffectManager::setEffectByName(*object, ImageInputName);
        }
        scene->updateLayers();
        project.path = storedPath.empty() ? wide(path) : storedPath;
        project.saveProjectFile(wide(path));
    }
    std::unique_ptr<::Test::EditServices> services;
    ::Test::TempDir dir;
};

TEST_F(Lifecycle, OpeningAMissingFileKeepsEverything) {
    create(0, 0, 10);
    ASSERT_TRUE(undo().modified);
    EXPECT_FALSE(edit().loadProject(wide(dir / "missing.kvp2"), true, true, false));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], L"指定のファイルが存在しません");
    EXPECT_TRUE(undo().modified);
    EXPECT_EQ(objects(), 1u);
}

TEST_F(Lifecycle, SavePromptAnswers) {
    writeProject(dir / "other.kvp2", 3);
    const struct {
        int answer;
        bool savable;
        bool opened;
    } cases[] = {
        {Platform::IDCANCEL, true, false},
        {Platform::IDNO, true, true},
        {Platform::IDYES, true, true},
        {Platform::IDYES, false, false}, // the save failed: the work is not thrown away
    };
    for (const auto& c : cases) {
        services->restart();
        create(0, 0, 10);
        const fs::path target = c.savable ? dir / "mine.kvp2" : dir / "no-such-folder" / "mine.kvp2";
        edit().project.path = wide(target);
        fs::remove(dir / "mine.kvp2");
        services->answer = c.answer;
        boxes().clear();
        EXPECT_EQ(edit().loadProject(wide(dir / "other.kvp2"), true, true, false), c.opened) << c.answer;
        EXPECT_EQ(boxes().size(), 1u);
        EXPECT_EQ(objects(), c.opened ? 3u : 1u) << c.answer;
        EXPECT_EQ(fs::exists(dir / "mine.kvp2"), c.answer == Platform::IDYES && c.savable);
        if (!c.opened) {
            EXPECT_TRUE(undo().modified);
        }
    }
}

TEST_F(Lifecycle, NoPromptWhileARestartIsPendingOrNothingChanged) {
    writeProject(dir / "other.kvp2", 1);
    EXPECT_TRUE(edit().confirmSaveModified());
    create(0, 0, 10);
    Core::restartRequested = true;
    EXPECT_TRUE(edit().confirmSaveModified());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Lifecycle, OpenedPathsAndHistory) {
    writeProject(dir / "stored.kvp2", 1, L"/elsewhere/original.kvp2");
    ASSERT_TRUE(edit().loadProject(wide(dir / "stored.kvp2"), false, false, true));
    EXPECT_EQ(edit().project.path, L"/elsewhere/");
    EXPECT_TRUE(edit().projectHistory.getPathList().empty());
    EXPECT_FALSE(undo().modified);
    ASSERT_TRUE(edit().loadProject(wide(dir / "stored.kvp2"), false, true, false));
    EXPECT_EQ(edit().project.path, wide(dir / "stored.kvp2"));
    ASSERT_EQ(edit().projectHistory.getPathList().size(), 1u);
    ASSERT_TRUE(edit().loadProject(wide(dir / "stored.kvp2"), false, false, false));
    EXPECT_EQ(edit().project.path, L"/elsewhere/original.kvp2");
    EXPECT_EQ(edit().currentScene().getLayer(0).objects.size(), 1u);
    // A stored path that is relative names no file from here: the project keeps none, and a save
    // asks for one.
    writeProject(dir / "relative.kvp2", 1, L"proj/./a.kvp2");
    ASSERT_TRUE(edit().loadProject(wide(dir / "relative.kvp2"), false, false, false));
    EXPECT_EQ(edit().project.path, L"");
    EXPECT_EQ(edit().projectHistory.getPathList(),
              (std::vector<std::wstring>{L"/elsewhere/original.kvp2", wide(dir / "stored.kvp2")}));
}

// Hand-written projects may lack sections; a file that is not text, or holds no section with a key
// the project reader reads there, is refused before anything changes.
TEST_F(Lifecycle, OnlyFilesThatReadAsProjectsAreOpened) {
    const std::string utf16 = [] {
        std::string text = "\xFF\xFE";
        for (char c : std::string("[project]\r\nversion=2002500\r\n")) {
            text += c;
            text += '\0';
        }
        return text;
    }();
    const std::string sceneKeys = "video.width=10\nvideo.height=10\nvideo.rate=30\nvideo.scale=1\n";
    const struct {
        const char* name;
        std::string text;
        bool opens;
    } cases[] = {
        {"scene.kvp2", "[scene.0]\nscene=0\n" + sceneKeys, true},
        {"marked.kvp2", "\xEF\xBB\xBF[project]\r\ndisplay.scene=0\r\n", true},
        {"utf16.kvp2", utf16, true},
        {"plugin.kvp2", "; notes\n[plugin.0]\nplugin.name=tool\nkey=value\n", true},
        {"notes.kvp2", "some notes\nkey=value\n", false},
        {"other.kvp2", "[project]\n1=/a.kvp2\n", false},
        {"later.kvp2", "[scene.1]\nscene=1\n" + sceneKeys, false},
        {"packed.kvp2", "[project]\nversion=2002500\n" + std::string(1, '\0') + "\x01\x02", false},
        {"empty.kvp2", "", false},
        // Decided from the head: a project that begins past it is none.
        {"late.kvp2", notes(Edit::Project::ProjectHeadBytes) + "[project]\nversion=2002500\n", false},
        // Binary after a UTF-16 mark: surrogates without their pairs, though no NUL unit.
        {"utf16-binary.kvp2", utf16 + std::string("\x01\xDC\x41\x42\x00\xD8\x43\x44\x7F\xDF", 10), false},
    };
    services->answer = Platform::IDNO; // the save question: opening discards the edits
    for (const auto& c : cases) {
        services->restart();
        create(0, 0, 10);
        edit().project.path = wide(dir / "mine.kvp2");
        ::Test::writeFile(dir / c.name, c.text);
        boxes().clear();
        EXPECT_EQ(edit().loadProject(wide(dir / c.name), true, true, false), c.opens) << c.name;
        const auto& history = edit().projectHistory.getPathList();
        const bool listed = std::find(history.begin(), history.end(), wide(dir / c.name)) != history.end();
        if (c.opens) {
            EXPECT_EQ(edit().project.path, wide(dir / c.name)) << c.name;
            EXPECT_TRUE(listed) << c.name;
            continue;
        }
        EXPECT_EQ(boxes(), std::vector<std::wstring>{L"指定のファイルはプロジェクトファイルではありません"}) << c.name;
        EXPECT_EQ(objects(), 1u) << c.name;
        EXPECT_TRUE(undo().modified) << c.name;
        EXPECT_EQ(edit().project.path, wide(dir / "mine.kvp2")) << c.name;
        EXPECT_FALSE(listed) << c.name;
        EXPECT_EQ(::Test::readFile(dir / c.name), c.text) << c.name;
    }
}

// Whatever its size, a file is told from its head: the check reads that much and no more, for a file
// that is no project (a large text, a sparse file of gigabytes) and for one that is.
TEST_F(Lifecycle, TheProjectCheckReadsTheHeadAlone) {
    using Kind = Edit::Project::FileKind;
    constexpr long long Head = static_cast<long long>(Edit::Project::ProjectHeadBytes);
    const std::string lines = notes(16 << 20);
    const struct {
        const char* name;
        std::string text;
        Kind kind;
        long long sparse; // the size the file is then given, 0 for none
    } cases[] = {
        {"notes.txt", lines, Kind::NotProject, 0},
        {"notes-project.kvp2", "[project]\nversion=2002500\n" + lines, Kind::Project, 0},
        {"sparse.txt", notes(1000), Kind::NotProject, 8ll << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::Test::writeFile(dir / c.name, c.text);
        if (c.sparse) {
            ASSERT_EQ(::truncate((dir / c.name).c_str(), c.sparse), 0) << std::strerror(errno);
        }
        ::Test::ReadCounter reads;
        EXPECT_EQ(Edit::Project::checkProjectFile(wide(dir / c.name)), c.kind);
        EXPECT_GE(reads.bytes(), Head);
        EXPECT_LE(reads.bytes(), Head + 1);
        fs::remove(dir / c.name);
    }
}

// A file that cannot be opened is reported as such: not as a file of another kind.
TEST_F(Lifecycle, AProjectThatCannotBeOpenedIsReportedAsSuch) {
    writeProject(dir / "locked.kvp2", 2);
    fs::permissions(dir / "locked.kvp2", fs::perms::none);
    create(0, 0, 10);
    edit().project.path = wide(dir / "mine.kvp2");
    boxes().clear();
    ::Test::LogCapture log;
    {
        ::Test::PermissionsApply rights; // as root too
        EXPECT_FALSE(edit().loadProject(wide(dir / "locked.kvp2"), true, true, false));
    }
    EXPECT_EQ(boxes(), std::vector<std::wstring>{L"プロジェクトの読み込みに失敗しました"});
    const auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "project file cannot be read : " + (dir / "locked.kvp2").string() + " (" +
                                    std::strerror(EACCES) + ")");
    EXPECT_EQ(objects(), 1u);
    EXPECT_TRUE(undo().modified);
    EXPECT_EQ(edit().project.path, wide(dir / "mine.kvp2"));
    const auto& history = edit().projectHistory.getPathList();
    EXPECT_EQ(std::find(history.begin(), history.end(), wide(dir / "locked.kvp2")), history.end());
    fs::permissions(dir / "locked.kvp2", fs::perms::owner_read | fs::perms::owner_write);
}

// A project head followed by hundreds of thousands of repeated keys and lines of another kind opens,
// and the reader logs its first few skipped lines and their count, not a line each.
TEST_F(Lifecycle, AProjectOfManyBadLinesOpensWithAFewWarnings) {
    writeProject(dir / "good.kvp2", 1);
    std::string text = ::Test::readFile(dir / "good.kvp2");
    const size_t afterHead = text.find("[scene.0]");
    ASSERT_NE(afterHead, std::string::npos);
    std::string bad;
    for (int i = 0; i < 300000; ++i)
        bad += "display.scene=1\n"; // each a repeat of the head's own key
    const std::string plain = notes(2 << 20);
    bad += plain;
    text.insert(afterHead, bad);
    ::Test::writeFile(dir / "bad.kvp2", text);
    const auto plainLines = static_cast<size_t>(std::count(plain.begin(), plain.end(), '\n'));
    ::Test::LogCapture log;
    ASSERT_TRUE(edit().loadProject(wide(dir / "bad.kvp2"), false, true, false));
    EXPECT_EQ(objects(), 1u);
    EXPECT_EQ(edit().project.currentSceneId, 0);
    std::vector<std::string> reader;
    for (const auto& line : log.ofType("WARN"))
        if (line.tag == "System::IniFile::loadFile")
            reader.push_back(line.text);
    ASSERT_EQ(reader.size(), System::IniFile::MaxLineWarnings + 1);
    EXPECT_EQ(reader.back(), "ini file warnings left out: " + std::to_string(300000 + plainLines - 10) +
                                 " more lines skipped. file=" + (dir / "bad.kvp2").string());
}

TEST_F(Lifecycle, MovedProjectsRelocateMissingMediaAfterTheLockIsReleased) {
    for (int answer : {Platform::IDOK, Platform::IDCANCEL}) {
        services->restart();
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        ::Test::writeFile(dir / "a" / "kept.png", "x");
        {
            Edit::Project old;
            auto scene = old.getOrCreateScene(0);
            for (const char* name : {"media.png", "kept.png"}) {
                auto object = scene->createEmptyObject(registry.get(), name[0] == 'm' ? 0 : 1, 0, 10);
                Edit::EffectManager::setEffectByName(*object, FileInputName);
                static_cast<FileInput&>(*object->effects[0]).file.path = wide(dir / "a" / name);
            }
            scene->updateLayers();
            old.path = wide(dir / "a" / "p.kvp2");
            old.saveProjectFile(wide(dir / "b" / "p.kvp2"));
        }
        bool lockFree = false;
        boxes().clear();
        Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
            services->boxes.push_back(request.text);
            lockFree = edit().editLock.try_lock();
            if (lockFree)
                edit().editLock.unlock();
            return answer;
        });
        ASSERT_TRUE(edit().loadProject(wide(dir / "b" / "p.kvp2"), false, true, false));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_TRUE(lockFree);
        auto path = [&](int layer) {
            return static_cast<FileInput&>(*edit().currentScene().getLayer(layer).objects.front()->effects[0]).file.path;
        };
        EXPECT_EQ(path(0), wide(dir / (answer == Platform::IDOK ? "b" : "a") / "media.png"));
        EXPECT_EQ(path(1), wide(dir / "a" / "kept.png"));
        EXPECT_EQ(undo().modified, answer == Platform::IDOK);
    }
}

TEST_F(Lifecycle, TheSamePathInAnotherCaseAsksNothing) {
    {
        Edit::Project project;
        auto scene = project.getOrCreateScene(0);
        auto object = scene->createEmptyObject(registry.get(), 0, 0, 10);
        Edit::EffectManager::setEffectByName(*object, FileInputName);
        static_cast<FileInput&>(*object->effects[0]).file.path = wide(dir / "gone.png");
        scene->updateLayers();
        project.path = wide(dir / "CASE.KVP2");
        project.saveProjectFile(wide(dir / "case.kvp2"));
    }
    ASSERT_TRUE(edit().loadProject(wide(dir / "case.kvp2"), false, true, false));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(edit().project.path, wide(dir / "case.kvp2"));
}

TEST_F(Lifecycle, AnUnreadableProjectLeavesAnEmptyRootScene) {
    create(0, 0, 10);
    ::Test::writeFile(dir / "bad.kvp2", "[scene.0]\nscene=0\nvideo.width=0\nvideo.height=10\nvideo.rate=1\nvideo.scale=1\n");
    EXPECT_TRUE(edit().loadProject(wide(dir / "bad.kvp2"), false, true, false));
    EXPECT_EQ(edit().currentScene().id, 0);
    EXPECT_EQ(objects(), 0u);
    EXPECT_EQ(edit().project.scenes.size(), 1u);
}

// A project file of three objects (one per layer) with one line of it replaced.
std::string damaged(const fs::path& file, const std::string& line, const std::string& replacement) {
    std::string text = ::Test::readFile(file);
    const size_t at = text.find(line);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no line " << line << " in\n" << text;
        return text;
    }
    return text.replace(at, line.size(), replacement);
}

// A project file that cannot be read (its scene number is no number) leaves the empty project with
// no path, whichever way it was opened: a save asks for a name, and the damaged file stays as it was.
TEST_F(Lifecycle, AProjectThatCouldNotBeReadIsNeverSavedOverItsFile) {
    writeProject(dir / "broken.kvp2", 3);
    const std::string bytes = damaged(dir / "broken.kvp2", "[scene.0]\r\nscene=0\r\n", "[scene.0]\r\nscene=x\r\n");
    ::Test::writeFile(dir / "broken.kvp2", bytes);
    const struct {
        const char* route;
        bool relocate, asBackup;
    } routes[] = {{"menu, recent list, command line", true, false}, {"backup list", true, true}, {"start-up project", false, false}};
    for (const auto& r : routes) {
        services->restart();
        int dialogs = 0;
        Edit::editHooks().showSaveFileDialog = [&](std::wstring&) {
            ++dialogs;
            return false;
        };
        ASSERT_TRUE(edit().loadProject(wide(dir / "broken.kvp2"), false, r.relocate, r.asBackup)) << r.route;
        EXPECT_EQ(edit().project.path, L"") << r.route;
        EXPECT_EQ(objects(), 0u) << r.route;
        EXPECT_TRUE(edit().projectHistory.getPathList().empty()) << r.route;
        create(0, 0, 10);
        EXPECT_FALSE(edit().saveCurrentProject()) << r.route;
        EXPECT_EQ(dialogs, 1) << r.route;
        // The save question at the close: Yes asks for a name too.
        services->answer = Platform::IDYES;
        EXPECT_FALSE(edit().confirmSaveModified()) << r.route;
        EXPECT_EQ(dialogs, 2) << r.route;
        EXPECT_EQ(::Test::readFile(dir / "broken.kvp2"), bytes) << r.route;
    }
}

constexpr wchar_t PartlyReadQuestion[] =
    L"保存先のプロジェクトファイルは一部を読み込めませんでした\n上書きすると読み込めなかった部分は失われます\n上書きして保存しますか？";

// A project file one object of which cannot be read opens with the others; the first save over that
// file asks first (No, the default, keeps it), by save and by save as alike. Once written over, the
// file holds the project and a save asks nothing; a save elsewhere never asks.
TEST_F(Lifecycle, APartlyReadProjectAsksBeforeTheFirstSaveOverItsFile) {
    writeProject(dir / "part.kvp2", 3);
    const std::string bytes = damaged(dir / "part.kvp2", "[1]\r\nlayer=1\r\n", "[1]\r\nlayer=x\r\n");
    std::vector<Platform::MessageBoxRequest> asked;
    int answer = Platform::IDNO;
    Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
        asked.push_back(request);
        return answer;
    });
    std::wstring chosen;
    Edit::editHooks().showSaveFileDialog = [&](std::wstring& path) {
        path = chosen;
        return true;
    };
    const auto reset = [&] {
        ::Test::writeFile(dir / "part.kvp2", bytes);
        fs::remove(dir / "elsewhere.kvp2");
        services->restart();
        ASSERT_TRUE(edit().loadProject(wide(dir / "part.kvp2"), false, true, false));
        ASSERT_EQ(objects(), 2u);
        ASSERT_EQ(edit().project.path, wide(dir / "part.kvp2"));
        create(5, 0, 10);
        asked.clear();
    };
    const struct {
        const char* how;
        std::function<bool()> save;
    } saves[] = {
        {"save", [&] { return edit().saveCurrentProject(); }},
        {"save as, the same file", [&] {
             chosen = wide(dir / "part.kvp2");
             return edit().saveProjectAs();
         }},
        {"save as, the same file by another spelling", [&] {
             chosen = wide(dir.path()) + L"/./x/../part.kvp2";
             return edit().saveProjectAs();
         }},
    };
    for (const auto& save : saves) {
        reset();
        answer = Platform::IDNO;
        EXPECT_FALSE(save.save()) << save.how;
        ASSERT_EQ(asked.size(), 1u) << save.how;
        EXPECT_EQ(asked[0].text, PartlyReadQuestion) << save.how;
        EXPECT_EQ(Platform::defaultButton(asked[0].flags), Platform::IDNO) << save.how;
        EXPECT_EQ(::Test::readFile(dir / "part.kvp2"), bytes) << save.how;
        EXPECT_TRUE(undo().modified) << save.how;
        EXPECT_EQ(edit().project.path, wide(dir / "part.kvp2")) << save.how;

        answer = Platform::IDYES;
        EXPECT_TRUE(save.save()) << save.how;
        EXPECT_EQ(asked.size(), 2u) << save.how;
        EXPECT_NE(::Test::readFile(dir / "part.kvp2"), bytes) << save.how;
        EXPECT_FALSE(undo().modified) << save.how;
        create(6, 0, 10);
        EXPECT_TRUE(edit().saveCurrentProject()) << save.how;
        EXPECT_EQ(asked.size(), 2u) << save.how;
        // Written whole: the file reads back with every object the project has.
        services->restart();
        ASSERT_TRUE(edit().loadProject(wide(dir / "part.kvp2"), false, true, false));
        EXPECT_EQ(objects(), 4u) << save.how;
    }

    // Saved elsewhere, the project asks nothing; the file read in part stays as it was.
    reset();
    chosen = wide(dir / "elsewhere.kvp2");
    EXPECT_TRUE(edit().saveProjectAs());
    EXPECT_TRUE(asked.empty());
    create(7, 0, 10);
    EXPECT_TRUE(edit().saveCurrentProject());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(::Test::readFile(dir / "part.kvp2"), bytes);
    // Another project opened: the file read in part is no longer asked about.
    services->restart();
    writeProject(dir / "whole.kvp2", 1);
    ASSERT_TRUE(edit().loadProject(wide(dir / "part.kvp2"), false, true, false));
    ASSERT_TRUE(edit().loadProject(wide(dir / "whole.kvp2"), false, true, false));
    chosen = wide(dir / "part.kvp2");
    asked.clear();
    EXPECT_TRUE(edit().saveProjectAs());
    EXPECT_TRUE(asked.empty());
}

// A project whose path names a file that is no project (a picture) asks before a save writes over
// it; Enter, the box's default, keeps the picture.
TEST_F(Lifecycle, EnterOnTheQuestionBeforeWritingOverAFileThatIsNoProjectKeepsIt) {
    const std::string picture("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    ::Test::writeFile(dir / "picture.png", picture);
    std::vector<std::wstring> asked;
    Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
        asked.push_back(request.text);
        return Platform::defaultButton(request.flags);
    });
    create(0, 0, 10);
    edit().project.path = wide(dir / "picture.png");
    EXPECT_FALSE(edit().saveCurrentProject());
    EXPECT_EQ(asked, std::vector<std::wstring>{L"保存先のファイルはプロジェクトファイルではありません\n上書きして保存しますか？"});
    EXPECT_EQ(::Test::readFile(dir / "picture.png"), picture);
    EXPECT_TRUE(undo().modified);
}

TEST_F(Lifecycle, AFailedSaveIsReportedAndKeepsTheModifiedFlag) {
    create(0, 0, 10);
    EXPECT_FALSE(edit().saveProject(wide(dir / "no-folder" / "x.kvp2"), false));
    EXPECT_TRUE(undo().modified);
    EXPECT_TRUE(edit().saveProject(wide(dir / "x.kvp2"), false));
    EXPECT_FALSE(undo().modified);
}

TEST_F(Lifecycle, NewProjectFromTheSceneDialog) {
    create(0, 0, 10);
    Edit::editHooks().showSceneDialog = [](int& width, int& height, int& rate, int& scale, int& audioRate,
                                           std::array<float, 4>& background) {
        width = 640;
        height = 480;
        rate = 24;
        scale = 1;
        audioRate = 48000;
        background = {0, 0, 1, 1};
        return true;
    };
    EXPECT_TRUE(edit().createProject(1920, 1080, 30, 1, 44100, {0, 0, 0, 0}));
    EXPECT_EQ(objects(), 0u);
    EXPECT_EQ(edit().currentScene().width, 640);
    EXPECT_EQ(edit().currentScene().rate, 24);
    EXPECT_EQ(edit().currentScene().background[2], 1.0f);
    EXPECT_FALSE(undo().modified);
    Edit::editHooks().showSceneDialog = [](int&, int&, int&, int&, int&, std::array<float, 4>&) { return false; };
    create(0, 0, 10);
    EXPECT_FALSE(edit().createProject(1920, 1080, 30, 1, 44100, {0, 0, 0, 0}));
    EXPECT_EQ(objects(), 1u);
}

TEST_F(Lifecycle, SaveAsAndSaveCurrent) {
    create(0, 0, 10);
    int dialogs = 0;
    std::wstring chosen = wide(dir / "chosen.kvp2");
    Edit::editHooks().showSaveFileDialog = [&](std::wstring& path) {
        ++dialogs;
        path = chosen;
        return true;
    };
    // No file name yet: saving asks for one.
    edit().project.path = wide(dir.path()) + L"/";
    EXPECT_TRUE(edit().saveCurrentProject());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(edit().project.path, chosen);
    EXPECT_TRUE(fs::exists(dir / "chosen.kvp2"));
    EXPECT_FALSE(undo().modified);
    // With a name it saves in place.
    create(1, 0, 10);
    EXPECT_TRUE(edit().saveCurrentProject());
    EXPECT_EQ(dialogs, 1);
    Edit::editHooks().showSaveFileDialog = [](std::wstring&) { return false; };
    EXPECT_FALSE(edit().saveProjectAs());
}

TEST_F(Lifecycle, ResumeProjectAtTheEnd) {
    create(0, 0, 10);
    edit().editResume = 0;
    edit().applicationEnd();
    EXPECT_FALSE(fs::exists(appData("resume.kvp2")));
    edit().editResume = 1;
    Core::abnormalEnd = true;
    edit().applicationEnd();
    EXPECT_FALSE(fs::exists(appData("resume.kvp2")));
    Core::abnormalEnd = false;
    edit().applicationEnd();
    EXPECT_TRUE(fs::exists(appData("resume.kvp2")));
}

TEST_F(Lifecycle, StartUpProjects) {
    writeProject(appData("restart.kvp2"), 2);
    writeProject(dir / "ARG.KVP2", 3);
    writeProject(appData("resume.kvp2"), 4);
    const struct {
        std::vector<std::wstring> arguments;
        int resume;
        size_t objects;
        bool modified;
    } cases[] = {
        {{L"-restart", wide(dir / "ARG.KVP2")}, 1, 2, true}, // the restart project wins, counts as unsaved
        {{L"-Restart", L"-restart2", wide(dir / "ARG.KVP2")}, 1, 3, false},
        {{L"notes.txt"}, 1, 4, false},
        {{}, 0, 0, false},
    };
    for (const auto& c : cases) {
        services->restart();
        Edit::editHooks().commandLine = [&] { return c.arguments; };
        edit().editResume = c.resume;
        edit().applicationBegin();
        EXPECT_EQ(objects(), c.objects);
        EXPECT_EQ(undo().modified, c.modified);
        EXPECT_FALSE(fs::exists(appData("restart.kvp2")));
        EXPECT_TRUE(fs::exists(appData("resume.kvp2")));
    }
    EXPECT_EQ(edit().project.path, L""); // nothing opened in the last case
    services->restart();
    Edit::editHooks().commandLine = [&] { return std::vector<std::wstring>{wide(dir / "ARG.KVP2")}; };
    edit().applicationBegin();
    EXPECT_EQ(edit().project.path, wide(dir / "ARG.KVP2"));
    // A picture named like a project is refused at the start and not listed.
    ::Test::writeFile(dir / "picture.kvp2", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
    services->restart();
    boxes().clear();
    Edit::editHooks().commandLine = [&] { return std::vector<std::wstring>{wide(dir / "picture.kvp2")}; };
    edit().applicationBegin();
    EXPECT_EQ(boxes(), std::vector<std::wstring>{L"指定のファイルはプロジェクトファイルではありません"});
    EXPECT_EQ(edit().project.path, L"");
    const auto& history = edit().projectHistory.getPathList();
    EXPECT_EQ(std::find(history.begin(), history.end(), wide(dir / "picture.kvp2")), history.end());
}

// The restart project holds the work of the session before the restart: one that cannot be read is
// kept in the backup folder, and the empty project that stays open has nothing unsaved. A backup
// folder on another file system takes a copy; one that cannot take the file leaves it where it was.
TEST_F(Lifecycle, AnUnreadableRestartProjectIsKept) {
    const std::string unreadable = "[scene.0]\nscene=0\n";
    const fs::path backup = backupFolder(), aside = backup.string() + ".aside";
    fs::rename(backup, aside);
    // On tmpfs where there is one, so that a rename into it fails.
    const fs::path elsewhere = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                               ("korvel-backup-" + std::to_string(::getpid()));
    fs::create_directories(elsewhere);
    const struct {
        const char* name;
        std::function<void()> makeBackupFolder;
        bool kept;
    } cases[] = {
        {"a folder", [&] { fs::create_directory(backup); }, true},
        {"a link to another file system", [&] { fs::create_directory_symlink(elsewhere, backup); }, true},
        {"no folder", [&] { ::Test::writeFile(backup, "a file"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.makeBackupFolder();
        services->restart();
        ::Test::writeFile(appData("restart.kvp2"), unreadable);
        Edit::editHooks().commandLine = [] { return std::vector<std::wstring>{L"-restart"}; };
        edit().applicationBegin();
        if (c.kept) {
            EXPECT_FALSE(fs::exists(appData("restart.kvp2")));
            ASSERT_EQ(countFiles(backup, "restart"), 1u);
            for (const auto& entry : fs::directory_iterator(backup))
                EXPECT_EQ(::Test::readFile(entry.path()), unreadable);
        } else {
            ASSERT_TRUE(fs::exists(appData("restart.kvp2")));
            EXPECT_EQ(::Test::readFile(appData("restart.kvp2")), unreadable);
        }
        EXPECT_EQ(objects(), 0u);
        EXPECT_FALSE(undo().modified);
        if (fs::is_directory(backup) && !fs::is_symlink(backup))
            fs::remove_all(backup);
        else
            fs::remove(backup);
    }
    fs::remove(appData("restart.kvp2"));
    fs::remove_all(elsewhere);
    fs::rename(aside, backup);
}

TEST_F(Lifecycle, HistoryLimitsAreClamped) {
    edit().historyFileMax = 250;
    edit().autoBackupFileMax = -3;
    edit().applicationBegin();
    EXPECT_EQ(edit().projectHistory.getMaximum(), 100);
    EXPECT_EQ(edit().backupHistory.getMaximum(), 0);
}

TEST_F(Lifecycle, RecoveryPromptCancelledOrUnreadable) {
    writeProject(appData("recover.kvp2"), 2);
    services->answer = Platform::IDCANCEL;
    edit().applicationBegin();
    EXPECT_FALSE(fs::exists(appData("recover.kvp2")));
    EXPECT_EQ(objects(), 0u);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], L"前回アプリケーションが正常に終了しませんでした\n\nプロジェクトを復元しますか？");

    // An unreadable one is kept in the backup folder instead of being offered at every start.
    ::Test::writeFile(appData("recover.kvp2"), "[scene.0]\nscene=0\n");
    services->restart();
    services->answer = Platform::IDOK;
    const size_t before = countFiles(backupFolder(), "recover");
    edit().applicationBegin();
    EXPECT_FALSE(fs::exists(appData("recover.kvp2")));
    EXPECT_EQ(countFiles(backupFolder(), "recover"), before + 1);
}

// A child process builds a project, arms the recovery and dies of a fatal signal; the next start
// offers the recovery project and loads it.
TEST_F(Lifecycle, AProcessKilledByAFatalSignalLeavesARecoveryProject) {
    for (int signal : {SIGSEGV, SIGABRT}) {
        services->restart();
        fs::remove(appData("recover.kvp2"));
        writeProject(appData("resume.kvp2"), 1);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            edit().applicationBegin();
            for (int i = 0; i < 5; ++i)
                create(i, 0, 10);
            raise(signal);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        ASSERT_TRUE(fs::exists(appData("recover.kvp2"))) << signal;
        EXPECT_FALSE(fs::exists(appData("resume.kvp2")));
        EXPECT_GE(countFiles(backupFolder(), "ExceptionBackup"), 1u);

        services->restart();
        services->answer = Platform::IDOK;
        boxes().clear();
        edit().editResume = 1;
        edit().applicationBegin();
        EXPECT_EQ(boxes().size(), 1u);
        EXPECT_EQ(objects(), 5u);
        EXPECT_TRUE(undo().modified);
        EXPECT_FALSE(fs::exists(appData("recover.kvp2")));
    }
}

// The failing thread may die holding a lock the recovery needs: the recovery then cannot finish, and
// the process must still die of its signal instead of hanging.
TEST_F(Lifecycle, ARecoveryThatCannotFinishDoesNotHangTheDyingProcess) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        static std::mutex held;
        Platform::registerCrashRecovery([] { std::lock_guard lock(held); });
        held.lock();
        raise(SIGSEGV);
        _exit(3);
    }
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_EQ(ended, child) << "the dying process hung in its recovery";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST_F(Lifecycle, ACrashInsideAnEditSavesNoHalfDoneProject) {
    writeProject(appData("resume.kvp2"), 1);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        edit().applicationBegin();
        UpdateSection section(edit());
        raise(SIGSEGV);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(appData("recover.kvp2")));
    EXPECT_TRUE(fs::exists(appData("resume.kvp2")));
}

} // namespace
