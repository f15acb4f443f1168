#pragma once
// The time the ffmpeg command spends in its decoding loop, as its -benchmark line reports it
// ("rtime=0.669s"), so that the command's start-up and probing are left out of a comparison; and a
// command's printed output.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Bench {

// What the command printed on its standard output, without the trailing line ends.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Runs the command (which must pass -benchmark); negative when it failed or printed no such line.
// processor: when given, the loop's processor seconds (utime + stime of the same line; negative when
// not printed).
inline double ffmpegLoopSeconds(const std::string& command, double* processor = nullptr) {
    if (processor)
        *processor = -1.0;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1.0;
    double seconds = -1.0;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        if (const char* at = std::strstr(line, "rtime="))
            seconds = std::strtod(at + 6, nullptr);
        const char* user = std::strstr(line, "utime=");
        const char* system = std::strstr(line, "stime=");
        if (processor && user && system)
            *processor = std::strtod(user + 6, nullptr) + std::strtod(system + 6, nullptr);
    }
    return pclose(pipe) == 0 ? seconds : -1.0;
}

} // namespace Bench
