/*
 * Runs the program through applicationMain, preparing the start heap with 6 MiB (6 << 20 bytes).
 */
#include "app/entry.h"
#include "platform/system/start_heap.h"

int main(int argc, char** argv) {
    return App::applicationMain(argc, argv, [] { Platform::StartHeap::prepare(std::size_t{6} << 20); });
}
