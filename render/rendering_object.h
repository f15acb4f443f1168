#pragma once
// The per-object render context: the record every effect operation receives while a frame or an
// audio block renders. The section render fills one context per scene render and copies it for
// every object; the copy travels with the object's task to the object worker, where the passes
// below run the object's input, filters and output.
//
// The common head (scene .. chain) serves video and audio; the video fields follow, then the audio
// fields. The number items' part (layer, frame, time, piece index, section position and the span of
// the current object) is the Render::ValueContext base; `object` below hides the base's span of the
// same name, which setObject keeps in step (objectSpan() reaches it).
//
// Ownership: a context owns its shared pointers; copies share them. The scene, anchors, cache,
// parent, camera list, the targets and the last-object holder are borrowed from the section render
// that made the context and live as long as it.
// Threads: a context is used by one thread at a time: the request worker while the object is
// prepared, then the object worker that runs the copy. What it points to is read under the shared
// edit lock held by the frame render.

#include "effect/effect_base.h"
#include "effect/output_view.h"
#include "effect/section_position.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Anchor {
class AnchorList;
}
namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Media {
class AudioBuffer;
class VertexList;
struct Volume;
} // namespace Media

namespace Render {

class CameraList;
class RenderVideoWorker;
class PreInputBuffer;
class ResourceCache;

// The samples of one frame of audio: the first counted from the object's start, the rate, the first
// counted from scene frame 0, and how many.
struct AudioSampleRange {
    int64_t position = 0;
    int32_t rate = 0;
    int64_t sample = 0;
    int32_t count = 0;
};

// The first sample of frame at audioRate for a frame rate of rate / scale: llround(A x f x scale / rate)
// in double precision, in that order. Consecutive frames tile the timeline.
int64_t firstSampleOfFrame(int32_t audioRate, int64_t frame, int32_t rate, int32_t scale);

// The span of an object (start, end, its boundary offsets borrowed).
ObjectSpan spanOf(const Edit::Object& object);
// The section-time record of an object at (frame, time).
void getSectionPosition(SectionPosition& out, const Edit::Object& object, int32_t frame, double time);

// Whether an effect is the registered effect of that name (the name literal itself, or its text).
bool isEffectNamed(const Effect::EffectBase& effect, const wchar_t* name);

class RenderingObject : public ValueContext {
public:
    using Image = Effect::EffectBase::Image;
    using Audio = Effect::EffectBase::Audio;
    using Chain = std::vector<std::shared_ptr<Edit::Object>>;

    // Copies share the shared pointers and copy the borrowed ones; a move leaves the source's shared
    // pointers empty.
    // ---- the common head ----
    Edit::Scene* scene = nullptr;
    // layer, frame, time, index and sectionPosition: the ValueContext base.
    int32_t timeOverrun = 0;  // sub-renders: requested time minus the time rendered, rounded
    int32_t num = 1;          // number of pieces (script "num")
    int32_t frameOffset = 0;  // frames taken off the object's local frame for scripts (sub-object delay)
    std::shared_ptr<Edit::Object> object;   // the object whose effects run now
    std::shared_ptr<Chain> chain;           // the object, then the objects whose filters apply to it

    // ---- video ----
    // Placement of the output: the filters edit it in place, the output effect composes its own
    // items on top (getOutputView). outputView.target is the buffer drawn into.
    Effect::OutputView outputView;
    // Geometry an output keeps with the context; null: the shared centred quad. When set the output
    // runs also without an image.
    std::shared_ptr<Media::VertexList> vertexList;
    Anchor::AnchorList* anchors = nullptr;        // preview renders only
    ResourceCache* resourceCache = nullptr;       // named GPU buffers of this render
    std::shared_ptr<PreInputBuffer> preInputBuffer; // what a pre-input step rendered ahead
    RenderingObject* parent = nullptr;            // the context a nested filter pass runs for
    std::shared_ptr<Edit::Object> timeControl;    // the time control in force
    CameraList* cameraObjects = nullptr;          // objects waiting for the camera pass
    RenderVideoWorker* videoWorker = nullptr;     // the worker rendering this context (video)
    int32_t sectionFrame = 0;                     // the frame the section was asked for
    int32_t renderSequence = 0;                   // the frame of the outer render; a smaller value
                                                  // than before starts a new sequence (motion blur)
    // The picture of the object the video object worker output last; taken by "直前オブジェクト".
    // Borrowed from the video worker; null outside a video render. Object worker only.
    Image* lastObjectImage = nullptr;
    // A script's colour that replaces the colour items of the effects drawing the object.
    bool hasOverrideColor = false;
    std::array<float, 4> overrideColor{};

