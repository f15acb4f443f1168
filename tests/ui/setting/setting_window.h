#pragma once
// What the object setting window's tests share, on top of the timeline's program fixture.

#include "tests/ui/timeline/timeline_fixture.h"

#include <cstddef>

namespace SettingTest {

// The steps of the current scene's undo history.
inline size_t undoSteps() {
    auto& undo = TimelineTest::undo();
    return undo.getHistory() ? undo.getHistory()->steps.size() : 0;
}

} // namespace SettingTest
