#pragma once
// The opens of a folder and of its entries as the kernel reports them (inotify), from the watch's
// start on. An open is queued when it happens, so what a finished step opened is there to take.

#include <string>
#include <vector>

namespace Test {

class OpenWatch {
public:
    // Fails the running test when the watch cannot be made.
    explicit OpenWatch(const std::string& folder);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The opens since the last call, in order: "" for the folder itself, else the entry's name.
    std::vector<std::string> take();

private:
    int fd_ = -1;
};

} // namespace Test
