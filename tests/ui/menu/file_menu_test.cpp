// The File menu as the user meets it on the program's main window: opened from the menu bar with
// the mouse, its items show their keys, save as writes the project through the save dialog, open
// reads it back, and a file output started from the menu counts up in the footer and writes an AVI
// file ffprobe reads. The Etc menu's information list and folder items.

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/menu_bar.h"
#include "tests/ui/timeline/installed_plugins.h"

#include "core/file_name.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "platform/window/dialog_window.h"
#include "platform/window/file_dialog.h"
#include "platform/window/frame_window.h"
#include "platform/window/shell_open.h"
#include "plugin/output_service.h"
#include "platform/window/message_box.h"
#include "ui/menu/shortcut_service.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "ui/menu/etc_menu.h"
#include "window/window_service.h"

#include <QAction>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QMessageBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif

namespace {

using namespace TimelineTest;
using namespace MenuTest;

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The file dialogs answer with path (and say what they were asked).
struct DialogAnswer {
    explicit DialogAnswer(const std::filesystem::path& path) {
        Platform::setFileDialogHook([this, path](const Platform::FileDialogOptions& options, std::wstring& chosen) {
            asked.push_back(options);
            chosen = path.wstring();
            return true;
        });
    }
    ~DialogAnswer() { Platform::setFileDialogHook(nullptr); }
    std::vector<Platform::FileDialogOptions> asked;
};

TEST(FileMenu, ItemsShowTheirKeysSaveAsWritesTheProjectAndOpenReadsItBack) {
    ::Test::TempDir dir;
    const auto saved = dir / "saved.kvp2";
    runInProgram([&] {
        addFigure(2, 10, 40);
        QMenu* file = openBarMenu(QStringLiteral("ファイル"));
        ASSERT_NE(file, nullptr);

        // The keys registered with the items are shown after a tab; items without one show none.
        struct Keyed {
            const char* caption;
            const char* text;
        };
        for (const Keyed& item : {Keyed{"プロジェクトを新規作成", "プロジェクトを新規作成\tCtrl+N"},
                                  Keyed{"プロジェクトを開く", "プロジェクトを開く\tCtrl+O"},
                                  Keyed{"プロジェクトを保存", "プロジェクトを保存\tCtrl+S"},
                                  Keyed{"プロジェクトを別名で保存", "プロジェクトを別名で保存\tCtrl+Shift+S"},
                                  Keyed{"プロジェクトを閉じる", "プロジェクトを閉じる"},
                                  Keyed{"終了", "終了"}}) {
            QAction* action = findAction(file->actions(), QString::fromUtf8(item.caption));
            ASSERT_NE(action, nullptr) << item.caption;
            EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
        }
        // No generic plug-in registers imports or exports: neither submenu, the three separators.
        EXPECT_EQ(findAction(file->actions(), QStringLiteral("インポート")), nullptr);
        EXPECT_EQ(findAction(file->actions(), QStringLiteral("エクスポート")), nullptr);
        int separators = 0;
        for (QAction* action : file->actions())
            separators += action->isSeparator();
        EXPECT_EQ(separators, 3);

        {
            DialogAnswer answer(saved);
            clickItem(file, QStringLiteral("プロジェクトを別名で保存"));
            ASSERT_EQ(answer.asked.size(), 1u);
            EXPECT_TRUE(answer.asked[0].save);
            EXPECT_EQ(answer.asked[0].filter, std::wstring(L"ProjectFile (*.kvp2)\0*.kvp2\0AllFile (*.*)\0*.*\0\0", 46));
        }
        ASSERT_TRUE(std::filesystem::exists(saved));
        EXPECT_EQ(edit().project.path, saved.wstring());
        EXPECT_FALSE(undo().modified);

        // A new, empty project; Open reads the saved one back with its object.
        edit().resetProject();
        ASSERT_TRUE(objectsOn(2).empty());
        {
            DialogAnswer answer(saved);
            QMenu* again = openBarMenu(QStringLiteral("ファイル"));
            ASSERT_NE(again, nullptr);
            clickItem(again, QStringLiteral("プロジェクトを開く"));
            ASSERT_EQ(answer.asked.size(), 1u);
            EXPECT_FALSE(answer.asked[0].save);
        }
        ASSERT_EQ(objectsOn(2).size(), 1u);
        EXPECT_EQ(objectsOn(2)[0]->start, 10);
        EXPECT_EQ(edit().project.path, saved.wstring());

        // The recent list, rebuilt when the menu opens, numbers the saved project.
        QMenu* menu = openBarMenu(QStringLiteral("ファイル"));
        ASSERT_NE(menu, nullptr);
        QMenu* recent = clickItem(menu, QStringLiteral("最近使ったプロジェクト"));
        ASSERT_NE(recent, nullptr);
        ASSERT_FALSE(recent->actions().isEmpty());
        EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("&1 ") + QString::fromStdWString(saved.wstring()));
        closeMenus();

        // Ctrl+Shift+S on the main window runs save as too.
        const auto second = dir / "second.kvp2";
        {
            DialogAnswer answer(second);
            QTest::keyClick(mainSurface(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            pump();
            EXPECT_EQ(answer.asked.size(), 1u);
        }
        EXPECT_TRUE(std::filesystem::exists(second));
        EXPECT_EQ(edit().project.path, second.wstring());
    });
}

// The edited project's question answered "No" (discard) while it lives; what each box said is kept.
struct DiscardAnswer {
    DiscardAnswer() {
        Platform::setMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
            asked.push_back(request.text);
            return Platform::IDNO;
        });
    }
    ~DiscardAnswer() {
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
    }
    std::vector<std::wstring> asked;
};

