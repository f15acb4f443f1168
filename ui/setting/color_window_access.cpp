/*
 * Hands out the one shared set of colour window hooks.
 */
#include "ui/setting/color_window_access.h"

namespace Component {

ColorWindowAccess& colorWindowAccess() {
    static ColorWindowAccess access;
    return access;
}

} // namespace Component
