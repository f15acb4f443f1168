#pragma once
// The kind of a render request; render results are announced with it. It lives here, below the
// render engine, because the event service's result events carry it.

namespace Render {

enum class RenderTaskType : int {
    Preview = 1,
    Playback = 2,
    FileOutput = 3,
};

} // namespace Render