constexpr wchar_t SaveQuestion[] = L"現在の編集データは更新されています\nプロジェクトを保存しますか？";

TEST(FileMenu, PluginEntriesTheBackupListCloseAndNewAskBeforeTheyDiscard) {
    InstalledPlugins installed({KORVEL_SAMPLE_FILE_MENU_PLUGIN});
    std::vector<std::wstring> backups;
    runInProgram([&] {
        // The plug-in's import and export entries, each in its own submenu, run in an edit section.
        QMenu* imports = clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("インポート"));
        ASSERT_NE(imports, nullptr);
        clickItem(imports, QStringLiteral("サンプル取り込み"));
        EXPECT_EQ(objectsOn(5).size(), 1u);
        QMenu* exports = clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("エクスポート"));
        ASSERT_NE(exports, nullptr);
        clickItem(exports, QStringLiteral("サンプル書き出し"));
        EXPECT_EQ(objectsOn(6).size(), 1u);
        // Each can take a key under its submenu's caption.
        int named = 0;
        for (const auto& entry : Window::ShortcutService::current()->entries)
            named += entry.name == L"インポート:サンプル取り込み" || entry.name == L"エクスポート:サンプル書き出し";
        EXPECT_EQ(named, 2);

        // An automatic backup of the edits; the list fills when the File menu opens.
        edit().backupHistory.autoBackupProject();
        backups = edit().backupHistory.getPathList();
        ASSERT_EQ(backups.size(), 1u);

        // New asks about the edits ("No" discards them), then the scene dialog gives the new
        // project's size, which the next new project starts from.
        bool sized = false;
        Platform::setDialogHook([&](Platform::WindowHandle dialog) {
            sized = true;
            EXPECT_EQ(Platform::windowWidget(dialog)->windowTitle(), QStringLiteral("プロジェクトを新規作成"));
            const QList<QLineEdit*> fields =
                Platform::windowWidget(dialog)->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
            ASSERT_EQ(fields.size(), 5) << "no name: width, height, frame rate, sampling rate, colour";
            fields[0]->setFocus();
            fields[0]->selectAll();
            QTest::keyClicks(fields[0], QStringLiteral("640"));
            Platform::clickControl(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId));
        });
        {
            DiscardAnswer answer;
            clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを新規作成"));
            ASSERT_EQ(answer.asked.size(), 1u);
            EXPECT_EQ(answer.asked[0], SaveQuestion);
        }
        Platform::setDialogHook(nullptr);
        EXPECT_TRUE(sized);
        EXPECT_TRUE(objectsOn(5).empty() && objectsOn(6).empty());
        EXPECT_EQ(scene().width, 640);
        EXPECT_EQ(System::Singleton<Setting::SettingService>::get().projectWidth, 640);

        // Close asks too.
        clickItem(clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("インポート")),
                  QStringLiteral("サンプル取り込み"));
        ASSERT_EQ(objectsOn(5).size(), 1u);
        {
            DiscardAnswer answer;
            clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを閉じる"));
            ASSERT_EQ(answer.asked.size(), 1u);
            EXPECT_EQ(answer.asked[0], SaveQuestion);
        }
        EXPECT_TRUE(objectsOn(5).empty());

        // The backup list opens the backup with both objects, not to be saved over.
        QMenu* backupMenu =
            clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("バックアップしたプロジェクト"));
        ASSERT_NE(backupMenu, nullptr);
        ASSERT_EQ(backupMenu->actions().size(), 1);
        EXPECT_EQ(backupMenu->actions()[0]->text(), QStringLiteral("&1 ") + QString::fromStdWString(backups[0]));
        clickItem(backupMenu, backupMenu->actions()[0]->text());
        EXPECT_EQ(objectsOn(5).size(), 1u);
        EXPECT_EQ(objectsOn(6).size(), 1u);
        EXPECT_NE(edit().project.path, backups[0]) << "a backup is not saved over";
    });
    for (const auto& backup : backups)
        std::filesystem::remove(std::filesystem::path(backup));
}

