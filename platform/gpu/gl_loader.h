#pragma once
// The GL and EGL entry points come from libepoxy, which the program opens when the GPU device is
// made, not the dynamic loader at exec: the window's start does not map it (nor its thousands of
// relocated pointers). The program's calls (glXxx, eglXxx, as epoxy's headers name them) go through
// pointers of its own, filled from epoxy's at the load; the build declares epoxy's symbols hidden.

namespace Platform::Gpu {

// Opens libepoxy once and fills the entry points; throws when it cannot be opened. Cheap once done.
void loadGl();
// The same, false instead of the exception.
bool tryLoadGl();
// Whether the entry points are filled (the library opened by this process's loadGl).
bool glLoaded();

} // namespace Platform::Gpu
