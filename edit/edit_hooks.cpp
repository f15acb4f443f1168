/*
 * Holds the single EditHooks table, built on its first use.
 */
#include "edit/edit_hooks.h"

namespace Edit {

EditHooks& editHooks() {
    static EditHooks hooks;
    return hooks;
}

} // namespace Edit