// Every box answered with answer while it lives; what each said is kept.
struct AnsweredBoxes {
    explicit AnsweredBoxes(int answer) {
        Platform::setMessageBoxHook([this, answer](const Platform::MessageBoxRequest& request) {
            asked.push_back(request.text);
            return answer;
        });
    }
    ~AnsweredBoxes() {
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
    }
    std::vector<std::wstring> asked;
};

constexpr wchar_t NotProject[] = L"指定のファイルはプロジェクトファイルではありません";
constexpr wchar_t OverwriteQuestion[] = L"保存先のファイルはプロジェクトファイルではありません\n上書きして保存しますか？";

// While it lives, boxes are shown for real, and the first one is answered by Enter: its default button.
struct EnterOnTheBox {
    EnterOnTheBox() {
        Platform::setMessageBoxHook(nullptr);
        QObject::connect(&presser, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            presser.stop();
            asked.push_back(box->text().toStdWString());
            QTest::keyClick(box, Qt::Key_Return);
        });
        presser.start(10);
    }
    ~EnterOnTheBox() {
        presser.stop();
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
    }
    QTimer presser;
    std::vector<std::wstring> asked;
};

std::wstring wide(const std::filesystem::path& path) {
    return QString::fromStdString(path.string()).toStdWString();
}

bool listed(const std::vector<std::wstring>& paths, const std::filesystem::path& path) {
    return std::find(paths.begin(), paths.end(), wide(path)) != paths.end();
}

