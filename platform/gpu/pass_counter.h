#pragma once
// The pixels (samples) that draws and dispatches wrote, summed over every context of the process
// while counting is on: the measure of a frame's passes (divided by the frame's pixels, full-frame
// passes). A counted draw waits for its own result, so counting is for tests and counting runs of
// benchmarks, never for a timed one. Clears and copies without a shader are not counted.

#include <cstdint>

namespace Platform::Gpu {

void setPassCounting(bool on);
bool passCounting();
uint64_t passPixels();

} // namespace Platform::Gpu
