#include "ui/setting/item_control_factory.h"

namespace Component {

// No editors of this family yet: their items make no rows.
void registerNumberControls() {}

} // namespace Component
