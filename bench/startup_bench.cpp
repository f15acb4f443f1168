// Start-up of the editor, from launch to its log line "start-up completed.", against a bare Qt main
// window with a menu bar (bare_window) from launch to its "ready" line, side by side in one run: the
// two are started in turns, each after a warm-up start, and the medians are compared. Both run on the
// offscreen platform with a fresh settings folder. "-v" prints the editor's log of its last start.
// A path given as argument is a second editor (another build of the program) timed in the same
// rounds, between the two others, so a change is measured before and after under the same load.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = -1; // -1: the line never came
    double mainCpuSeconds = 0; // processor time of the main thread when the line came
    double faults = 0;         // minor page faults of the process when the line came
    std::string output;
};

// The main thread's processor time (scheduler statistics, in nanoseconds) and the process's minor
// faults when the line came: less moved by the load of the machine than the wall time. Fresh pages
// cost tens of microseconds each on some virtual machines, so the faults tell much of the story.
void readUsage(pid_t pid, Run& run) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    if (sched >> ns)
        run.mainCpuSeconds = ns / 1e9;
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return;
    // After the command: state, ppid, pgrp, session, tty, tpgid, flags, minflt.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 0; i < 8 && fields >> field; ++i)
        if (i == 7)
            run.faults = std::atof(field.c_str());
}

std::vector<std::string> environmentWith(const fs::path& appData) {
    const char* replaced[] = {"QT_QPA_PLATFORM=", "KORVEL2_APPDATA=", "LIBGL_ALWAYS_SOFTWARE=", "EGL_PLATFORM=",
                              "SDL_AUDIODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="};
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        bool keep = true;
        for (const char* prefix : replaced)
            keep = keep && std::strncmp(*e, prefix, std::strlen(prefix)) != 0;
        if (keep)
            out.emplace_back(*e);
    }
    out.emplace_back("QT_QPA_PLATFORM=offscreen");
    out.emplace_back("KORVEL2_APPDATA=" + appData.string());
    out.emplace_back("LIBGL_ALWAYS_SOFTWARE=1");
    out.emplace_back("EGL_PLATFORM=surfaceless");
    out.emplace_back("SDL_AUDIODRIVER=dummy");
    return out;
}

void endChild(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto end = Clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        ::usleep(10000);
    }
}

// Starts program and times it until a line of its standard error holds marker.
Run timeStart(const std::string& program, const std::string& marker, const std::vector<std::string>& environment) {
    Run run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> envp;
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
        return run;
    }
    const auto deadline = start + std::chrono::seconds(120);
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(n));
        if (run.output.find(marker) != std::string::npos) {
            run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            readUsage(pid, run);
            break;
        }
    }
    endChild(pid);
    ::close(pipeFds[0]);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::string other;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else
            other = argv[i];
    }
    const int rounds = std::max(1, std::atoi(std::getenv("STARTUP_BENCH_ROUNDS") ? std::getenv("STARTUP_BENCH_ROUNDS") : "7"));
    const fs::path appData = fs::temp_directory_path() / ("korvel-startup-bench-" + std::to_string(::getpid()));
    fs::create_directories(appData);
    {
        std::ofstream ini(appData / "korvel2.ini", std::ios::binary);
        ini << "[Logger]\nDebuggerLogLevel=" << (verbose ? 1 : 2) << "\nFileLogLevel=0\n";
    }
    const auto environment = environmentWith(appData);
    const std::string editor = KORVEL_EDITOR_PATH;
    const std::string bare = KORVEL_BARE_WINDOW_PATH;

    // Warm-up: the first start of each fills the caches of the file system and makes the data folders.
    timeStart(bare, "ready", environment);
    timeStart(editor, "start-up completed.", environment);
    if (!other.empty())
        timeStart(other, "start-up completed.", environment);
    std::vector<double> bareTimes, editorTimes, otherTimes;
    std::vector<double> bareCpu, editorCpu, otherCpu, bareFaults, editorFaults, otherFaults;
    Run last;
    for (int i = 0; i < rounds; ++i) {
        Run b = timeStart(bare, "ready", environment);
        Run o = other.empty() ? Run{0, 0, 0, {}} : timeStart(other, "start-up completed.", environment);
        Run e = timeStart(editor, "start-up completed.", environment);
        if (b.seconds < 0 || e.seconds < 0 || o.seconds < 0) {
            std::fprintf(stderr, "a start did not reach its line:\n%s\n%s\n%s\n", b.output.c_str(), o.output.c_str(),
                         e.output.c_str());
            fs::remove_all(appData);
            return 1;
        }
        bareTimes.push_back(b.seconds);
        editorTimes.push_back(e.seconds);
        otherTimes.push_back(o.seconds);
        bareCpu.push_back(b.mainCpuSeconds);
        editorCpu.push_back(e.mainCpuSeconds);
        otherCpu.push_back(o.mainCpuSeconds);
        bareFaults.push_back(b.faults);
        editorFaults.push_back(e.faults);
        otherFaults.push_back(o.faults);
        last = std::move(e);
    }
    std::error_code ec;
    fs::remove_all(appData, ec);
    if (verbose)
        std::printf("%s\n", last.output.c_str());
    const double b = median(bareTimes), e = median(editorTimes);
    std::printf("rounds %d\n", rounds);
    std::printf("bare Qt window with menu bar   %8.1f ms (median)\n", b * 1000);
    std::printf("editor to start-up completed.  %8.1f ms (median)\n", e * 1000);
    std::printf("ratio editor / bare window      %8.2fx (goal at most 1.5x)\n", e / b);
    const double bc = median(bareCpu), edc = median(editorCpu);
    std::printf("main thread processor time      bare %.1f ms, editor %.1f ms, ratio %.2fx\n", bc * 1000, edc * 1000,
                edc / bc);
    std::printf("minor page faults               bare %.0f, editor %.0f\n", median(bareFaults), median(editorFaults));
    if (!other.empty()) {
        const double o = median(otherTimes), oc = median(otherCpu);
        std::printf("other editor (%s)  %8.1f ms (median), %.2fx the bare window\n", other.c_str(), o * 1000, o / b);
        std::printf("other editor main thread processor time %.1f ms, %.2fx the bare window; faults %.0f\n",
                    oc * 1000, oc / bc, median(otherFaults));
    }
    return 0;
}
