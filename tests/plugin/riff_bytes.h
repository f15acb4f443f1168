#pragma once
// Pieces of AVI and WAV files assembled byte by byte, for readers fed damaged and hostile files.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Test {

// A 56-byte AVI stream header of a type ("vids", "auds"): scale, rate, length and sample size as given.
std::string streamHeader(const char* type, uint32_t length, uint32_t sampleSize = 0, uint32_t scale = 1,
                         uint32_t rate = 30);
// A BITMAPINFOHEADER of an uncompressed picture.
std::string bitmapHeader(int32_t width, int32_t height, uint16_t bits = 24);
// A WAVEFORMATEX record followed by extra bytes (cbSize is not added: put it in extra).
std::string waveFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align, uint32_t avg,
                       const std::string& extra = "");
// An "ix00"-style standard index chunk of (offset, size) entries from base, for the chunks of code.
std::string standardIndex(uint64_t base, const std::vector<std::pair<uint32_t, uint32_t>>& entries,
                          const std::string& code = "00db");
// An "indx" super index naming standard index chunks at positions; claimed entries in use.
std::string superIndex(const std::vector<uint64_t>& positions, uint32_t claimed);
// A RIFF WAVE file of a format record and data (the format after the data when asked), with the
// chunks of more in between.
std::string waveFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align, uint32_t avg,
                     const std::string& data, bool formatAfterData = false, const std::string& extra = "",
                     const std::string& more = "");

} // namespace Test
