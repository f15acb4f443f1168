// The particle output: its random step against a processor computation of the hash (bit-exact),
// the particles' vertices against the motion formulas for a table of settings, repeatable renders,
// the 10000 newest, and a frame drawn from them.

#include "effect/movement.h"
#include "effects/object/particle_output.h"
#include "media/vertex_list.h"
#include "tests/effects/effects_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace EffectsTest;
using Effect::ParticleOutput;

// The generator as the output's description states it, step by step.
struct ReferenceRandom {
    // The generator's 64-bit state after seeding; the test compares it with the output's state()
    // before any draw, so the seeding rounds must match as well as the draws.
    uint64_t u;
    ReferenceRandom(int32_t seed, int32_t index) {
        // Sign-extending through int64_t makes a negative seed or index, such as -7 or -3 in the
        // test, reach the same 64-bit value the output is compared against, instead of a
        // zero-filled 32-bit pattern.
        const uint64_t s = uint64_t(int64_t(seed)), n = uint64_t(int64_t(index));
        u = n * 97553ull + s * 135829ull;
        // Each of the four rounds shifts, xors with a constant, then adds the seed or the index
        // back in turn; all arithmetic is unsigned and wraps modulo 2^64, so every operator and
        // its order count for a bit-exact match.
        u = ((u << 17) ^ u ^ 0x137bd137bd137bd1ull) + s;
        u = ((u >> 19) ^ u ^ 0x37bd137bd137bd13ull) + n;
        u = ((u << 41) ^ u ^ 0x7bd137bd137bd137ull) + s;
        u = ((u >> 47) ^ u ^ 0xbd137bd137bd137bull) + n;
    }
    float next() {
        u = u * 97555ull - (u / 135829ull) * 135829ull;
        u = (u << 17) ^ u ^ 0x137bd137bd137bd1ull;
        u = (u >> 19) ^ u ^ 0x37bd137bd137bd13ull;
        u = (u << 41) ^ u ^ 0x7bd137bd137bd137ull;
        u = (u >> 47) ^ u ^ 0xbd137bd137bd137bull;
        // The remainder is at most 4294967296, and the scale keeps the draw within 0 and 1, which
        // the assertions below check for every draw.
        return float(u % 4294967297ull) * 2.3283064e-10f;
    }
};

// Covers a zero seed, the seed a layer-10 object gets, a negative seed, the largest int32 and a
// negative index; each pair checks the seeded state and six draws.
TEST(Particles, RandomStepMatchesTheHashBitForBit) {
    for (int32_t seed : {0, 65536 ^ 10, -7, 0x7fffffff})
        for (int32_t index : {0, 1, 17, 9999, -3}) {
            Effect::ParticleRandom random(seed, index);
            ReferenceRandom reference(seed, index);
            EXPECT_EQ(random.state(), reference.u);
            for (int i = 0; i < 6; ++i) {
                const float a = random.next(), b = reference.next();
                // A byte comparison demands identical bits, which is stricter than float ==; that
                // would accept 0 and -0 as equal.
                ASSERT_EQ(std::memcmp(&a, &b, 4), 0) << seed << "/" << index << " draw " << i;
                ASSERT_GE(a, 0);
                ASSERT_LE(a, 1);
            }
        }
}

// A 10 x 6 quad centred on the origin.
std::shared_ptr<Media::VertexListQuadPosUv> sourceQuad() {
    auto quad = std::make_shared<Media::VertexListQuadPosUv>();
    quad->vertices = {{-5, -3, 0, 0, 0, 1, 0}, {5, -3, 0, 1, 0, 1, 0}, {5, 3, 0, 1, 1, 1, 0}, {-5, 3, 0, 0, 1, 1, 0}};
    return quad;
}

// One row of the table; a row names only what it changes, and frame is the frame rendered and
// compared.
struct Settings {
    const char* name;
    double rate = 20, speed = 400, acceleration = 0, direction = 0, spread = 30, transparency = 0, fade = 0,
           zoom = 100, grow = 0, angle = 0, spin = 0, gravity = 0, life = 0, endAdjust = 0;
    int frame = 30;
};

