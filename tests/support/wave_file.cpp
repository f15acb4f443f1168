/*
 * Builds a 16-bit PCM WAV file in memory, writing its fields one by one.
 */
#include "tests/support/wave_file.h"

#include <cstring>

namespace Test {

namespace {
template <typename T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}
} // namespace

std::string pcm16Wave(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    const uint32_t data = uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size counts everything after this field: 4 for WAVE, 24 for the fmt chunk with its
    // header and 8 for the data header, which makes 36, plus the data.
    put<uint32_t>(out, 36 + data);
    out += "WAVEfmt ";
    put<uint32_t>(out, 16);
    put<uint16_t>(out, 1);
    put<uint16_t>(out, channels);
    put<uint32_t>(out, rate);
    // With 2 bytes per sample, 44100 Hz stereo gives a byte rate of 176400 and a block alignment
    // of 4.
    put<uint32_t>(out, rate * channels * 2);
    put<uint16_t>(out, uint16_t(channels * 2));
    put<uint16_t>(out, 16);
    out += "data";
    put<uint32_t>(out, data);
    out.append(reinterpret_cast<const char*>(samples.data()), data);
    return out;
}

} // namespace Test
