// Plug-ins and scripts dropped on the preview of the running program: each file is put to the user
// with the installation question, a yes queues the copy of the very bytes that were asked about and
// the program is asked to restart; a drop that is not made of such files only is no installation. A
// file no reader takes is refused with the reason.

#include "tests/ui/preview/preview_fixture.h"

#include "core/file_name.h"
#include "core/text.h"
#include "platform/window/message_box.h"
#include "plugin/module_service.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/support/ui_thread.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/timeline/file_drop.h"
#include "window/tool_tips.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;

// What the main window shows at the cursor while the files are dragged over at and whether it takes
// them, the drag then left.
struct DragOver {
    std::wstring hint;
    bool taken = false;
};

DragOver dragOver(const std::vector<std::string>& files, QPoint at) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
    mime.setUrls(urls);
    Window::ToolTips::hide();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(mainSurface(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(mainSurface(), &move);
    DragOver over;
    over.hint = Window::ToolTips::visible() ? Window::ToolTips::text() : std::wstring();
    over.taken = move.isAccepted() && move.dropAction() == Qt::CopyAction;
    QDragLeaveEvent leave;
    QApplication::sendEvent(mainSurface(), &leave);
    Window::ToolTips::hide();
    return over;
}

std::wstring hintOver(const std::vector<std::string>& files, QPoint at) { return dragOver(files, at).hint; }

TEST(PreviewDrop, PluginsAndScriptsAreInstalledOnlyAsTheBytesTheUserConfirmed) {
    ::Test::TempDir dir("korvel-preview-install");
    const std::string plugin = (dir / "fx.KVF2").string(), script = (dir / "shake.anm2").string(),
                      declined = (dir / "wipe.tra2").string(), text = (dir / "notes.txt").string();
    ::Test::writeFile(plugin, "plug-in bytes");
    ::Test::writeFile(script, "--track0:a,0,1,0\n");
    ::Test::writeFile(declined, "--track0:b,0,1,0\n");
    ::Test::writeFile(text, "text");
    const auto trustFile = ::Test::appDataDir() / "module.ini";
    const bool hadTrustFile = std::filesystem::exists(trustFile);
    const std::string savedTrustFile = hadTrustFile ? ::Test::readFile(trustFile) : std::string();
    const auto scriptFolder = ::Test::appDataDir() / "Script" / "motion";

    std::vector<Plugin::ModuleService::Question> asked;
    int restarts = 0;
    auto& dialog = Plugin::ModuleService::dialog();
    auto& restart = Plugin::ModuleService::restartHook();
    const auto savedDialog = dialog;
    const auto savedRestart = restart;
    dialog = [&](const Plugin::ModuleService::Question& q) {
        asked.push_back(q);
        return q.key.find(L"wipe") == std::wstring::npos;
    };
    restart = [&] { ++restarts; };
    runInProgram([&] {
        auto* modules = System::Singleton<Plugin::ModuleService>::instance();
        ASSERT_NE(modules, nullptr);
        // A folder of the script folder already holds a script of that name: the new one goes there.
        ::Test::writeFile(scriptFolder / "shake.anm2", "old");
        const auto& video = Component::PreviewEditComponent::current()->preview.video.fullRect;
        const QPoint at(video.x + 10, video.y + 10);

        EXPECT_EQ(hintOver({plugin, script}, at), L"プラグイン・スクリプトのインストール");
        EXPECT_NE(hintOver({text, plugin}, at), L"プラグイン・スクリプトのインストール");
        dropFiles({text, plugin}, at);
        EXPECT_TRUE(asked.empty()) << "a text file among them: no installation";
        EXPECT_EQ(restarts, 0);

        dropFiles({plugin, script, declined}, at);
        ASSERT_EQ(asked.size(), 3u);
        for (const auto& q : asked)
            EXPECT_TRUE(q.install);
        EXPECT_EQ(asked[0].key, L"fx.KVF2");
        EXPECT_EQ(asked[1].key, L"motion/shake.anm2");
        EXPECT_EQ(asked[2].key, L"wipe.tra2");
        EXPECT_EQ(restarts, 1);
        ASSERT_EQ(modules->installQueue.size(), 2u);
        EXPECT_EQ(modules->installQueue[0].destination, System::FileName::expanded(L"%Plugin%/fx.KVF2"));
        EXPECT_EQ(modules->installQueue[1].destination, System::FileName::expanded(L"%Script%/motion/shake.anm2"));
        // What is trusted after the restart is the content asked about, byte for byte.
        const std::string pluginBytes = ::Test::readFile(plugin), scriptBytes = ::Test::readFile(script);
        const auto& trusted = modules->trustList.at(L"fx.KVF2");
        EXPECT_NE(trusted.trust, 0);
        EXPECT_EQ(trusted.size, int64_t(pluginBytes.size()));
        EXPECT_EQ(trusted.sha256, Plugin::sha256Hex(pluginBytes.data(), pluginBytes.size()));
        EXPECT_EQ(modules->trustList.at(L"motion/shake.anm2").sha256,
                  Plugin::sha256Hex(scriptBytes.data(), scriptBytes.size()));
        EXPECT_EQ(modules->trustList.count(L"wipe.tra2"), 0u);

        // Nothing is copied at this run's end, and the trust list is as it was.
        modules->installQueue.clear();
        modules->installPending = false;
        modules->trustList.erase(L"fx.KVF2");
        modules->trustList.erase(L"motion/shake.anm2");
    });
    dialog = savedDialog;
    restart = savedRestart;
    std::filesystem::remove_all(scriptFolder);
    if (hadTrustFile)
        ::Test::writeFile(trustFile, savedTrustFile);
    else
        std::filesystem::remove(trustFile);
    EXPECT_FALSE(std::filesystem::exists(::Test::appDataDir() / "Plugin" / "fx.KVF2"));
}

// A file no reader takes, dragged over the preview or the timeline, shows why at the cursor and its
// drop says so in a box, placing nothing; dragging it or a media file the readers take logs no error
// (the installer's question of the files' kind is no error).
TEST(PreviewDrop, AFileNoReaderTakesSaysWhyAndDraggingMediaLogsNoError) {
    ::Test::TempDir dir("korvel-preview-refused");
    const std::string movie = (dir / "clip.mp4").string();
    ::Test::writeFile(movie, "no reader takes this");
    const std::string tone = PreviewTest::writeSineWave(dir, "tone.wav", 0.5);
    runInProgram([&] {
        const auto& video = Component::PreviewEditComponent::current()->preview.video.fullRect;
        struct Target {
            const char* name;
            QPoint at;
        };
        const Target targets[] = {{"preview", QPoint(video.x + 10, video.y + 10)}, {"timeline", areaPoint(10, 1, 0)}};
        {
            ::Test::LogCapture log;
            for (const Target& target : targets) {
                SCOPED_TRACE(target.name);
                const DragOver refused = dragOver({movie}, target.at);
                EXPECT_EQ(refused.hint, Component::UnsupportedFileText);
                EXPECT_TRUE(refused.taken) << "a refused drag takes no drop to say why";
                const DragOver media = dragOver({tone}, target.at);
                EXPECT_EQ(media.hint, L"レイヤーに追加");
                EXPECT_TRUE(media.taken);
            }
            for (const auto& line : log.lines())
                EXPECT_NE(line.type, "ERROR") << line.tag << ": " << line.text;
        }
        for (const Target& target : targets) {
            SCOPED_TRACE(target.name);
            std::vector<std::wstring> boxes;
            Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
                boxes.push_back(request.text);
                return Platform::IDOK;
            });
            dropFiles({movie}, target.at);
            ::Test::pumpUntil([&] { return !boxes.empty(); }, 2000);
            Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
            EXPECT_EQ(boxes, std::vector<std::wstring>{Component::UnsupportedFileText});
            for (int layer = 0; layer < 4; ++layer)
                EXPECT_TRUE(objectsOn(layer).empty()) << layer;
        }
    });
}

} // namespace
