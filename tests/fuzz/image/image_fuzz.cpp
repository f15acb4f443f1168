// Runs the three structural image checks over the input. Each must answer for any bytes: a crash, a
// sanitizer report or a read outside the input is a fault.

#include "platform/imaging/image_integrity.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Platform::checkJpeg(data, size);
    Platform::checkGif(data, size);
    Platform::checkBmp(data, size);
    return 0;
}