// A picture, a text and a packed project chosen in the open dialog or the recent list leave the open
// project as it was, and so does a project that cannot be opened (with its own error); a project whose
// stored path names the picture saves over it only when the user says so.
TEST(FileMenu, FilesThatAreNoProjectsAreRefusedAndNotSavedOverUnasked) {
    namespace fs = std::filesystem;
    ::Test::TempDir dir;
    const auto mine = dir / "mine.kvp2";
    const auto picture = dir / "picture.png";
    runInProgram([&] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
        const std::string pictureBytes = ::Test::readFile(picture);
        addFigure(2, 10, 40);
        {
            DialogAnswer answer(mine);
            clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを別名で保存"));
        }
        ASSERT_EQ(edit().project.path, wide(mine));
        const std::string project = ::Test::readFile(mine);
        ::Test::writeFile(dir / "notes.kvp2", "some notes\nkey=value\n");
        ::Test::writeFile(dir / "packed.kvp2", project + std::string(1, '\0') + "\x01\x02");

        const struct {
            const char* name;
            std::function<void(const fs::path&)> open;
        } routes[] = {
            {"open dialog",
             [](const fs::path& file) {
                 DialogAnswer answer(file);
                 clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを開く"));
             }},
            {"recent list",
             [](const fs::path& file) {
                 edit().projectHistory.add(wide(file)); // as an older run listed it
                 QMenu* recent =
                     clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("最近使ったプロジェクト"));
                 ASSERT_NE(recent, nullptr);
                 ASSERT_FALSE(recent->actions().isEmpty());
                 clickItem(recent, recent->actions()[0]->text());
             }},
        };
        for (const auto& route : routes)
            for (const fs::path& file : {picture, dir / "notes.kvp2", dir / "packed.kvp2"}) {
                const std::string before = ::Test::readFile(file);
                AnsweredBoxes boxes(Platform::IDOK);
                route.open(file);
                const std::string where = std::string(route.name) + ": " + file.filename().string();
                EXPECT_EQ(boxes.asked, std::vector<std::wstring>{NotProject}) << where;
                EXPECT_EQ(edit().project.path, wide(mine)) << where;
                EXPECT_EQ(objectsOn(2).size(), 1u) << where;
                if (std::string(route.name) == "open dialog") {
                    EXPECT_FALSE(listed(edit().projectHistory.getPathList(), file)) << where;
                }
                EXPECT_EQ(::Test::readFile(file), before) << where;
            }
        // A project that cannot be opened is reported as such, not as a file of another kind.
        ::Test::writeFile(dir / "locked.kvp2", project);
        fs::permissions(dir / "locked.kvp2", fs::perms::none);
        for (const auto& route : routes) {
            AnsweredBoxes boxes(Platform::IDOK);
            {
                ::Test::PermissionsApply rights; // as root too
                route.open(dir / "locked.kvp2");
            }
            EXPECT_EQ(boxes.asked, std::vector<std::wstring>{L"プロジェクトの読み込みに失敗しました"}) << route.name;
            EXPECT_EQ(edit().project.path, wide(mine)) << route.name;
            EXPECT_EQ(objectsOn(2).size(), 1u) << route.name;
        }

        // Ctrl+S over the project's own file asks nothing.
        {
            AnsweredBoxes boxes(Platform::IDYES);
            QTest::keyClick(mainSurface(), Qt::Key_S, Qt::ControlModifier);
            pump();
            EXPECT_TRUE(boxes.asked.empty());
        }
        // A project kept with the path stored in it, as the start-up projects are opened, naming the
        // picture (an older run had opened it as a project).
        std::string stored = project;
        const std::string fileLine = "file=" + mine.string() + "\r\n";
        ASSERT_NE(stored.find(fileLine), std::string::npos);
        stored.replace(stored.find(fileLine), fileLine.size(), "file=" + picture.string() + "\r\n");
        ::Test::writeFile(dir / "resume.kvp2", stored);
        ASSERT_TRUE(edit().loadProject(wide(dir / "resume.kvp2"), false, false, false));
        ASSERT_EQ(edit().project.path, wide(picture));
        // Enter on the box shown keeps the picture: No is its default.
        {
            EnterOnTheBox enter;
            QTest::keyClick(mainSurface(), Qt::Key_S, Qt::ControlModifier);
            pump();
            EXPECT_EQ(enter.asked, std::vector<std::wstring>{OverwriteQuestion});
            EXPECT_EQ(::Test::readFile(picture), pictureBytes);
        }
        for (int answer : {Platform::IDNO, Platform::IDYES}) {
            AnsweredBoxes boxes(answer);
            QTest::keyClick(mainSurface(), Qt::Key_S, Qt::ControlModifier);
            pump();
            EXPECT_EQ(boxes.asked, std::vector<std::wstring>{OverwriteQuestion}) << answer;
            if (answer == Platform::IDNO) {
                EXPECT_EQ(::Test::readFile(picture), pictureBytes);
            } else {
                EXPECT_EQ(::Test::readFile(picture).rfind("[project]\r\n", 0), 0u);
            }
        }
    });
    std::filesystem::remove(::Test::appDataDir() / "history.ini");
}

