/*
 * Parses the colour rows of two configuration sections into two process-wide tables and picks
 * entries from them. Each row is split into eleven comma fields and parsed without locale, then
 * turned into three 80-byte constant blocks: limited, full and yc48. YUV-to-RGB rows fold the
 * range expansion into the matrix columns and swap the first two columns to match the texel order.
 * RGB-to-YUV rows scale and offset each output row instead. InitializeColorTable has to run before
 * getColorTableIndex or chooseEntry, since both read the tables it fills.
 */
#include "media/yuv_format.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Media::YUVformat {
namespace {

// A string of only whitespace gives an empty result; end is only used when begin was found.
std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// Locale-independent numbers; a field that is no number fails like an ini value.
double toDouble(const std::string& field, const std::string& row) {
    const std::string text = trim(field);
    double value = 0;
    // from_chars accepts no leading whitespace, so the field is trimmed first. The end check
    // rejects trailing text such as "1.5x", and an out-of-range value fails through error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw System::makeExceptionFormat("Media::YUVformat::ColorValues::ColorValues",
                                          "ini file parameter invalid format(float).", L"%ls", System::toWide(row).c_str());
    return value;
}

int32_t toInt(const std::string& field, const std::string& row) {
    const std::string text = trim(field);
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw System::makeExceptionFormat("Media::YUVformat::ColorValues::ColorValues",
                                          "ini file parameter invalid format(int).", L"%ls", System::toWide(row).c_str());
    return value;
}

// Each row is multiplied by its own row's scale. b{} zeroes the fourth row, the fourth column and
// offset[3], leaving transform[3][3] = 1 as the only nonzero entry there.
ConstantBlock block(const float rows[3][3], const float scale[3], const float offset[3]) {
    ConstantBlock b{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            b.transform[r][c] = rows[r][c] * scale[r];
    b.transform[3][3] = 1;
    for (int i = 0; i < 3; ++i)
        b.offset[i] = offset[i];
    return b;
}

Entry yuvToRgb(const ColorValues& v) {
    Entry e;
    e.name = v.name;
    e.minHeight = v.minHeight;
    // Coefficients are narrowed from the parsed doubles to the floats the blocks hold.
    const auto m = [&](int i) { return static_cast<float>(v.m[i]); };
    // 8-bit blocks take the texel (U, Y, V): columns swapped.
    const float luma = 255.0f / 219.0f, chroma = 255.0f / 224.0f;
    const float limitedRows[3][3] = {{m(1) * chroma, m(0) * luma, m(2) * chroma},
                                     {m(4) * chroma, m(3) * luma, m(5) * chroma},
                                     {m(7) * chroma, m(6) * luma, m(8) * chroma}};
    const float fullRows[3][3] = {{m(1), m(0), m(2)}, {m(4), m(3), m(5)}, {m(7), m(6), m(8)}};
    const float plainRows[3][3] = {{m(0), m(1), m(2)}, {m(3), m(4), m(5)}, {m(6), m(7), m(8)}};
    const float one[3] = {1, 1, 1};
    // yc48 keeps the plain column order and scales every row by 32767/4096 ≈ 8.0, with no offset.
    const float yc48Scale[3] = {32767.0f / 4096.0f, 32767.0f / 4096.0f, 32767.0f / 4096.0f};
    // Offsets follow the texel order (U, Y, V): chroma is centred by -128/255 and limited luma
    // drops its floor of 16/255.
    const float limitedOffset[3] = {-128.0f / 255.0f, -16.0f / 255.0f, -128.0f / 255.0f};
    const float fullOffset[3] = {-128.0f / 255.0f, 0, -128.0f / 255.0f};
    const float zero[3] = {0, 0, 0};
    e.limited = block(limitedRows, one, limitedOffset);
    e.full = block(fullRows, one, fullOffset);
    e.yc48 = block(plainRows, yc48Scale, zero);
    return e;
}

Entry rgbToYuv(const ColorValues& v) {
    Entry e;
    e.name = v.name;
    e.minHeight = v.minHeight;
    const auto m = [&](int i) { return static_cast<float>(v.m[i]); };
    const float rows[3][3] = {{m(0), m(1), m(2)}, {m(3), m(4), m(5)}, {m(6), m(7), m(8)}};
    // Scales are per output row: Y by 219/255 and both chroma rows by 224/255. Offsets then add
    // 16/255 to Y and 128/255 to chroma.
    const float limitedScale[3] = {219.0f / 255.0f, 224.0f / 255.0f, 224.0f / 255.0f};
    const float one[3] = {1, 1, 1};
    const float yc48Scale[3] = {4096.0f / 32767.0f, 4096.0f / 32767.0f, 4096.0f / 32767.0f};
    const float limitedOffset[3] = {16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f};
    const float fullOffset[3] = {0, 128.0f / 255.0f, 128.0f / 255.0f};
    const float zero[3] = {0, 0, 0};
    e.limited = block(rows, limitedScale, limitedOffset);
    e.full = block(rows, one, fullOffset);
    e.yc48 = block(rows, yc48Scale, zero);
    return e;
}

// Keys are read as "0", "1", … up to "99" and stop at the first missing one, so keys after a gap
// are ignored. A malformed row throws out of the loop and leaves the table partly filled.
void fill(Table& table, const std::map<std::string, std::string>& section, bool decode, const char* label) {
    table.entries.clear();
    table.names.clear();
    for (int i = 0; i < 100; ++i) {
        auto it = section.find(std::to_string(i));
        if (it == section.end())
            break;
        ColorValues values(it->second);
        table.entries.push_back(decode ? yuvToRgb(values) : rgbToYuv(values));
        // emplace keeps the first index when a name appears twice.
        table.names.emplace(values.name, i);
        System::Log::info("Media::YUVformat::InitializeColorTable", L"[%ls] %d: %ls",
                          System::toWide(label).c_str(), i, values.name.c_str());
    }
}

} // namespace

