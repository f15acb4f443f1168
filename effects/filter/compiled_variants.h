#pragma once
// Passes the program writes for one set of constants (an aperture, a kernel) and compiles at their
// first request, a bounded number for the process's life: a value that changes from frame to frame
// (an animated range or angle) would otherwise compile a pass a frame; past the bound the caller
// keeps its general pass.
//
// Threads: any; a pass is compiled under the list's lock, so one value compiles once.

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Effect {

// A line of a written pass: pattern's "%d" fields filled from a to d.
inline std::string passLine(const char* pattern, int a, int b = 0, int c = 0, int d = 0) {
    char text[256];
    std::snprintf(text, sizeof(text), pattern, a, b, c, d);
    return text;
}

// A written window pass's main up to its window: the picture's and the target's sizes, p the first of
// the run x rows pixels of the thread, a thread wholly past the target gone.
inline std::string windowPassStart(int run, int rows) {
    return "void main(uint3 id : SV_DispatchThreadID)\n{\n"
           "    uint width, height, targetWidth, targetHeight;\n"
           "    src.GetDimensions(width, height);\n"
           "    dst.GetDimensions(targetWidth, targetHeight);\n" +
           passLine("    int2 p = int2(id.xy) * int2(%d, %d);\n", run, rows) +
           "    if (p.x >= int(targetWidth) || p.y >= int(targetHeight))\n"
           "        return;\n";
}

// The window's columns from q0.x (written before): xs clamped into the picture, inX whether each
// lies on it.
inline std::string windowColumns(int columns) {
    return passLine("    int xs[%d];\n    bool inX[%d];\n", columns, columns) +
           passLine("    [loop] for (int c = 0; c < %d; ++c) {\n", columns) +
           "        xs[c] = clamp(q0.x + c, 0, int(width) - 1);\n"
           "        inX[c] = q0.x + c == xs[c];\n"
           "    }\n";
}

template <class Key, class Pass> class CompiledVariants {
public:
    static constexpr size_t Capacity = 8;

    // The room is made once, so a pass stays where it is while the list lives.
    CompiledVariants() { variants_.reserve(Capacity); }

    // key's pass, made by make(key) at its first request; null once Capacity others are held.
    template <class Make> const Pass* find(const Key& key, Make&& make) {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& variant : variants_)
            if (variant.first == key)
                return &variant.second;
        if (variants_.size() >= Capacity)
            return nullptr;
        variants_.emplace_back(key, make(key));
        return &variants_.back().second;
    }

    size_t size() const {
        std::lock_guard<std::mutex> hold(lock_);
        return variants_.size();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<Key, Pass>> variants_;
};

} // namespace Effect