// The save dialog cancelled while it lives; counts how often it was asked for.
struct CancelledSaveDialog {
    CancelledSaveDialog() {
        Platform::setFileDialogHook([this](const Platform::FileDialogOptions& options, std::wstring&) {
            saves += options.save;
            return false;
        });
    }
    ~CancelledSaveDialog() { Platform::setFileDialogHook(nullptr); }
    int saves = 0;
};

constexpr wchar_t PartlyReadQuestion[] =
    L"保存先のプロジェクトファイルは一部を読み込めませんでした\n上書きすると読み込めなかった部分は失われます\n上書きして保存しますか？";

// A figure placed as an edit is: the project has unsaved changes.
void addEditedFigure(int layer) {
    addFigure(layer, 0, 10);
    Edit::UpdateSection section(edit());
    section.setModified();
}

QString mainTitle() { return Platform::frameWidget(Platform::mainWindow())->windowTitle(); }

// A project file that cannot be read (its scene number is no number), opened from the File menu:
// the empty project left names no file, in the title or for a save, so Ctrl+S and プロジェクトを保存 ask
// for a name and the file stays as it was. One read in part (one object's layer is no number) opens
// with the rest under its name; the first save over it asks first, No (the default, Enter) keeping it.
TEST(FileMenu, AProjectNotReadWholeIsNotSavedOverUnasked) {
    ::Test::TempDir dir;
    const auto good = dir / "good.kvp2";
    runInProgram([&] {
        for (int layer = 0; layer < 3; ++layer)
            addFigure(layer, 10, 40);
        {
            DialogAnswer answer(good);
            clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを別名で保存"));
        }
        const std::string project = ::Test::readFile(good);
        const auto damage = [&](const std::string& line, const std::string& replacement) {
            std::string text = project;
            const size_t at = text.find(line);
            EXPECT_NE(at, std::string::npos) << line << "\n" << text;
            return at == std::string::npos ? text : text.replace(at, line.size(), replacement);
        };
        const auto broken = dir / "broken.kvp2";
        const auto part = dir / "part.kvp2";
        const std::string brokenBytes = damage("[scene.0]\r\nscene=0\r\n", "[scene.0]\r\nscene=x\r\n");
        const std::string partBytes = damage("[1]\r\nlayer=1\r\n", "[1]\r\nlayer=x\r\n");
        ::Test::writeFile(broken, brokenBytes);
        ::Test::writeFile(part, partBytes);
        const struct {
            const char* how;
            std::function<void()> save;
        } saves[] = {
            {"Ctrl+S", [] {
                 QTest::keyClick(mainSurface(), Qt::Key_S, Qt::ControlModifier);
                 pump();
             }},
            {"File > プロジェクトを保存",
             [] { clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを保存")); }},
        };

        {
            AnsweredBoxes boxes(Platform::IDOK);
            DialogAnswer answer(broken);
            clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを開く"));
            pump();
            EXPECT_EQ(boxes.asked, std::vector<std::wstring>{L"プロジェクトの読み込みに失敗しました"});
        }
        EXPECT_EQ(edit().project.path, L"");
        EXPECT_EQ(mainTitle(), QStringLiteral("Korvel Zandri2"));
        EXPECT_FALSE(listed(edit().projectHistory.getPathList(), broken));
        addEditedFigure(4);
        for (const auto& save : saves) {
            AnsweredBoxes boxes(Platform::IDYES);
            CancelledSaveDialog dialog;
            save.save();
            EXPECT_EQ(dialog.saves, 1) << save.how;
            EXPECT_TRUE(boxes.asked.empty()) << save.how;
            EXPECT_EQ(::Test::readFile(broken), brokenBytes) << save.how;
        }

        {
            AnsweredBoxes boxes(Platform::IDNO); // the edited project is not saved
            DialogAnswer answer(part);
            clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを開く"));
            pump();
            EXPECT_EQ(boxes.asked,
                      (std::vector<std::wstring>{SaveQuestion, L"一部のオブジェクトの読み込みに失敗しました"}));
        }
        EXPECT_EQ(edit().project.path, wide(part));
        EXPECT_EQ(mainTitle(), QStringLiteral("part.kvp2"));
        EXPECT_EQ(objectsOn(0).size() + objectsOn(1).size() + objectsOn(2).size(), 2u);
        addEditedFigure(4);
        for (const auto& save : saves) {
            {
                EnterOnTheBox enter;
                save.save();
                EXPECT_EQ(enter.asked, std::vector<std::wstring>{PartlyReadQuestion}) << save.how;
            }
            AnsweredBoxes boxes(Platform::IDNO);
            save.save();
            EXPECT_EQ(boxes.asked, std::vector<std::wstring>{PartlyReadQuestion}) << save.how;
            EXPECT_EQ(::Test::readFile(part), partBytes) << save.how;
            EXPECT_TRUE(undo().modified) << save.how;
        }
        {
            AnsweredBoxes boxes(Platform::IDYES);
            saves[0].save();
            EXPECT_EQ(boxes.asked, std::vector<std::wstring>{PartlyReadQuestion});
            EXPECT_FALSE(undo().modified);
            EXPECT_NE(::Test::readFile(part), partBytes);
            // Once written over, the file holds the project: the next save asks nothing.
            addEditedFigure(5);
            saves[1].save();
            EXPECT_EQ(boxes.asked.size(), 1u);
            EXPECT_FALSE(undo().modified);
        }
    });
    std::filesystem::remove(::Test::appDataDir() / "history.ini");
}

// The working folder of the process while it lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// The program's command line while it lives.
struct CommandLine {
    explicit CommandLine(std::vector<std::wstring> arguments) {
        Edit::editHooks().commandLine = [arguments] { return arguments; };
    }
    ~CommandLine() { Edit::editHooks().commandLine = nullptr; }
};

// A project named by a relative path on the command line, however spelt ("." and ".." parts), is
// opened, saved and listed by its full path: opened again by that path it stays one recent entry, and
// started again from another folder, that entry opens it.
TEST(FileMenu, AProjectNamedRelativelyOnTheCommandLineIsListedOnceByItsFullPath) {
    namespace fs = std::filesystem;
    ::Test::TempDir dir;
    fs::create_directories(dir / "proj");
    fs::create_directories(dir / "elsewhere");
    const fs::path project = dir / "proj" / "a.kvp2";
    ::Test::writeFile(project,
                      "[scene.0]\nscene=0\nvideo.width=320\nvideo.height=240\nvideo.rate=30\nvideo.scale=1\n");
    const fs::path history = ::Test::appDataDir() / "history.ini";
    fs::remove(history);
    for (const wchar_t* spelling : {L"proj/a.kvp2", L"./proj/a.kvp2", L"elsewhere/../proj/./a.kvp2"}) {
        const std::string named = System::toUtf8(spelling);
        WorkingFolder folder(dir.path());
        CommandLine arguments({spelling});
        runInProgram([&] {
            EXPECT_EQ(scene().width, 320) << named;
            EXPECT_EQ(edit().project.path, wide(project)) << named;
            // Opened again by its full path through the dialog: still one entry in the menu.
            DialogAnswer answer(project);
            clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを開く"));
            QMenu* recent = clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("最近使ったプロジェクト"));
            ASSERT_NE(recent, nullptr) << named;
            std::vector<std::wstring> entries;
            for (const QAction* action : recent->actions())
                entries.push_back(action->text().toStdWString());
            EXPECT_EQ(entries, std::vector<std::wstring>{L"&1 " + wide(project)}) << named;
            closeMenus();
        });
    }
    {
        WorkingFolder folder(dir / "elsewhere");
        runInProgram([&] {
            AnsweredBoxes boxes(Platform::IDOK);
            QMenu* recent = clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("最近使ったプロジェクト"));
            ASSERT_NE(recent, nullptr);
            ASSERT_EQ(recent->actions().size(), 1);
            EXPECT_EQ(recent->actions()[0]->text(),
                      QStringLiteral("&1 ") + QString::fromStdWString(wide(project)));
            clickItem(recent, recent->actions()[0]->text());
            EXPECT_TRUE(boxes.asked.empty());
            EXPECT_EQ(scene().width, 320);
            EXPECT_EQ(edit().project.path, wide(project));
        });
    }
    fs::remove(history);
}

