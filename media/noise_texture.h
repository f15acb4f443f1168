#pragma once
// The two fixed noise tables (256 × 256 single floats) every noise effect shares: a shuffled table
// of the 65536 step centres, and smooth noise spanning -0.5..0.5. Always the same seed, so every run
// renders the same noise.
//
// Threads: the generators run on the thread that first asks (the object render worker); the slots
// are filled once and kept by the render resource service.

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

class ResourceBuffer;

namespace Noise {
// One step of the generator.
uint64_t step(uint64_t x);
// The tables as values, value i at column i % 256, row i / 256.
std::vector<float> randomTable();
std::vector<float> noiseTable();
} // namespace Noise

void createRandomBuffer(std::shared_ptr<ResourceBuffer>& slot);
void createNoiseBuffer(std::shared_ptr<ResourceBuffer>& slot);

} // namespace Media
