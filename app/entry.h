#pragma once
// The whole life of the process on the UI thread: creates every service once, in a fixed order, runs
// the message loop, stops the background work, releases the services in exactly the reverse order
// and, when asked, starts the program again with "-restart". A service may use in its constructor any
// service created before it, and in its destructor any service released after it. The end of a run
// is steered by the flags of core/application_flags.h.

namespace App {

// The entry function. Creates the QApplication unless one exists (tests make their own), makes the
// calling thread the UI thread and returns when the program has shut down. Returns 0. prepareHeap,
// when given, is called once the font listing's thread is started and before QApplication: the
// program's main sets the start's heap there (Platform::StartHeap), so that the heap's first large
// page is cleared while that thread lists the fonts.
int applicationMain(int argc, char** argv, void (*prepareHeap)() = nullptr);

} // namespace App
