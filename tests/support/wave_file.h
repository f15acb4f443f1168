#pragma once
// The bytes of a plain 16-bit PCM WAV file.

#include <cstdint>
#include <string>
#include <vector>

namespace Test {

// samples: interleaved, channels per frame.
std::string pcm16Wave(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples);

} // namespace Test
