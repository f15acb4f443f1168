/*
 * Hands out the one WindowHooks, built on its first use.
 */
#include "window/window_hooks.h"

namespace Window {

WindowHooks& windowHooks() {
    static WindowHooks hooks;
    return hooks;
}

} // namespace Window
