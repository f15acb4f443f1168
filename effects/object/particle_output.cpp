/*
 * Turns one picture (or the object's own vertex list) into a swarm of particles and draws them all
 * in one drawObject call. buildParticles walks back from the newest emission to the oldest still
 * alive, and works out each particle's age, size, fade, travel and turn from the effect's items.
 * It evaluates those items at the frame the particle was emitted, so a particle keeps the values
 * it was born with. ParticleRandom seeds each particle from the object and the particle's index,
 * so the same particle gets the same random values on every frame. outputVideo puts the list on
 * the context and shifts the view back by the emitter position, which each particle's matrix
 * already holds.
 */
#include "effects/object/particle_output.h"

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effects/object/basic_output.h"
#include "effects/object/move_anchor.h"
#include "media/resource_buffer.h"
#include "media/vertex_list.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>

namespace Effect {

// ---- the random step ----

namespace {

constexpr uint64_t Mix1 = 0x137bd137bd137bd1ull;
constexpr uint64_t Mix2 = 0x37bd137bd137bd13ull;
constexpr uint64_t Mix3 = 0x7bd137bd137bd137ull;
constexpr uint64_t Mix4 = 0xbd137bd137bd137bull;

} // namespace

// The state depends only on seed and index, so the same particle gets the same random values on
// every frame.
ParticleRandom::ParticleRandom(int32_t seed, int32_t index) {
    const auto s = static_cast<uint64_t>(static_cast<int64_t>(seed));
    const auto n = static_cast<uint64_t>(static_cast<int64_t>(index));
    uint64_t u = n * 97553u + s * 135829u;
    u = ((u << 17) ^ u ^ Mix1) + s;
    u = ((u >> 19) ^ u ^ Mix2) + n;
    u = ((u << 41) ^ u ^ Mix3) + s;
    u = ((u >> 47) ^ u ^ Mix4) + n;
    u_ = u;
}

// The result runs from 0 up to about 1. Callers draw values in a fixed order (spread, then emitter
// time, then the four 3D values), so moving or adding a draw changes every later value of that
// particle.
float ParticleRandom::next() {
    uint64_t u = u_;
    u = u * 97555u - (u / 135829u) * 135829u;
    u = (u << 17) ^ u ^ Mix1;
    u = (u >> 19) ^ u ^ Mix2;
    u = (u << 41) ^ u ^ Mix3;
    u = (u >> 47) ^ u ^ Mix4;
    u_ = u;
    return static_cast<float>(u % 4294967297ull) * 2.3283064e-10f;
}

// ---- the output ----

namespace {

constexpr float DegreeToRadian = 0.017453292f;

Float3 normalized(const Float3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector stays zero rather than dividing by zero; callers test for that with isZero.
    return length > 0 ? Float3{v.x / length, v.y / length, v.z / length} : Float3{};
}

bool isZero(const Float3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// The rotation about a unit axis, rows for row vectors (about z it is the usual Rz).
Matrix rotationAbout(const Float3& n, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Matrix r = Matrix::identity();
    r.m[0] = {c + n.x * n.x * t, n.x * n.y * t + n.z * s, n.x * n.z * t - n.y * s, 0};
    r.m[1] = {n.x * n.y * t - n.z * s, c + n.y * n.y * t, n.y * n.z * t + n.x * s, 0};
    r.m[2] = {n.x * n.z * t + n.y * s, n.y * n.z * t - n.x * s, c + n.z * n.z * t, 0};
    return r;
}

} // namespace

ParticleOutput::ParticleOutput()
    : MoveEffect(Name, KindOutput, MediaVideo), blendMode(items, L"合成モード", 0, blendModeList()) {
    // The three coordinates form one point item, which the anchor methods at the end use.
    x.group = y.group = z.group = &xyz;
    position = &xyz;
}

std::shared_ptr<EffectBase> ParticleOutput::create() { return makeEffect<ParticleOutput>(); }

// Gives nullptr when there is no registry or when the lookup throws.
EffectDefine* ParticleOutput::getPairedInputEffect() {
    auto* registry = EffectService::instance();
    if (!registry)
        return nullptr;
    try {
        return &registry->findEffect(BuiltinName::FigureLoad);
    } catch (const std::exception&) {
        return nullptr;
    }
}

OutputView& ParticleOutput::getOutputView(OutputView& view, Render::RenderingObject& context) {
    // Intermediate draws leave the emitter offset out of the view position.
    if (!context.intermediateDraw) {
        view.position.x += static_cast<float>(x.getValue(context));
        view.position.y += static_cast<float>(y.getValue(context));
        view.position.z += static_cast<float>(z.getValue(context));
    }
    applyBlendChoice(view, blendMode.selected);
    // Any transparency keeps alpha just below 1, so the view never counts as opacity 1, even where
    // the current value would still allow it.
    if (transparency.getValue(context) > 0)
        view.alpha *= 0.999999f;
    return view;
}

std::shared_ptr<Media::VertexList> ParticleOutput::buildParticles(Render::RenderingObject& context,
                                                                  Media::VertexList& source) {
    // Returns null when there is nothing to evaluate or when the rate is not positive (NaN
    // included), and an empty list before the first emission.
    if (!context.scene || !context.object)
        return nullptr;
    const double perSecond = rate.getValue(context);
    if (!(perSecond > 0))
        return nullptr;
    const double fps = static_cast<double>(context.scene->rate) / static_cast<double>(context.scene->scale);
    const int32_t start = context.object->start;
    const int32_t end = context.object->end;
    // The number of particles emitted so far. For example, at 30 fps and 10 per second, 46 frames
    // after start gives 15.33: the newest is particle 15, emitted 0.033 s ago.
    const double emitted = (context.time - start) / fps * perSecond;
    if (!(emitted >= 0))
        return source.create();
    const auto newest = static_cast<int64_t>(std::floor(emitted));
    const double sinceNewest = (emitted - static_cast<double>(newest)) / perSecond;
    // The last frame on which emissions still count, moved earlier by endAdjust seconds.
    const double stop = end + 1 - endAdjust.getValue(context) * fps;
    const int32_t seed = static_cast<int32_t>((static_cast<uint32_t>(context.layer) * 65536u) ^ static_cast<uint32_t>(start));

    auto list = source.create();
    // The no-op deleter leaves ownership of source with the caller.
    std::shared_ptr<Media::VertexList> sourceList(&source, [](Media::VertexList*) {});
    // k runs from the newest particle down to particle 0, and i is its age in emission steps. The
    // loop stops after MaxParticles, so the oldest particles are the ones dropped.
    for (int64_t k = newest, i = 0; k >= 0 && i < MaxParticles; --k, ++i) {
        // The particle's birth frame. In the example above, particle 15 was born at start + 45 and
        // is 0.033 s old.
        const double f = start + static_cast<double>(k) * fps / perSecond;
        const double age = static_cast<double>(i) / perSecond + sinceNewest;
        if (!(f <= stop))
            continue;
        const double life = lifeTime.getValueAtTime(context, f);
        // A life of 0 or less means particles never expire.
        if (life > 0 && age > life)
            continue;
        ParticleRandom random(seed, static_cast<int32_t>(k));
        const double size = zoomItem.getValueAtTime(context, f) + zoomSpeed.getValueAtTime(context, f) * age;
        if (size <= 0)
            continue;
        const double fade = transparency.getValueAtTime(context, f) + transparencySpeed.getValueAtTime(context, f) * age;
        if (fade >= 100)
            continue;
        const float alpha = std::clamp(static_cast<float>(1 - fade / 100), 0.0f, 1.0f);
        const double distance = speed.getValueAtTime(context, f) * age + acceleration.getValueAtTime(context, f) * 0.5 * age * age;
        const double fall = gravity.getValueAtTime(context, f) * 0.5 * age * age;
        const float r = random.next();
        // The spread is centred on the emit direction: r = 0.5 keeps the direction as it is.
        const float theta = static_cast<float>(emitDirection.getValueAtTime(context, f) +
                                               spreadAngle.getValueAtTime(context, f) * (r - 0.5)) *
                            DegreeToRadian;
        const double turnsPerSecond = angleSpeed.getValueAtTime(context, f);
        const float rho = static_cast<float>(angle.getValueAtTime(context, f) + turnsPerSecond * 360 * age);
        const float omega = static_cast<float>(turnsPerSecond * 360);
        double emitterFrame = f;
        if (randomEmitter.value)
            emitterFrame = static_cast<float>(start) + static_cast<float>(end - start) * random.next();
        const Float3 p{static_cast<float>(x.getValueAtTime(context, emitterFrame)),
                       static_cast<float>(y.getValueAtTime(context, emitterFrame)),
                       static_cast<float>(z.getValueAtTime(context, emitterFrame))};
        Float3 motion, side;
        if (directionFromMotion.value || angleFromMotion.value) {
            const Float3 next{static_cast<float>(x.getValueAtTime(context, emitterFrame + 1)),
                              static_cast<float>(y.getValueAtTime(context, emitterFrame + 1)),
                              static_cast<float>(z.getValueAtTime(context, emitterFrame + 1))};
            // This points from the emitter's next-frame position back to its current one. Motion
            // that is purely vertical, or no motion at all, gives a zero side.
            motion = normalized({p.x - next.x, p.y - next.y, p.z - next.z});
            side = normalized({-motion.z, 0, motion.x});  // motion x (0, 1, 0)
        }

        const float scale = static_cast<float>(size / 100);
        Matrix m = Matrix::scaling(scale, scale, scale);
        if (!randomRotation3d.value) {
            m = m * Matrix::rotationZ(rho * DegreeToRadian);
        } else {
            const float r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next();
            const float zAxis = 2 * r3 - 1;
            const float h = std::sqrt(std::max(0.0f, 1 - zAxis * zAxis));
            // With z spread evenly over -1..1 and phi over a full turn, the axis spreads evenly
            // over the sphere.
            const float phi = (2 * r4 - 1) * 3.14159265358979f;
            const Float3 axis = normalized({h * std::cos(phi), h * std::sin(phi), zAxis});
            const float turn = (r2 * omega * static_cast<float>(age) + r1 * 360) * DegreeToRadian;
            m = m * rotationAbout(axis, turn);
        }
        if (angleFromMotion.value && !isZero(side))
            m = m * rotationAbout(side, -std::acos(std::clamp(motion.y, -1.0f, 1.0f)));
        const float d = static_cast<float>(distance), g = static_cast<float>(fall);
        if (directionFromMotion.value) {
            m = m * Matrix::translation(d * motion.x, d * motion.y, d * motion.z);
            if (!isZero(side))
                m = m * rotationAbout(side, side.z < 0 ? -theta : theta);
            // The matrix already places the particle at the emitter point, with gravity added to
            // y.
            m = m * Matrix::translation(p.x, p.y + g, p.z);
        } else {
            // Travel at angle theta from +y: theta 0 moves by +d in y, and 90° moves by -d in x.
            m = m * Matrix::translation(p.x - std::sin(theta) * d, p.y + g + std::cos(theta) * d, p.z);
        }
        // Row-major copy of the matrix, appended with the particle's alpha as one instance of the
        // source list.
        float rows[16];
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                rows[row * 4 + column] = m.m[row][column];
        list->append(sourceList, rows, alpha);
    }
    return list;
}

void ParticleOutput::outputVideo(Render::RenderingObject& context, Media::RenderBuffer& target, const Image& image) {
    context.fixedSize = true;
    std::shared_ptr<Media::VertexList> source = context.vertexList;
    if (!source) {
        if (!image)
            return;
        // Without a vertex list of its own, the object uses a quad of the image's size, centred on
        // the origin with UVs 0 to 1.
        auto quad = std::make_shared<Media::VertexListQuadPosUv>();
        const float hw = static_cast<float>(image->width) / 2, hh = static_cast<float>(image->height) / 2;
        quad->vertices = {{-hw, -hh, 0, 0, 0, 1, 0}, {hw, -hh, 0, 1, 0, 1, 0}, {hw, hh, 0, 1, 1, 1, 0}, {-hw, hh, 0, 0, 1, 1, 0}};
        source = quad;
    }
    auto particles = buildParticles(context, *source);
    // With no list built, context.vertexList stays as it was.
    if (!particles)
        return;
    context.vertexList = particles;
    // An empty list is still stored on the context, but nothing is drawn.
    if (particles->isEmpty())
        return;
    const Float3 emitter{static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
                         static_cast<float>(z.getValue(context))};
    // The particle matrices already contain the emitter position, and the view would add it again.
    // It is removed for the draw and restored afterwards, even when the draw throws.
    const Float3 saved = context.outputView.position;
    context.ox() -= emitter.x;
    context.oy() -= emitter.y;
    context.oz() -= emitter.z;
    try {
        drawObject(context, target, image.get());
    } catch (...) {
        context.outputView.position = saved;
        throw;
    }
    context.outputView.position = saved;
}

void ParticleOutput::drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int, int) {
    // Screen-aligned and intermediate draws show no anchor.
    if (context.screenAligned || context.intermediateDraw)
        return;
    // Particles draw themselves: a point anchor stands for them.
    MoveAnchor::drawAnchors(*this, context, entry, xyz, [](Render::RenderingObject& c) { return c.outputView; }, 0, 0);
}

std::array<float, 4> ParticleOutput::getAnchorPosition(Render::RenderingObject& context, double time) {
    return PointAnchor::getAnchorPosition(context, xyz, [](Render::RenderingObject& c) { return c.outputView; }, time);
}

} // namespace Effect