// The real renderer, each frame taking at least the delay, so the footer's 500 ms progress timer
// comes while the export runs.
class PacedRenderer : public Plugin::OutputRenderer {
public:
    explicit PacedRenderer(std::shared_ptr<Plugin::OutputRenderer> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<Media::ImageBuffer> renderVideoFrame(int frame, int32_t format, bool flag) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        return inner_->renderVideoFrame(frame, format, flag);
    }
    std::shared_ptr<Media::RawAudioBuffer> renderAudioBlock(int frame, int32_t formatTag) override {
        return inner_->renderAudioBlock(frame, formatTag);
    }
    void waitIdle() override { inner_->waitIdle(); }

private:
    std::shared_ptr<Plugin::OutputRenderer> inner_;
};

TEST(FileMenu, AnAviExportFromTheMenuCountsUpInTheFooterAndWritesAFileFfprobeReads) {
    ::Test::TempDir dir;
    const auto avi = dir / "menu.avi";
    runInProgram([&] {
        scene().width = 96;
        scene().height = 64;
        addFigure(0, 0, 14, {0, 200, 0});
        auto& output = *Plugin::OutputService::current();
        auto real = output.renderer();
        output.setRenderer(std::make_shared<PacedRenderer>(real));
        auto& windows = *Window::WindowService::current();
        std::vector<std::wstring> footers;
        {
            DialogAnswer answer(avi);
            QMenu* file = openBarMenu(QStringLiteral("ファイル"));
            ASSERT_NE(file, nullptr);
            QMenu* outputs = clickItem(file, QStringLiteral("ファイル出力"));
            ASSERT_NE(outputs, nullptr);
            clickItem(outputs, QStringLiteral("AVIファイル出力"));
            ASSERT_EQ(answer.asked.size(), 1u);
            EXPECT_TRUE(output.isOutputting());
            EXPECT_TRUE(::Test::pumpUntil(
                [&] {
                    const std::wstring& text = windows.footer.statusText;
                    if (!text.empty() && (footers.empty() || footers.back() != text))
                        footers.push_back(text);
                    return !output.isOutputting();
                },
                60000));
        }
        output.setRenderer(real);
        ASSERT_FALSE(footers.empty());
        EXPECT_EQ(footers[0].rfind(L"ファイル出力中 ", 0), 0u) << std::string(footers[0].begin(), footers[0].end());
        EXPECT_NE(footers.back().find(L"/15)"), std::wstring::npos);
    });
    ASSERT_TRUE(std::filesystem::exists(avi));
    const std::string probe = capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=codec_name,width,height,nb_read_frames -of default=nw=1 '" +
                                      avi.string() + "' 2>&1");
    for (const char* line : {"codec_name=rawvideo", "width=96", "height=64", "nb_read_frames=15"})
        EXPECT_NE(probe.find(line), std::string::npos) << line << " in\n" << probe;
}

