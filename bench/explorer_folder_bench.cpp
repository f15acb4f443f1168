// The explorer's folder list (Platform::FolderModel in a details QTreeView, offscreen Qt) on a folder
// of 100,000 files of which 50 change 1,000 times a second by another thread, written (the files
// change alone) and then touched (the folder's entries change too). Measured: the UI thread's
// longest stall (the lateness of a 10 ms timer) while the folder is first read and shown and while
// its files change, and what the changes cost (look-ups, reads of the folder). The anchor
// is one bare read of the same folder (every entry listed and looked at) in the same run: the UI
// thread's stalls are to stay a small fraction of it, whatever changes.
// Run with QT_QPA_PLATFORM=offscreen.

#include "platform/system/file_system.h"
#include "platform/window/folder_model.h"
#include "platform/window/message_loop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int Files = 100000, Changing = 50, ChangesPerSecond = 1000, ChangeSeconds = 5;

std::string fileName(int i) { return (i % 2 ? "clip" : "take") + std::to_string(i) + (i % 3 ? ".avi" : ".wav"); }

// Runs the UI thread's events until done() holds or seconds passed; the longest lateness of a 10 ms
// timer meanwhile, in milliseconds.
double longestStall(double seconds, const std::function<bool()>& done) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last - 10'000'000);
        last = now;
        if ((done && done()) || now > static_cast<qint64>(seconds * 1e9))
            loop.quit();
    });
    tick.start(10);
    loop.exec();
    return static_cast<double>(worst) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Platform::attachUiThread();
    const fs::path folder = fs::temp_directory_path() / "korvel-explorer-folder-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < Files; ++i) {
        const int fd = ::open((folder / fileName(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }

    // The anchor: one bare read of the folder.
    QElapsedTimer clock;
    clock.start();
    const size_t listed = Platform::listDirectory(folder.string()).size();
    const double bareRead = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    Platform::FolderModel model(256);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.setSortingEnabled(true);
    view.sortByColumn(Platform::FolderModel::SizeColumn, Qt::AscendingOrder);
    view.resize(600, 800);
    view.show();
    clock.restart();
    model.open(QString::fromStdString(folder.string()));
    const double firstStall = longestStall(60, [&] { return model.listed(); });
    const double firstShown = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    // 50 of the files changed all the time: the last made, which the watch takes (the last modified).
    // Written, they change alone; touched (their times set), the folder's entries change too.
    const auto changeFor = [&](bool touch, int& lookups, int& reads) {
        const int lookupsBefore = model.fileLookups(), readsBefore = model.folderReads();
        std::atomic<bool> changing{true};
        std::thread changer([&] {
            const std::string bytes(16, 'x');
            auto next = std::chrono::steady_clock::now();
            while (changing) {
                for (int i = Files - Changing; i < Files; ++i) {
                    const int fd = ::open((folder / fileName(i)).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                    if (fd < 0)
                        continue;
                    if (touch)
                        ::futimens(fd, nullptr);
                    else
                        (void)!::write(fd, bytes.data(), bytes.size());
                    ::close(fd);
                }
                next += std::chrono::microseconds(1000000 / ChangesPerSecond);
                std::this_thread::sleep_until(next);
            }
        });
        const double stall = longestStall(ChangeSeconds, nullptr);
        changing = false;
        changer.join();
        lookups = model.fileLookups() - lookupsBefore;
        reads = model.folderReads() - readsBefore;
        return stall;
    };
    int writtenLookups = 0, writtenReads = 0, touchedLookups = 0, touchedReads = 0;
    const double writtenStall = changeFor(false, writtenLookups, writtenReads);
    const double touchedStall = changeFor(true, touchedLookups, touchedReads);

    std::printf("folder of %zu files (%d rows shown), %d of them changed %d times a second for %d s\n", listed,
                model.rowCount(), Changing, ChangesPerSecond, ChangeSeconds);
    std::printf("bare read of the folder:                 %8.1f ms\n", bareRead);
    std::printf("first read shown (size order):           %8.1f ms\n", firstShown);
    std::printf("longest UI stall while it is read:       %8.1f ms\n", firstStall);
    std::printf("longest UI stall while files are written: %7.1f ms (%d look-ups, %d reads of the folder)\n",
                writtenStall, writtenLookups, writtenReads);
    std::printf("longest UI stall while files are touched: %7.1f ms (%d look-ups, %d reads of the folder)\n",
                touchedStall, touchedLookups, touchedReads);
    std::printf("stall while read / bare read:    %.3f\n", firstStall / bareRead);
    std::printf("stall while written / bare read: %.3f\n", writtenStall / bareRead);
    std::printf("stall while touched / bare read: %.3f\n", touchedStall / bareRead);
    fs::remove_all(folder);
    return 0;
}