// Splits on every comma, so empty fields count. For example, "a,,b" gives three fields, and a
// trailing comma adds an empty last field that then fails to parse.
ColorValues::ColorValues(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Exactly 11 fields are needed: name, minHeight and nine coefficients. The name is converted
    // as it stands, without trimming.
    if (fields.size() != 11)
        throw System::makeExceptionFormat("Media::YUVformat::ColorValues::ColorValues", "yuv color setting invalid",
                                          L"%ls", System::toWide(text).c_str());
    name = System::toWide(fields[0]);
    minHeight = toInt(fields[1], text);
    for (int i = 0; i < 9; ++i)
        m[i] = toDouble(fields[2 + i], text);
}

// Function-local static: built on first call, and the same table is returned every time.
Table& yuv2rgb() {
    static Table table;
    return table;
}

Table& rgb2yuv() {
    static Table table;
    return table;
}

void InitializeColorTable(const std::map<std::string, std::string>& yuv2rgbSection,
                          const std::map<std::string, std::string>& rgb2yuvSection) {
    // If the first fill throws, the RGB2YUV table is left untouched.
    fill(yuv2rgb(), yuv2rgbSection, true, "YUV2RGB");
    fill(rgb2yuv(), rgb2yuvSection, false, "RGB2YUV");
    if (yuv2rgb().entries.empty() || rgb2yuv().entries.empty())
        throw System::makeException("Media::YUVformat::InitializeColorTable", "no yuv color setting");
}

int32_t getColorTableIndex(const std::wstring& name) {
    if (name.empty())
        return 0;
    auto it = rgb2yuv().names.find(name);
    // The stored index is 0-based; adding 1 keeps 0 free for "empty or unknown".
    return it == rgb2yuv().names.end() ? 0 : it->second + 1;
}

// Entry 0 is the default even when its minHeight exceeds height. A later entry wins when height
// reaches its minHeight and that minHeight is not below the current best's; ties go to the later
// entry. Example: minHeights {0, 720, 1080} with height 720 gives 1.
int32_t chooseByHeight(const Table& table, int32_t height) {
    const int32_t count = static_cast<int32_t>(table.entries.size());
    if (count < 2)
        return 0;
    int32_t best = 0;
    for (int32_t i = 1; i < count; ++i)
        if (height >= table.entries[i].minHeight && table.entries[i].minHeight >= table.entries[best].minHeight)
            best = i;
    return best;
}

// A setting of 0 or below means choose by height. A larger setting is clamped to the last entry:
// setting 5 with 3 entries gives index 4, then 2.
const Entry& chooseEntry(const Table& table, int32_t oneBasedIndex, int32_t height) {
    int32_t index = oneBasedIndex - 1;
    if (index < 0)
        index = chooseByHeight(table, height);
    index = std::min<int32_t>(index, static_cast<int32_t>(table.entries.size()) - 1);
    return table.entries[static_cast<size_t>(std::max(index, 0))];
}

} // namespace Media::YUVformat
