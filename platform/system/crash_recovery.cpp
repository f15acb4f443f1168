#include "platform/system/crash_recovery.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <signal.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// How long the failing thread waits for the recovery before the signal goes on.
constexpr int RecoveryWaitMilliseconds = 10000;

std::mutex callbackMutex;
// Read by the recovery thread after a signal while another thread may be replacing it.
std::atomic<std::function<void()>*> callback{nullptr};
std::atomic<bool> running{false};
std::atomic<bool> finished{false};
// Posted by the signal handler (sem_post is safe there); the recovery thread waits on it.
sem_t request;
// The process whose recovery thread is waiting (a forked child has none until it registers).
std::atomic<pid_t> recoveryProcess{0};

thread_local const char* foreignCallNote = nullptr;
// The fault as the handler saw it, for the report.
std::atomic<int> faultSignal{0};
std::atomic<void*> faultAddress{nullptr};
std::atomic<const char*> faultNote{nullptr};
std::mutex reportMutex;
std::atomic<FatalFaultReport*> report{nullptr};

void recoveryThread() {
    while (sem_wait(&request) != 0) {
    }
    if (FatalFaultReport* reporter = report.load(); reporter && *reporter) {
        try {
            (*reporter)(faultSignal.load(), faultAddress.load(), faultNote.load());
        } catch (...) {
        }
    }
    if (std::function<void()>* recovery = callback.load(); recovery && *recovery) {
        try {
            (*recovery)();
        } catch (...) {
        }
    }
    finished = true;
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    void* address = info ? info->si_addr : nullptr;
#if defined(__x86_64__)
    if (context)
        address = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context)
        address = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
#endif
    if (faultSignal.load() == 0) {
        faultAddress = address;
        faultNote = foreignCallNote;
        faultSignal = signal;
    }
    // Only the first failing thread asks for the recovery; a fault inside the recovery itself finds
    // `running` set and ends the process. The recovery runs on its own thread, not here: the failing
    // thread may hold locks (the allocator's, a mutex the save needs) that would never be released.
    if (!running.exchange(true) && recoveryProcess.load() == getpid() && callback.load()) {
        sem_post(&request);
        const timespec tick{0, 10 * 1000 * 1000};
        for (int waited = 0; !finished.load() && waited < RecoveryWaitMilliseconds; waited += 10)
            nanosleep(&tick, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

void installHandlers() {
    // The failing thread's own stack may be what failed.
    static char stack[256 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof(stack);
    sigaltstack(&alternate, nullptr);
    for (int signal : FatalSignals) {
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
        sigaction(signal, &action, nullptr);
    }
}

// Under callbackMutex. Threads do not survive fork: a child starts its own.
void startRecoveryThread() {
    if (recoveryProcess.load() == getpid())
        return;
    sem_init(&request, 0, 0);
    finished = false;
    std::thread(recoveryThread).detach();
    recoveryProcess = getpid();
}

} // namespace

void registerCrashRecovery(std::function<void()> recovery) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    std::lock_guard lock(callbackMutex);
    startRecoveryThread();
    // Every callback stays alive to the end of the process: the recovery thread may be reading a
    // replaced one right now. One is added per registration (once per start).
    static auto* kept = new std::vector<std::unique_ptr<std::function<void()>>>();
    kept->push_back(std::make_unique<std::function<void()>>(std::move(recovery)));
    callback = kept->back().get();
}

void unregisterCrashRecovery() {
    std::lock_guard lock(callbackMutex);
    callback = nullptr;
}

const char* setForeignCallNote(const char* note) {
    const char* previous = foreignCallNote;
    foreignCallNote = note;
    return previous;
}

void setFatalFaultReport(FatalFaultReport reporter) {
    std::lock_guard lock(reportMutex);
    // Kept to the end of the process, like the callbacks: the recovery thread may be reading one.
    static auto* kept = new std::vector<std::unique_ptr<FatalFaultReport>>();
    kept->push_back(std::make_unique<FatalFaultReport>(std::move(reporter)));
    report = kept->back().get();
}

} // namespace Platform
