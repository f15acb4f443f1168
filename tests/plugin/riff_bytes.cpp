/*
 * Builds byte strings of RIFF structures for the media tests: AVI stream headers, bitmap headers,
 * wave formats, standard and super index chunks, and whole WAVE files. Each builder appends fields
 * in order with putU16 and putU32. The index builders and waveFile wrap their payloads with chunk
 * and riff, so callers can splice the pieces into larger files.
 */
#include "tests/plugin/riff_bytes.h"

#include "tests/mediafiles/media_fixtures.h"

namespace Test {

std::string streamHeader(const char* type, uint32_t length, uint32_t sampleSize, uint32_t scale, uint32_t rate) {
    // The type string is copied as given; callers pass a four-character code such as the stream
    // type.
    std::string h = type;
    putU32(h, 0);      // handler
    putU32(h, 0);      // flags
    putU32(h, 0);      // priority, language
    putU32(h, 0);      // initial frames
    putU32(h, scale);
    putU32(h, rate);
    putU32(h, 0);      // start
    putU32(h, length);
    putU32(h, 0);      // buffer size
    putU32(h, 0);      // quality
    putU32(h, sampleSize);
    h.append(8, '\0'); // frame rectangle
    return h;
}

// The header is 40 bytes: size, width, height, one plane and the bit count, then 24 zero bytes for
// compression, image size, resolution and palette counts.
std::string bitmapHeader(int32_t width, int32_t height, uint16_t bits) {
    std::string b;
    putU32(b, 40);
    putU32(b, uint32_t(width));
    putU32(b, uint32_t(height));
    putU16(b, 1);
    putU16(b, bits);
    b.append(24, '\0');
    return b;
}

std::string waveFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align, uint32_t avg,
                       const std::string& extra) {
    std::string fmt;
    putU16(fmt, tag);
    putU16(fmt, channels);
    putU32(fmt, rate);
    // In the byte layout, the average rate comes before the block alignment, unlike the parameter
    // order.
    putU32(fmt, avg);
    putU16(fmt, align);
    putU16(fmt, bits);
    // extra is appended as given; no size field is written for it here.
    return fmt + extra;
}

std::string standardIndex(uint64_t base, const std::vector<std::pair<uint32_t, uint32_t>>& entries,
                          const std::string& code) {
    std::string s;
    // The header holds two longs per entry, subtype 0 and type 1, then the entry count and chunk
    // code. The 64-bit base is split into low and high halves, followed by one reserved long.
    putU16(s, 2);
    s.push_back(0);
    s.push_back(1);
    putU32(s, uint32_t(entries.size()));
    s += code;
    putU32(s, uint32_t(base));
    putU32(s, uint32_t(base >> 32));
    putU32(s, 0);
    for (auto [offset, size] : entries) {
        putU32(s, offset);
        putU32(s, size);
    }
    // The chunk id takes the first two characters of the code, so "00db" yields "ix00".
    return chunk("ix" + code.substr(0, 2), s);
}

std::string superIndex(const std::vector<uint64_t>& positions, uint32_t claimed) {
    std::string s;
    putU16(s, 4);
    s.push_back(0);
    s.push_back(0);
    // The claimed count is written as given rather than derived from positions.size(), so a test
    // can state a count that disagrees with the entries.
    putU32(s, claimed);
    s += "00db";
    s.append(12, '\0');
    // Each entry is four longs: the position split into low and high halves, a zero size and a
    // duration of 1.
    for (uint64_t p : positions) {
        putU32(s, uint32_t(p));
        putU32(s, uint32_t(p >> 32));
        putU32(s, 0);
        putU32(s, 1);
    }
    return chunk("indx", s);
}

std::string waveFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align, uint32_t avg,
                     const std::string& data, bool formatAfterData, const std::string& extra, const std::string& more) {
    std::string f = chunk("fmt ", waveFormat(tag, channels, rate, bits, align, avg, extra)), d = chunk("data", data);
    // formatAfterData puts the data chunk before the format chunk. In either order, more sits
    // between the two chunks.
    return riff("WAVE", formatAfterData ? d + more + f : f + more + d);
}

} // namespace Test
