#pragma once
// The render-time reads of the mask and media items (Effect::mediaItemRenderAccess): pictures from
// the VRAM and image caches, scene frames under their cache names, named buffers of the render's
// resource cache, figures of the figure list. The render service installs them while it lives.
//
// Threads: installed and removed on the UI thread while no render runs; the reads run on the render
// workers under the shared edit lock (preloads in pre-input steps, pictures in object tasks).

namespace Render {

void installMediaItemRenderAccess();
void removeMediaItemRenderAccess();

} // namespace Render