    // Flags.
    bool intermediateDraw = false; // drawn into a frame-sized intermediate picture (placed): the
                                   // outputs take their pixel-aligned path, no anchors
    bool fixedSize = false;        // the object places itself (script "fixed_size", 3-D, particles)
    bool drawnInPieces = false;    // drawn as several pieces
    bool ignorePosition = false;   // outputs leave their X/Y/Z items out of the view
    bool screenAligned = false;    // no position anchors are offered
    bool anchorsCollected = false; // the anchors of this object were collected already
    bool noCameraPassYet = true;   // until the section's first camera pass
    bool firstClipping = true;     // until the first clipping object was drawn into its mask
    bool expandedColor = false;    // the chain holds an enabled "拡張色設定"
    bool subFrameRender = false;   // a sub-frame render on behalf of motion blur
    bool pictureMayBeTaken = true; // a later object may take this object's final picture
                                   // ("直前オブジェクト", a script); the section render clears it
                                   // where none can

    // ---- audio ----
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    Media::AudioBuffer* audioTarget = nullptr;     // the section's buffer being mixed into
    std::shared_ptr<Media::Volume> layerVolume;    // empty for volume 100 and balance 0
    std::shared_ptr<Edit::Object> audioGroup;      // the innermost enclosing "グループ制御(音声)"
    int32_t requestedFrame = 0;                    // the frame asked for (frame may be remapped)
    AudioSampleRange audioRange;                   // of the section's frame

    // The relative placement under the names the scripts and filters use.
    float& ox() { return outputView.position.x; }
    float& oy() { return outputView.position.y; }
    float& oz() { return outputView.position.z; }
    float& rx() { return outputView.rotation.x; }
    float& ry() { return outputView.rotation.y; }
    float& rz() { return outputView.rotation.z; }
    float& sx() { return outputView.scale.x; }
    float& sy() { return outputView.scale.y; }
    float& sz() { return outputView.scale.z; }
    float& cx() { return outputView.centre.x; }
    float& cy() { return outputView.centre.y; }
    float& cz() { return outputView.centre.z; }
    float& alpha() { return outputView.alpha; }
    // The span of the current object, as the number items read it.
    ObjectSpan& objectSpan() { return ValueContext::object; }
    const ObjectSpan& objectSpan() const { return ValueContext::object; }

    // Copies the head (scene .. chain) of other; the audio context's copy uses it too.
    void copyCommon(const RenderingObject& other);
    // Makes o the current object with its section position at (frame, time); null clears it.
    void setObject(const std::shared_ptr<Edit::Object>& o);
    // The top effect of the current object, or null.
    Effect::EffectBase* topEffect() const;

    // ---- chain collection (request worker, before the object's task is queued) ----
    // chain = {object}, then the filter-effect objects of the following layers of mediaKind.
    void collectFilterObjects(int mediaKind);
    // Appends the enclosing group controls that carry filters (video / audio).
    void collectGroupControlObjects();
    void collectGroupAudioControlObjects();
    void checkExpandedColor();

    // ---- passes over the chain ----
    // Between effects: whether the frame this context is drawn for was given up (its video worker's
    // whole frame; never for audio). The passes then stop and give no picture.
    bool frameAbandoned() const;
    void preInputVideo();
    // Each enabled video filter after `after` (from the start when null) takes the image; the pass
    // ends when one returns none.
    Image filterVideo(Image image, const Effect::EffectBase* after = nullptr);
    Image filterVideoWithParent(Image image, const Effect::EffectBase* after, RenderingObject* parentContext);
    void collectFilterAnchors(int width, int height, const Effect::EffectBase* after = nullptr);
    void collectAnchors(int mediaKind, int width, int height);
    void controlVideo();
    // The chain's output effect draws the image (or the vertex list) into outputView.target. Nothing
    // without image and vertex list, for a partial filter, or without target or output effect.
    // Exceptions of the effect pass to the caller.
    void outputVideo(const Image& image);
    void collectImageAnchors(int width, int height);
    Effect::OutputView getOutputView();
    // The object task: input, filters, output, anchors; the final picture becomes *lastObjectImage.
    void runObjectPipeline();

    AudioSampleRange getAudioSampleRange() const;
    void preInputAudio();
    Audio filterAudio(Audio audio);
    void outputAudio(const Audio& audio);
    void runAudioPipeline();

private:
    class ObjectScope;
    // The output effect of the chain's first object (entry 1 of its effect list), or null.
    Effect::EffectBase* chainOutputEffect() const;
};

} // namespace Render