// The particles of one frame on the processor, with a fixed emitter (X, Y, Z constant): every
// particle's quad corners.
std::vector<Media::XYZ_UV> referenceParticles(const Settings& s, int layer, int start, int end, double fps,
                                              const Effect::Float3& emitter) {
    std::vector<Media::XYZ_UV> out;
    const auto quad = sourceQuad();
    // Particles emitted so far. With the defaults (rate 20, frame 30, start 10, 30 fps): 20 / 30 ×
    // 20 = 13.33, so the newest index is 13.
    const double emitted = (s.frame - start) / fps * s.rate;
    const int64_t newest = int64_t(std::floor(emitted));
    // Age in seconds of the newest particle: the fractional emission left over, 0.333 / 20 =
    // 0.0167 s in the example above.
    const double c = (emitted - double(newest)) / s.rate;
    // Last frame from which a particle may come; endAdjust is in seconds. For 5.5 with end 200:
    // 201 - 165 = 36.
    const double stop = end + 1 - s.endAdjust * fps;
    // Layer and start are combined in 32 unsigned bits before the cast; layer 2 with start 10
    // gives 131082.
    const int32_t seed = int32_t((uint32_t(layer) * 65536u) ^ uint32_t(start));
    // Walks from the newest particle to the oldest, with i counting emission steps back, so the
    // 10000 cap drops the oldest particles first.
    for (int64_t k = newest, i = 0; k >= 0 && i < 10000; --k, ++i) {
        const double f = start + double(k) * fps / s.rate;
        const double a = double(i) / s.rate + c;
        // Written as !(f <= stop) so a NaN frame is skipped too; later particles are skipped, but
        // the walk continues to older ones that may still qualify.
        if (!(f <= stop))
            continue;
        // A life of 0 means no limit.
        if (s.life > 0 && a > s.life)
            continue;
        // Seeded by the particle's own index, so the same particle draws the same direction on
        // every frame it is in.
        ReferenceRandom random(seed, int32_t(k));
        const double size = s.zoom + s.grow * a;
        if (size <= 0)
            continue;
        const double t = s.transparency + s.fade * a;
        if (t >= 100)
            continue;
        const float alpha = std::clamp(float(1 - t / 100), 0.0f, 1.0f);
        // Distance along the emit direction: speed × age + ½ acceleration × age².
        const double d = s.speed * a + s.acceleration * 0.5 * a * a;
        // Gravity adds ½ gravity × age² to y only, independent of direction.
        const double g = s.gravity * 0.5 * a * a;
        // The spread is centred on the direction: the draw in [0, 1] maps to ±spread/2. The factor
        // converts degrees to radians.
        const double theta = (s.direction + s.spread * (double(random.next()) - 0.5)) * 0.017453292;
        const double rho = (s.angle + s.spin * 360 * a) * 0.017453292;
        for (const auto& v : quad->vertices) {
            // scale, turn about z, then move: x' = x cos - y sin (row vectors), y' = x sin + y cos.
            const double x = v.x * size / 100, y = v.y * size / 100;
            const double rx = x * std::cos(rho) - y * std::sin(rho), ry = x * std::sin(rho) + y * std::cos(rho);
            Media::XYZ_UV p = v;
            // Direction 0 moves along +y, and 90 along -x, as the sin/cos signs show.
            p.x = float(rx + emitter.x - std::sin(theta) * d);
            p.y = float(ry + emitter.y + g + std::cos(theta) * d);
            p.z = float(0 + emitter.z);
            p.alpha = v.alpha * alpha;
            out.push_back(p);
        }
    }
    return out;
}

class ParticleStage {
public:
    explicit ParticleStage(const Settings& s) : output(std::make_shared<ParticleOutput>()), stage(64, 48, output) {
        output->rate.setValue(s.rate, 0);
        output->speed.setValue(s.speed, 0);
        output->acceleration.setValue(s.acceleration, 0);
        output->emitDirection.setValue(s.direction, 0);
        output->spreadAngle.setValue(s.spread, 0);
        output->transparency.setValue(s.transparency, 0);
        output->transparencySpeed.setValue(s.fade, 0);
        output->zoomItem.setValue(s.zoom, 0);
        output->zoomSpeed.setValue(s.grow, 0);
        output->angle.setValue(s.angle, 0);
        output->angleSpeed.setValue(s.spin, 0);
        output->gravity.setValue(s.gravity, 0);
        output->lifeTime.setValue(s.life, 0);
        output->endAdjust.setValue(s.endAdjust, 0);
        // Emitter position 7, -4 matches the emitter the test passes to referenceParticles.
        output->x.setValue(7, 0);
        output->y.setValue(-4, 0);
        // Layer 2, start 10 and end 200 must match the layer, start and end arguments of
        // referenceParticles, or seeds and stop frames differ.
        stage.object->layer = 2;
        stage.object->start = 10;
        stage.object->end = 200;
    }
    std::vector<Media::XYZ_UV> build(int frame) {
        Render::RenderingObject context;
        context.scene = &stage.scene;
        context.layer = 2;
        context.frame = frame;
        context.time = frame;
        context.setObject(stage.object);
        auto quad = sourceQuad();
        auto list = output->buildParticles(context, *quad);
        // A null list means no particles; it is returned as empty so callers compare sizes only.
        if (!list)
            return {};
        return static_cast<Media::VertexListQuadPosUv&>(*list).vertices;
    }
    std::shared_ptr<ParticleOutput> output;
    Stage stage;
};

