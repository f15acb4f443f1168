#pragma once
// Room for a list that is filled entry by entry while a text is read through once (the marks of an
// indexed file's scan): grown to what the rest of the text likely needs, so a list of megabytes moves a
// few times instead of once per doubling.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace System {

// Before appending to list, with done of size bytes of the text read: when the list is full, reserves
// for the entries the rate so far gives the whole text (a sixteenth more), at most one per two bytes
// left (an entry is at least a line of two bytes), and at least an eighth more than it holds, so the
// growth stays geometric. A short list doubles as usual (its rate would be a rough guess).
template <class T>
void growAlongFull(std::vector<T>& list, size_t done, size_t size) {
    const size_t count = list.size();
    constexpr size_t Early = 4096;
    if (count < Early || done == 0 || done >= size) {
        list.reserve(std::max<size_t>(16, count * 2));
        return;
    }
    const double rate = static_cast<double>(count) / static_cast<double>(done);
    const auto projected = static_cast<size_t>(rate * static_cast<double>(size) * 1.0625) + 16;
    const size_t most = count + (size - done) / 2 + 1;
    list.reserve(std::max(count + count / 8 + 16, std::min(projected, most)));
}

// (The check of every entry stays inline; the growth itself is the rare call.)
template <class T>
inline void growAlong(std::vector<T>& list, size_t done, size_t size) {
    if (list.size() == list.capacity()) [[unlikely]]
        growAlongFull(list, done, size);
}

} // namespace System
