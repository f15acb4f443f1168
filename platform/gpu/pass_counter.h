#pragma once
// The pixels (samples) that draws and dispatches wrote, summed over every context of the process
// while counting is on: the measure of a frame's passes (divided by the frame's pixels, full-frame
// passes). A draw counts the samples it wrote; a dispatch the pixels of each image it may write
// (whole, or one line of its longer side per invocation where that is less), not its invocations,
// since one invocation may walk a stretch of a line. A counted draw waits for its own
// result, so counting is for tests and counting runs of benchmarks, never for a timed one. Clears
// and copies without a shader are not counted, except a copy that takes a draw's place
// (countPassPixels).

#include <cstdint>

namespace Platform::Gpu {

void setPassCounting(bool on);
bool passCounting();
uint64_t passPixels();
// Pixels written without a shader where they stand in for a draw's (a picture copied into the frame
// instead of drawn there): counted as the draw's would be, while counting is on.
void countPassPixels(uint64_t pixels);

// The processor's pixel passes, counted apart while counting is on: the pixels a walk or a
// conversion over a picture's rows wrote (the blur's running sums, a picture's rows converted before
// their upload or after a frame's read-back, the writer's row conversion), counted where each runs.
// Beside the draws' figure, it tells on which side a frame's passes run.
void countProcessorPassPixels(uint64_t pixels);
uint64_t processorPassPixels();

} // namespace Platform::Gpu
