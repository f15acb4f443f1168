#pragma once
// Gives the anchor handling of the effect framework (Effect::anchorRenderAccess) what it asks of a
// render context: the layer lock, the effect's entry in its object, the focus test and the saving of
// the context's time and placement around drawAnchors. The render service installs it while it lives.
//
// Threads: installed and removed on the UI thread while no render runs; the callables run on the
// video object worker.

namespace Render {

void installAnchorRenderAccess();
void removeAnchorRenderAccess();

} // namespace Render
