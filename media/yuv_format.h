#pragma once
// The YUV colour tables read from system.conf ([YUV2RGB] and [RGB2YUV], keys "0".."99", rows of
// "name,minHeight,m0,...,m8") and the constant blocks the conversion passes use.
//
// Threads: built once by the Direct3D service's constructor, then only read.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Media::YUVformat {

// 80 bytes: transform (four rows of four floats) and offset, as the conversion shaders read them.
struct ConstantBlock {
    float transform[4][4];
    float offset[4];
};
static_assert(sizeof(ConstantBlock) == 80);

struct ColorValues {
    explicit ColorValues(const std::string& text);
    std::wstring name;
    int32_t minHeight = 0;
    double m[9] = {};
};

struct Entry {
    std::wstring name;
    ConstantBlock limited;
    ConstantBlock full;
    ConstantBlock yc48;
    int32_t minHeight = 0;
};

struct Table {
    std::vector<Entry> entries;
    std::unordered_map<std::wstring, int32_t> names;
};

// The program-wide tables.
Table& yuv2rgb();
Table& rgb2yuv();

// Fills both tables from the sections' keys; throws "no yuv color setting" when either is empty.
void InitializeColorTable(const std::map<std::string, std::string>& yuv2rgbSection,
                          const std::map<std::string, std::string>& rgb2yuvSection);
// 1-based index of name in the RGB2YUV table; 0 for an empty or unknown name.
int32_t getColorTableIndex(const std::wstring& name);
// The automatic 0-based entry for a picture height.
int32_t chooseByHeight(const Table& table, int32_t height);
// The entry for a 1-based setting (0 = by height), limited to the last entry.
const Entry& chooseEntry(const Table& table, int32_t oneBasedIndex, int32_t height);

} // namespace Media::YUVformat
