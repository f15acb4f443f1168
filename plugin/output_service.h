#pragma once
// The one registry of writers and the machinery of file output. The writers are, in this order, the
// built-in AVI, PNG, JPEG and numbered-image writers and then every trusted output plug-in of
// "%Plugin%" (its File menu lists them by position). outputFile(i) asks writer i for a job (its save
// dialog), runs the job's save on "OutputFileWorker" and, meanwhile, shows the progress in the footer
// every 500 ms, holds the input lock (Escape or closing the window asks whether to cancel) and ends
// the export on the UI thread when the worker reports back (event command 10).
//
// A failed export (save returned false or threw) is reported as failed: "export file failed" is
// logged and the error shown, no tray notice and no sound; "export file complete" only after success.
// A completion sound that cannot be played is a log line; the export stays complete.
// A cancelled export logs "export file cancel".
//
// Lifetime: made at start-up after the input service (System::Singleton); the program gives it the
// render engine once that exists (setRenderer). Threads: UI thread, except where a member says.

#include "core/sync.h"
#include "core/worker_thread.h"
#include "plugin/output_file.h"
#include "plugin/output_plugin.h"
#include "plugin/sdk/output_plugin.h"
#include "platform/audio/sound_file_player.h"
#include "platform/window/window_messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace Plugin {

class OutputService {
public:
    using PluginPtr = std::shared_ptr<OutputPlugin>;

    // Registers the built-in writers and the trusted output plug-ins.
    OutputService();
    ~OutputService();
    OutputService(const OutputService&) = delete;
    OutputService& operator=(const OutputService&) = delete;

    // The live service, or null.
    static OutputService* current();

    // Registers a writer made by the caller (a failure shows the registration error box).
    void registerPlugin(PluginPtr plugin);
    // An output plug-in file.
    void registerPlugin(const std::wstring& path, int fd = -1);
    // A table a generic plug-in hands over while it registers.
    void registerPlugin(const OUTPUT_PLUGIN_TABLE* table);

    // Starts an export with writer index; returns at once. Throws "not found output plugin." for an
    // index outside the list; nothing happens while an export runs or when the user cancels.
    void outputFile(int index);
    // The end of the running export (event command 10); nothing when none runs.
    void outputFileEnd();
    bool isOutputting() const { return currentJob != nullptr; }
    // Asks whether to cancel and sets the running job's abort on OK.
    void confirmCancel();
    // The progress text in the footer.
    void showProgress();
    // The input lock of the window framework, and the five menu-bar submenus greyed while it holds.
    static void setInputEnabled(bool enabled, std::function<bool(Platform::WindowHandle, uint32_t, Platform::WPARAM, Platform::LPARAM)> filter);
    // While the lock holds: Escape and closing the window ask to cancel, a right click offers it.
    bool filterMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam, Platform::LPARAM lparam);

    // The text showProgress shows for elapsed milliseconds, frames done and total.
    static std::wstring progressText(uint64_t elapsedMs, int32_t done, int32_t total);

    // Any thread.
    std::shared_ptr<OutputRenderer> renderer() const;
    void setRenderer(std::shared_ptr<OutputRenderer> renderer);

    int32_t registeredCount = 0;
    std::vector<PluginPtr> plugins;

    Worker::WorkerThread outputWorker{"OutputFileWorker"};
    std::shared_ptr<OutputFile> currentJob;
    Sync::Timer progressTimer;
    VideoOutputCache videoCache;
    AudioOutputCache audioCache;

    // Plays the edit setting "OutputCompleteSoundFile" after a successful export (tests watch it).
    Platform::SoundFilePlayer completeSound;

private:
    void registerMade(const std::function<PluginPtr()>& make, const std::type_info& type);
    void finishJob(OutputFile& job, bool saved);

    mutable std::mutex rendererMutex_;
    std::shared_ptr<OutputRenderer> renderer_;
    bool timerRegistered_ = false;
    bool confirming_ = false;
};

} // namespace Plugin
