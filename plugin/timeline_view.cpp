/*
 * Holds the one process-wide set of timeline view hooks.
 */
#include "plugin/timeline_view.h"

namespace Plugin {

TimelineViewHooks& timelineViewHooks() {
    static TimelineViewHooks hooks;
    return hooks;
}

} // namespace Plugin
