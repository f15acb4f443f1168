/*
 * One process-wide set of hooks, created on first use and shared by every caller.
 */
#include "core/error_box.h"

namespace System {

ErrorBoxHooks& errorBoxHooks() {
    static ErrorBoxHooks hooks;
    return hooks;
}

} // namespace System
