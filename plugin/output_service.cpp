/*
 * Implements the writer registry and the life of one export. outputFile asks a writer for a job,
 * queues its save on the worker, locks input and starts a 500 ms progress timer; the worker stores
 * the result in the job and posts the end command; outputFileEnd, on the UI thread, waits for the
 * worker and the renderer, empties the caches, stops the timer, gives input back and then reports
 * through finishJob. currentJob is the shared state: while set it blocks a second export, the
 * progress and cancel handlers read it, and the end clears it.
 */
#include "plugin/output_service.h"

#include "core/event_service.h"
#include "core/exception.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "platform/window/menu.h"
#include "platform/window/message_loop.h"
#include "platform/window/message_box.h"
#include "plugin/avi_file_save.h"
#include "plugin/external_output_plugin.h"
#include "plugin/image_file_save.h"
#include "plugin/plugin_registration.h"
#include "window/dialog/message_box.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <chrono>
#include <cerrno>
#include <cmath>

namespace Plugin {

namespace {

// Set by the constructor and cleared only by the destructor of the same instance, so an older
// service never clears a newer one.
OutputService* currentService = nullptr;

constexpr Registration::Texts registrationTexts{"output", L"output", "Plugin::OutputService::registerPlugin"};

// Start tick and elapsed time both come from the steady clock, so changing the wall clock does not
// affect the progress estimate.
uint64_t nowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Runs on scope exit, also when the step before it threw.
template <class F>
struct ScopeExit {
    F f;
    ~ScopeExit() { f(); }
};
// Lets ScopeExit{lambda} deduce F without naming the lambda's type.
template <class F>
ScopeExit(F) -> ScopeExit<F>;

} // namespace

OutputService::OutputService() {
    currentService = this;
    videoCache.setBudget(0);
    audioCache.setBudget(0);
    // The registration order fixes the index outputFile takes and each writer's default order;
    // inserting one here shifts all that follow.
    registerMade([] { return std::make_shared<AviFileSave>(); }, typeid(AviFileSave));
    registerMade([] { return std::make_shared<PngFileSave>(); }, typeid(PngFileSave));
    registerMade([] { return std::make_shared<JpgFileSave>(); }, typeid(JpgFileSave));
    registerMade([] { return std::make_shared<SequentialFileSave>(); }, typeid(SequentialFileSave));
    // Output plug-ins load only when the user trusted exactly their content.
    Registration::registerTrustedModules(L"%Plugin%/*.kvo2",
                                         [this](const std::wstring& path, int fd) { registerPlugin(path, fd); });

    // The worker's posted end command reaches outputFileEnd only through this hook; the destructor
    // removes it again.
    if (auto* events = Event::EventService::current())
        events->commandHooks.outputFileEnd = [this] { outputFileEnd(); };
}

OutputService::~OutputService() {
    if (auto* events = Event::EventService::current())
        events->commandHooks.outputFileEnd = nullptr;
    // Abort is set and both caches cancelled before the worker stops, so a save polling abort or
    // waiting on a frame can end.
    if (currentJob)
        currentJob->abort = true;
    audioCache.cancelAll();
    videoCache.cancelAll();
    outputWorker.stop();
    if (timerRegistered_) {
        if (auto* windows = Window::WindowService::current())
            windows->unregisterWaitHandle(progressTimer.waitable());
    }
    // A job still set means its end never ran, so the input lock is released here instead.
    if (currentJob)
        setInputEnabled(true, nullptr);
    currentJob.reset();
    plugins.clear();
    if (currentService == this)
        currentService = nullptr;
}

OutputService* OutputService::current() { return currentService; }

std::shared_ptr<OutputRenderer> OutputService::renderer() const {
    std::lock_guard lock(rendererMutex_);
    return renderer_;
}

void OutputService::setRenderer(std::shared_ptr<OutputRenderer> renderer) {
    std::lock_guard lock(rendererMutex_);
    renderer_ = std::move(renderer);
}

void OutputService::registerMade(const std::function<PluginPtr()>& make, const std::type_info& type) {
    Registration::registerMade(registrationTexts, make, type, [this](PluginPtr plugin) { registerPlugin(plugin); });
}

void OutputService::registerPlugin(PluginPtr plugin) {
    Registration::append(registrationTexts, plugins, registeredCount, plugin,
                         [](OutputPlugin& added, int32_t order) { added.bindOrder(order); });
}

void OutputService::registerPlugin(const std::wstring& path, int fd) {
    registerMade([&] { return std::make_shared<ExternalOutputPlugin>(path, fd); }, typeid(ExternalOutputPlugin));
}

void OutputService::registerPlugin(const OUTPUT_PLUGIN_TABLE* table) {
    registerMade([&] { return std::make_shared<ExternalOutputPlugin>(table); }, typeid(ExternalOutputPlugin));
}

void OutputService::outputFile(int index) {
    // The index is checked first, so a bad index throws even while an export runs.
    if (index < 0 || index >= int(plugins.size()))
        throw System::makeException("Plugin::OutputService::outputFile", "not found output plugin.");
    // One export at a time; a second request is ignored without a message.
    if (currentJob)
        return;
    std::shared_ptr<OutputFile> job = plugins[size_t(index)]->createOutputFile();
    if (!job)
        return;
    System::Log::info("Plugin::OutputService::outputFile", L"export file start : %ls", job->path.c_str());

    // The task holds its own reference to the job, which stays alive after currentJob is reset. A
    // thrown exception becomes the failure text, and a plain false gets a default text, so
    // finishJob always has something to show.
    outputWorker.addTask(0, [job] {
        bool saved = false;
        try {
            saved = job->save();
            if (!saved && job->failure.empty())
                job->failure = "the file could not be written.";
        } catch (const std::exception& e) {
            job->failure = e.what();
        }
        // The end reads the result after waiting for this worker.
        job->saved = saved;
        // The posted command is what makes the end run on the UI thread.
        if (!Event::postEventCommand(Event::OutputFileEnd, 0))
            System::Log::warn("Plugin::OutputService::outputFile", "no main window to end the export.");
    });

    currentJob = job;
    // Elapsed time counts from just after the save was queued.
    job->startTick = nowMs();
    setInputEnabled(false, [this](Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                  Platform::LPARAM lparam) { return filterMessage(window, message, wparam, lparam); });
    // The first progress line appears at once instead of after the first 500 ms tick.
    showProgress();
    progressTimer.setInterval(500);
    if (auto* windows = Window::WindowService::current()) {
        windows->registerWaitHandle(progressTimer.waitable(), [this] {
            progressTimer.wait(0);
            showProgress();
        });
        timerRegistered_ = true;
    }
}

void OutputService::outputFileEnd() {
    if (!currentJob)
        return;
    // The local reference keeps the job alive for finishJob after release has reset currentJob.
    std::shared_ptr<OutputFile> job = currentJob;
    {
        // The UI must come back whatever fails below.
        ScopeExit release{[this] {
            if (auto* windows = Window::WindowService::current())
                windows->setStatusText(L"", nullptr, 0);
            setInputEnabled(true, nullptr);
            currentJob.reset();
        }};
        // Waiting for the worker makes saved and failure final; waiting for the renderer means no
        // loader still renders when the caches are cleared.
        outputWorker.waitTask();
        if (auto r = renderer())
            r->waitIdle();
        videoCache.clear();
        audioCache.clear();
        if (timerRegistered_) {
            timerRegistered_ = false;
            if (auto* windows = Window::WindowService::current())
                windows->unregisterWaitHandle(progressTimer.waitable());
        }
        progressTimer.clear();
    }
    // finishJob runs after the inner block has ended, so input and the status bar are already back
    // when a message box or notice appears.
    finishJob(*job, job->saved);
}

void OutputService::finishJob(OutputFile& job, bool saved) {
    const char* place = "Plugin::OutputService::outputFileEnd";
    // Failure is checked before abort, so an aborted save that returned false is reported as
    // failed, not cancelled.
    if (!saved) {
        System::Log::info(place, "export file failed");
        Dialog::showExceptionTextA(job.failure.c_str());
        return;
    }
    if (job.abort) {
        System::Log::info(place, "export file cancel");
        return;
    }
    if (job.notifyEnd) {
        try {
            if (auto* windows = Window::WindowService::current())
                windows->showTrayNotification();
            else
                System::Log::info(place, L"%ls", Translate::messageText(L"ファイル出力が完了しました").c_str());
            std::wstring sound;
            if (auto* edit = System::Singleton<Edit::EditService>::instance())
                sound = edit->outputCompleteSoundFile;
            if (!sound.empty() && !completeSound.play(System::toUtf8(sound))) {
                // errno is kept across the log call so the exception describes the error from
                // play; it is caught below and logged, and the export still counts as complete.
                const int code = errno;
                System::Log::warn(place, "%s", completeSound.error().c_str());
                errno = code;
                throw System::makeLastErrorException("PlaySound", place);
            }
        } catch (const std::exception& e) {
            System::Log::warn(place, "%s", e.what());
        }
    }
    System::Log::info(place, "export file complete");
}

std::wstring OutputService::progressText(uint64_t elapsed, int32_t done, int32_t total) {
    const float ratio = total != 0 ? float(done) / float(total) : 0.0f;
    // The estimate appears only after 15 s and 15 frames. Elapsed 20000 ms, 100 of 400 done:
    // remaining 300 × 20000 / 100000 = 60 s and 5 fps, giving "25.00% (100/400) | RemainingTime
    // 00:01:00 (5.00fps)".
    if (elapsed >= 15000 && done >= 15) {
        const double remaining = double(total - done) * double(elapsed) / (double(done) * 1000.0);
        const float fps = float(double(done) * 1000.0 / double(elapsed));
        const double a = std::fabs(remaining);
        const int64_t seconds = int64_t(a);
        // Hours are not wrapped, so a long estimate can exceed 24.
        const std::wstring time = System::formatString(L"%ls%02d:%02d:%02d", remaining < 0 ? L"-" : L"",
                                                       int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
        return System::formatString(L"%3.2f%% (%d/%d) | RemainingTime %ls (%1.2ffps)", double(ratio * 100), done, total,
                                    time.c_str(), double(fps));
    }
    return System::formatString(L"%3.2f%% (%d/%d)", double(ratio * 100), done, total);
}

void OutputService::showProgress() {
    if (!currentJob)
        return;
    // Both counts are read separately without a lock, so they may come from different moments.
    const int32_t done = currentJob->progressFrame;
    const int32_t total = currentJob->progressTotal;
    const std::wstring text = progressText(nowMs() - currentJob->startTick, done, total);
    // Ratio is 0 while the total is 0, as for a single image.
    const float ratio = total != 0 ? float(done) / float(total) : 0.0f;
    if (auto* windows = Window::WindowService::current())
        windows->setStatusText(L"ファイル出力中", text.c_str(), ratio);
}

void OutputService::setInputEnabled(
    bool enabled, std::function<bool(Platform::WindowHandle, uint32_t, Platform::WPARAM, Platform::LPARAM)> filter) {
    using Window::WindowService;
    // Nothing changes when the state already matches; the filter is replaced only on a real
    // change.
    if (uint8_t(enabled ? 1 : 0) == WindowService::inputEnabled)
        return;
    WindowService::inputEnabled = enabled ? 1 : 0;
    WindowService::inputFilter = std::move(filter);
    auto* windows = WindowService::current();
    if (!windows || !windows->mainWindow)
        return;
    if (Platform::MenuHandle bar = Platform::windowMenu(windows->mainWindow)) {
        // At most the first five top-level items are toggled, fewer when the bar has fewer.
        const int count = std::min(Platform::menuItemCount(bar), 5);
        for (int i = 0; i < count; ++i)
            Platform::enableMenuItemByPosition(bar, i, enabled);
        // Redrawn so that the greyed state shows at once.
        Platform::drawMenuBar(windows->mainWindow);
    }
}

bool OutputService::filterMessage(Platform::WindowHandle, uint32_t message, Platform::WPARAM wparam, Platform::LPARAM) {
    switch (message) {
    case Platform::WM_CLOSE: confirmCancel(); break;
    case Platform::WM_KEYDOWN:
        if (int(wparam) == Platform::VK_ESCAPE)
            confirmCancel();
        break;
    case Platform::WM_RBUTTONUP: {
        Window::PopupMenu menu;
        menu.insertItem(L"ファイル出力を中断", [this] { confirmCancel(); });
        menu.show();
        break;
    }
    default: break;
    }
    return false;
}

void OutputService::confirmCancel() {
    // confirming_ stops a second dialog while the first is open, since the modal box keeps
    // handling messages such as another Escape; once abort is set there is no more prompt.
    if (!currentJob || currentJob->abort || confirming_)
        return;
    // The copy keeps the job alive if the export ends while the box is open; abort then lands on
    // that finished job, not on a later one.
    std::shared_ptr<OutputFile> job = currentJob;
    confirming_ = true;
    // confirming_ is cleared even when the message box throws.
    ScopeExit done{[this] { confirming_ = false; }};
    const int answer = Dialog::showMessageBox(Translate::messageText(L"ファイル出力を中断しますか？"), Dialog::Caption,
                                              Platform::MB_ICONWARNING | Platform::MB_OKCANCEL);
    if (answer == Platform::IDOK)
        job->abort = true;
}

} // namespace Plugin
