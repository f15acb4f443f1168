#include "core/entry.h"

namespace Core {

int applicationMain(int, char**) { return 0; }

} // namespace Core