TEST(EtcMenu, FolderItemsOpenTheExpandedFoldersAndThePluginListKeepsDescribedPlugins) {
    runInProgram([] {
        std::vector<std::wstring> opened;
        Platform::setShellOpenHook([&](const std::wstring& target, bool local) {
            opened.push_back((local ? L"local:" : L"web:") + target);
            return true;
        });
        QMenu* etc = openBarMenu(QStringLiteral("その他"));
        ASSERT_NE(etc, nullptr);
        QMenu* folders = clickItem(etc, QStringLiteral("アプリケーションデータ"));
        ASSERT_NE(folders, nullptr);
        ASSERT_EQ(folders->actions().size(), 11);
        clickItem(folders, QStringLiteral("スクリプトフォルダ"));
        QMenu* again = openBarMenu(QStringLiteral("その他"));
        ASSERT_NE(again, nullptr);
        QMenu* site = clickItem(again, QStringLiteral("ウェブサイト"));
        ASSERT_NE(site, nullptr);
        ASSERT_EQ(site->actions().size(), 1);
        EXPECT_EQ(site->actions()[0]->text(), QStringLiteral("Korvel Zandri2 ウェブサイト"));
        clickItem(site, site->actions()[0]->text());
        Platform::setShellOpenHook(nullptr);
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[0], L"local:" + System::FileName::expanded(L"%Script%/"));
        EXPECT_EQ(opened[1], L"web:https://korvel-zandri2.example/");

        // Only plug-ins with an information text are listed (the built-in ones have none), with
        // their kind.
        auto& writers = Plugin::OutputService::current()->plugins;
        ASSERT_GE(writers.size(), 2u);
        EXPECT_TRUE(Menu::pluginInformationRows().empty());
        writers[1]->information = L"PNG writer 1.0";
        const Menu::InformationRows rows = Menu::pluginInformationRows();
        writers[1]->information.clear();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"PNG writer 1.0", L"出力プラグイン"}));
    });
}

