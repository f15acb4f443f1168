#pragma once
// The numbered files of an image sequence ("画像ファイル" with "連番ファイル"): the chosen file's name
// is split into prefix, number and extension ("shot0005.png" gives "shot", "0005", ".png"), the
// folder is listed for the same prefix and extension, and each number found maps to the digits as
// written (zero padding kept). The chosen file's number is the first one; a number asked for below
// it shows the first file, above the last the last file, and in a gap the nearest lower file.
//
// A name is split by System::splitNumberedFileName (the expression "^(.+?)([0-9]+)(\.[^.]+)$" in one
// linear scan). A chosen name whose number does not fit 32 bits gives an empty index (the plain path is
// then used); a listed file whose number does not fit, or whose prefix or extension differs from
// the chosen name's (the folder listing ignores case), is left out.
//
// Threads: the index is built by the first render that needs it, under the sequence's mutex, and
// published whole as an immutable record; an edit that resets it (UI thread) only drops the
// sequence's reference, so a render holding the old record keeps reading a whole one.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Effect {

class ImageSequence {
public:
    struct Index {
        std::wstring path; // the chosen file the index was built for
        int32_t first = 0;
        int32_t last = 0;
        std::wstring prefix;
        std::wstring suffix;
        std::map<int32_t, std::wstring> numbers; // number -> its digits as written

        // The file of number (clamped to first .. last, a gap taking the nearest lower number);
        // the chosen path when the index is empty.
        std::wstring fileFor(int32_t number) const;
    };

    // Decimal digits as a 32-bit number; false when they do not fit.
    static bool parseNumber(std::wstring_view digits, int32_t& value);
    // Lists the folder of path; an empty index when path has no number or its number does not fit.
    static std::shared_ptr<const Index> build(const std::wstring& path);

    // The index of path, built when there is none or it belongs to another path.
    std::shared_ptr<const Index> get(const std::wstring& path);
    // Forgets the index; the next get builds it again (the folder may have changed).
    void reset();

private:
    std::mutex mutex_; // guards index_ and serialises builds
    std::shared_ptr<const Index> index_;
};

} // namespace Effect
