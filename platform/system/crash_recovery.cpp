#include "platform/system/crash_recovery.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <signal.h>

namespace Platform {

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

std::mutex callbackMutex;
std::function<void()>* callback = nullptr;
std::atomic<bool> running{false};

void onFatalSignal(int signal) {
    // Only the first failing thread recovers; a fault inside the recovery itself finds the default
    // action restored (SA_RESETHAND) and ends the process.
    if (!running.exchange(true)) {
        // No lock: the failing thread may be the one that was changing the callback.
        if (std::function<void()>* recovery = callback; recovery && *recovery) {
            try {
                (*recovery)();
            } catch (...) {
            }
        }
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
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

void registerCrashRecovery(std::function<void()> recovery) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    std::lock_guard lock(callbackMutex);
    auto* next = new std::function<void()>(std::move(recovery));
    // The old callback is kept (leaked) on purpose: a signal handler may be reading it right now.
    callback = next;
}

void unregisterCrashRecovery() {
    std::lock_guard lock(callbackMutex);
    callback = nullptr;
}

} // namespace Platform