TEST(FileMenuScreenshotScene, DISABLED_TheFileMenuOpen) {
    const char* file = std::getenv("KORVEL_FILE_MENU_SHOT");
    if (!file)
        GTEST_SKIP() << "run by FileMenuScreenshot under a virtual display";
    runInProgram([&] {
        QMenu* menu = openBarMenu(QStringLiteral("ファイル"));
        ASSERT_NE(menu, nullptr);
        QMenu* outputs = clickItem(menu, QStringLiteral("ファイル出力"));
        ASSERT_NE(outputs, nullptr);
        pump();
        EXPECT_TRUE(saveScreen(file));
        // Where the menu shows its save-as item, the screen shows what the menu drew.
        QImage picture(QString::fromLocal8Bit(file));
        ASSERT_FALSE(picture.isNull());
        QAction* saveAs = findAction(menu->actions(), QStringLiteral("プロジェクトを別名で保存"));
        ASSERT_NE(saveAs, nullptr);
        const QImage drawn = menu->grab().toImage();
        const QPoint inside = menu->actionGeometry(saveAs).topLeft() + QPoint(4, 2);
        EXPECT_EQ(QColor(picture.pixel(menu->mapToGlobal(inside))).rgb(), QColor(drawn.pixel(inside)).rgb());
        closeMenus();
    });
}

TEST(FileMenuScreenshot, TheFileMenuUnderAVirtualDisplay) {
    namespace fs = std::filesystem;
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    const fs::path file = shots / "file_menu.png";
    fs::remove(file);
    if (!runUnderDisplay("FileMenuScreenshotScene.*", {{"KORVEL_FILE_MENU_SHOT", QString::fromStdString(file.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(file)) << file;
}

} // namespace
