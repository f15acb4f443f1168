/*
 * Defines the two end-of-run flags declared in the header, both starting false.
 */
#include "core/application_flags.h"

namespace Core {

std::atomic<bool> abnormalEnd{false};
std::atomic<bool> restartRequested{false};

} // namespace Core