TEST(Particles, VerticesFollowTheMotionFormulas) {
    const Settings rows[] = {
        {"defaults"},
        {.name = "accelerating, spreading wide, falling", .acceleration = 300, .spread = 180, .gravity = 500},
        {.name = "growing, turning and fading", .fade = 40, .grow = 50, .spin = 0.5},
        {.name = "short life", .rate = 50, .life = 0.5, .frame = 120},
        {.name = "emission stops early", .endAdjust = 5.5, .frame = 180},
        {.name = "shrinking to nothing", .grow = -100, .frame = 90},
        {.name = "sideways", .direction = 90, .spread = 0},
    };
    for (const auto& row : rows) {
        ParticleStage stage(row);
        const auto actual = stage.build(row.frame);
        const auto expected = referenceParticles(row, 2, 10, 200, 30.0, {7, -4, 0});
        ASSERT_EQ(actual.size(), expected.size()) << row.name;
        // An empty pair would pass trivially, so every row must produce particles.
        ASSERT_FALSE(actual.empty()) << row.name;
        for (size_t i = 0; i < actual.size(); ++i) {
            // Tolerance grows with the magnitude: a vertex at x = 100, y = 0 allows 0.101.
            const float tolerance = 1e-3f * (1 + std::fabs(expected[i].x) + std::fabs(expected[i].y));
            ASSERT_NEAR(actual[i].x, expected[i].x, tolerance) << row.name << " vertex " << i;
            ASSERT_NEAR(actual[i].y, expected[i].y, tolerance) << row.name << " vertex " << i;
            ASSERT_NEAR(actual[i].z, expected[i].z, tolerance) << row.name << " vertex " << i;
            // u is copied straight from the source quad, so it must match exactly.
            ASSERT_EQ(actual[i].u, expected[i].u);
            ASSERT_NEAR(actual[i].alpha, expected[i].alpha, 1e-6) << row.name << " vertex " << i;
        }
    }
}

TEST(Particles, RendersRepeatAndOnlyTheNewestTenThousandRemain) {
    Settings busy{.name = "busy", .rate = 500, .frame = 200};
    ParticleStage stage(busy);
    const auto first = stage.build(200);
    const auto second = stage.build(200);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Media::XYZ_UV)), 0);
    // (200 - 10) / 30 s × 500 a second = 3166 particles; at a thousand a frame's worth more the
    // count stops at 10000.
    EXPECT_EQ(first.size(), 3167u * 4);
    // A later end lets emission continue to frame 1000: (1000 - 10) / 30 × 500 = 16500, above the
    // cap.
    stage.stage.object->end = 2000;
    EXPECT_EQ(stage.build(1000).size(), 10000u * 4);
    // Another layer draws other particles.
    stage.stage.object->end = 200;
    Render::RenderingObject context;
    context.scene = &stage.stage.scene;
    // Layer 3 changes the seed (3 × 65536 xor 10), so spreads and positions differ.
    context.layer = 3;
    context.frame = context.time = 200;
    context.setObject(stage.stage.object);
    auto quad = sourceQuad();
    auto other = stage.output->buildParticles(context, *quad);
    EXPECT_NE(std::memcmp(static_cast<Media::VertexListQuadPosUv&>(*other).vertices.data(), first.data(),
                          first.size() * sizeof(Media::XYZ_UV)),
              0);
    // No rate: nothing at all.
    stage.output->rate.setValue(0, 0);
    EXPECT_TRUE(stage.build(200).empty());
}

class ParticleGpu : public GpuSuite {};

TEST_F(ParticleGpu, ParticlesAreDrawnInOneListWithTheObjectsPicture) {
    // Rate 10 from frame 10 to 70: 60 / 30 × 10 = 20, so indexes 0 to 20 give the 21 particles the
    // check below mentions.
    Settings s{.name = "drawn", .rate = 10, .speed = 40, .spread = 90, .frame = 70};
    ParticleStage stage(s);
    // Opaque, with red 1, so lit pixels (red above 0.5) can only come from particles on the dark
    // frame.
    Pixels dot{4, 4, std::vector<Rgba>(16, Rgba{1, 0.5f, 0, 1})};
    stage.stage.input->picture = makeImage(dot);
    auto frame = makeFrame(64, 48, {0, 0, 0, 1});
    auto context = stage.stage.context(*frame, 70);
    context.layer = 2;
    stage.output->outputVideo(context, *frame, stage.stage.input->picture);
    EXPECT_TRUE(context.fixedSize);
    EXPECT_FLOAT_EQ(context.ox(), 0);  // the emitter was taken out only for the draw
    const Pixels drawn = readFrame(*frame);
    dumpFrame(drawn, "particles");
    int lit = 0;
    for (const auto& p : drawn.data)
        lit += p.r > 0.5f ? 1 : 0;
    // 16 × 5 needs more lit pixels than five whole 4 × 4 dots.
    EXPECT_GT(lit, 16 * 5);  // several of the 21 particles fall inside the frame
}

} // namespace
