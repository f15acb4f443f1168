// "リサイズ" against processor sampling references and "振動" against the shake's 64-bit steps.

#include "effects/filter/composite_filter.h"
#include "effects/filter/placement_filter.h"
#include "tests/core/log_capture.h"
#include "tests/effects/filter_reference.h"

#include <cmath>

namespace {

using namespace EffectsTest;

// Linear filtering with the edges clamped, at texture coordinates (u, v).
Rgba clampedLinear(const Pixels& image, float u, float v) {
    // Maps texture coordinates to texel space, with the -0.5 putting texel centres on integers: u
    // = 0.05 on width 10 gives 0, exactly texel 0.
    const float x = u * float(image.width) - 0.5f, y = v * float(image.height) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int px, int py) {
        // Neighbours past an edge repeat the edge texel, so weights near the border still sum to
        // 1.
        return image.at(std::clamp(px, 0, int(image.width) - 1), std::clamp(py, 0, int(image.height) - 1));
    };
    // Bilinear weights: the four products of (1 - fx or fx) and (1 - fy or fy) always sum to 1.
    return at(x0, y0) * ((1 - fx) * (1 - fy)) + at(x0 + 1, y0) * (fx * (1 - fy)) + at(x0, y0 + 1) * ((1 - fx) * fy) +
           at(x0 + 1, y0 + 1) * (fx * fy);
}

// The scaling pass: one sample when enlarging or shrinking by less than 1.05, else up to 16 × 16
// samples over the pixel's footprint.
Pixels resizeReference(const Pixels& src, int nw, int nh, float ix, float iy) {
    // ix and iy are source pixels per destination pixel (the inverse scale), so above 1 the
    // picture shrinks.
    Pixels out = blank(uint32_t(nw), uint32_t(nh));
    const float w = float(src.width), h = float(src.height);
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            // Centre of destination pixel x, in source texture coordinates: x = 0 with ix = 3.33
            // on width 10 gives u = 0.167.
            const float u = (float(x) + 0.5f) * ix / w, v = (float(y) + 0.5f) * iy / h;
            // Both axes must be below 1.05 for a single sample; one axis shrinking enough sends
            // both into the footprint average.
            if (std::fabs(ix) < 1.05f && std::fabs(iy) < 1.05f) {
                out.at(x, y) = clampedLinear(src, u, v);
                continue;
            }
            // n = floor(|ix| / 2 + 1.5), capped at 16: ix 3.33 gives 3 samples and ix 40 gives 16.
            // An enlarging axis still gets at least 1.
            const int n = std::min(16, int(std::fabs(ix) * 0.5f + 1.5f)), m = std::min(16, int(std::fabs(iy) * 0.5f + 1.5f));
            const float du = ix / w, dv = iy / h;
            Rgba sum{};
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < n; ++i)
                    sum = sum + clampedLinear(src, u - du * 0.5f + du / float(n) * (float(i) + 0.5f),
                                              v - dv * 0.5f + dv / float(m) * (float(j) + 0.5f));
            // A plain average; each sample weighs 1 / (n × m).
            out.at(x, y) = sum * (1.0f / float(n * m));
        }
    return out;
}

using PlacementGpu = FilterGpu;

TEST_F(PlacementGpu, ResizeSamplesToTheNewSize) {
    struct Row {
        const char* name;
        double zoom, x, y;
        bool nearest, byPixels;
        // 7 × 1.4 = 9.8 is expected as 10 and 7 × 1.2857 as 9, so the expected sizes are rounded,
        // and 1 % of 10 wide leaves no image.
        int nw, nh; // 0: no image
    } rows[] = {
        {"enlarge 140 %", 140, 100, 100, false, false, 14, 10},
        {"stretch across", 100, 130, 90, false, false, 13, 6},
        {"shrink to a third", 100, 30, 40, false, false, 3, 3},
        {"by pixels", 100, 23, 5, false, true, 23, 5},
        {"nearest", 100, 140, 128.57, true, false, 14, 9},
        {"zoom 0", 0, 100, 100, false, false, 0, 0},
        {"below a pixel", 1, 100, 100, false, false, 0, 0},
    };
    const Pixels source = pattern(10, 7);
    const auto image = makeImage(source);
    for (const Row& row : rows) {
        Effect::ResizeFilter resize;
        resize.zoom.setValue(row.zoom, 0);
        resize.x.setValue(row.x, 0);
        resize.y.setValue(row.y, 0);
        resize.nearest.value = row.nearest;
        resize.byPixels.value = row.byPixels;
        Render::RenderingObject context;
        auto out = resize.filterVideo(context, image);
        if (row.nw == 0) {
            EXPECT_EQ(out, nullptr) << row.name;
            continue;
        }
        ASSERT_TRUE(out) << row.name;
        Pixels expected;
        if (row.nearest) {
            expected = blank(uint32_t(row.nw), uint32_t(row.nh));
            for (int y = 0; y < row.nh; ++y)
                for (int x = 0; x < row.nw; ++x)
                    expected.at(x, y) = source.at((2 * x + 1) * 10 / (2 * row.nw), (2 * y + 1) * 7 / (2 * row.nh));
        } else {
            // By pixels, x and y are target sizes, so the scale is the rounded size over the
            // source's 10 × 7: 23 / 10 = 2.3.
            double sx = row.zoom * 0.01 * (row.byPixels ? std::lround(row.x) / 10.0 : row.x * 0.01);
            double sy = row.zoom * 0.01 * (row.byPixels ? std::lround(row.y) / 7.0 : row.y * 0.01);
            // resizeReference takes the inverse scale, source pixels per destination pixel.
            expected = resizeReference(source, row.nw, row.nh, float(1 / sx), float(1 / sy));
        }
        const Pixels actual = readImage(*out);
        dumpFrame(actual, std::string("resize ") + row.name);
        // Linear filtering weights carry the sampler's 8-bit sub-texel precision.
        EXPECT_TRUE(framesNear(actual, expected, row.nearest ? 0.0f : 4e-3f)) << row.name;
    }
    Effect::ResizeFilter same;
    Render::RenderingObject context;
    // Default settings return the very same image object, not a copy.
    EXPECT_EQ(same.filterVideo(context, image), image);
    same.byPixels.value = true;
    // By pixels, width and height follow x and y independently of the 10 × 7 aspect.
    same.x.setValue(1920, 0);
    same.y.setValue(1080, 0);
    auto full = same.filterVideo(context, image);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 1920u);
    EXPECT_EQ(full->height, 1080u);
}

// ---- pieces ----

// An output that records what it is asked to draw.
class RecordingOutput : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"記録出力";
    RecordingOutput() : EffectBase(Name, Effect::KindOutput, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<RecordingOutput>(); }
    struct Draw {
        int32_t index, num;
        float x, y;
        Pixels pixels;
        int tagged;
    };
    void outputVideo(Render::RenderingObject& context, Media::RenderBuffer&, const Image& image) override {
        // Each draw records the tag count at that moment, so a test can tell how many times the
        // later filter ran before this draw.
        draws.push_back({context.index, context.num, context.ox(), context.oy(), readImage(*image), tags});
    }
    // The view as the filters left it.
    Effect::OutputView& getOutputView(Effect::OutputView& view, Render::RenderingObject&) override { return view; }
    std::vector<Draw> draws;
    int tags = 0;
};

// A filter after the placement filter: counts the pieces it sees.
class TaggingFilter : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"記録フィルタ";
    // Keeps a raw pointer; the tests keep the RecordingOutput alive for as long as the stage that
    // holds this filter.
    explicit TaggingFilter(RecordingOutput* output) : EffectBase(Name, Effect::KindFilter, Effect::MediaVideo), output(output) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TaggingFilter>(output); }
    Image filterVideo(Render::RenderingObject&, const Image& image) override {
        // Counts on the output, not on the filter, so the count survives the filter being
        // recreated through create().
        ++output->tags;
        return image;
    }
    RecordingOutput* output;
};

Pixels crop(const Pixels& p, int x0, int y0, int w, int h) {
    // Copies the w × h block whose top-left is (x0, y0), for comparison with a drawn piece.
    Pixels out = blank(uint32_t(w), uint32_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.at(x, y) = p.at(x0 + x, y0 + y);
    return out;
}

TEST_F(PlacementGpu, DivideDrawsEachPieceAsItsOwnObject) {
    struct Row {
        const char* name;
        int nx, ny;
        uint32_t w, h;
        int32_t index, num; // the context's before the divide
        std::vector<int> xs, ys; // piece edges
    } rows[] = {
        {"3 x 2 in an already divided context: index x 6 + k", 3, 2, 10, 7, 1, 2, {0, 3, 6, 10}, {0, 3, 7}},
        {"3 x 1 on 100 wide: 33, 33 and 34", 3, 1, 100, 4, 0, 1, {0, 33, 66, 100}, {0, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto output = std::make_shared<RecordingOutput>();
        Stage stage(64, 64, output);
        auto divide = std::make_shared<Effect::ObjectDivide>();
        divide->columns.setValue(row.nx, 0);
        divide->rows.setValue(row.ny, 0);
        stage.object->effects.push_back(divide);
        stage.object->effects.push_back(std::make_shared<TaggingFilter>(output.get()));
        auto frame = makeFrame(64, 64, {});
        auto context = stage.context(*frame);
        // Starting as piece 1 of 2, the new indexes nest: 1 × 6 + k gives 6 to 11, and num 2 × 6 =
        // 12.
        context.index = row.index;
        context.num = row.num;
        context.ox() = 5;
        const Pixels source = pattern(row.w, row.h);
        // The pieces are drawn as they are made, so nothing is returned for the ordinary draw.
        EXPECT_EQ(divide->filterVideo(context, makeImage(source)), nullptr);
        const int pieces = row.nx * row.ny;
        ASSERT_EQ(output->draws.size(), size_t(pieces));
        const float W = float(row.w), H = float(row.h);
        for (int j = 0; j < row.ny; ++j)
            for (int i = 0; i < row.nx; ++i) {
                const int k = j * row.nx + i;
                const auto& d = output->draws[size_t(k)];
                const int w = row.xs[size_t(i) + 1] - row.xs[size_t(i)], h = row.ys[size_t(j) + 1] - row.ys[size_t(j)];
                EXPECT_EQ(d.index, row.index * pieces + k);
                EXPECT_EQ(d.num, row.num * pieces);
                // The tagging filter after the divide runs once per piece before its draw, so draw
                // k sees k + 1.
                EXPECT_EQ(d.tagged, k + 1); // the later filter ran for this piece
                // Piece centre relative to the picture centre plus the context's 5: piece 0 of 10
                // wide, 3 wide: (3 - 10) / 2 + 0 + 5 = 1.5.
                EXPECT_FLOAT_EQ(d.x, 5 + (float(w) - W) * 0.5f + float(row.xs[size_t(i)]));
                EXPECT_FLOAT_EQ(d.y, (float(h) - H) * 0.5f + float(row.ys[size_t(j)]));
                EXPECT_TRUE(framesNear(d.pixels, crop(source, row.xs[size_t(i)], row.ys[size_t(j)], w, h), 0))
                    << i << "," << j;
            }
        EXPECT_TRUE(context.drawnInPieces);
        // The divide restores the context's position after drawing the pieces.
        EXPECT_FLOAT_EQ(context.ox(), 5);
    }
}

TEST_F(PlacementGpu, NestedPiecesStopAtTheCapWithOneLogLine) {
    // A divide of 3 inside a context that is already piece 10922 of an outer division, then a loop
    // of 2 each: indexes 65532 .. 65537, of which the last two pass the cap.
    ASSERT_EQ(Effect::Filter::MaxPieces, 65536);
    auto output = std::make_shared<RecordingOutput>();
    Stage stage(64, 64, output);
    auto divide = std::make_shared<Effect::ObjectDivide>();
    divide->columns.setValue(3, 0);
    divide->rows.setValue(1, 0);
    auto loop = std::make_shared<Effect::ImageLoop>();
    loop->columns.setValue(2, 0);
    loop->each.value = true;
    stage.object->effects.push_back(divide);
    stage.object->effects.push_back(loop);
    auto frame = makeFrame(64, 64, {});
    ::Test::LogCapture log;
    // Two passes show that the cap is logged once for the run, not once per pass.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        output->draws.clear();
        auto context = stage.context(*frame);
        context.index = 10922;
        // 10922 × 3 = 32766 to 32768, and then × 2 each gives 65532 to 65537; num is 10923 × 3 × 2
        // = 65538.
        context.num = 10923;
        EXPECT_EQ(divide->filterVideo(context, makeImage(pattern(6, 4))), nullptr);
        // Of the six indexes, 65536 and 65537 reach the cap of 65536, leaving 4 draws.
        ASSERT_EQ(output->draws.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(output->draws[size_t(k)].index, 65532 + k);
            // num keeps the full count, 65538, not the capped one.
            EXPECT_EQ(output->draws[size_t(k)].num, 65538);
        }
        EXPECT_TRUE(context.drawnInPieces);
    }
    // Logged once for the run, by the loop that met the cap, though both passes met it.
    const auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].tag, "Effect::ImageLoop::filterVideo");
    EXPECT_EQ(warnings[0].text, "more than 65536 pieces in one object; the rest are not drawn");
}

TEST_F(PlacementGpu, LoopRepeatsThePictureWithItsOffsets) {
    const Pixels source = pattern(8, 5);
    // Wrapped linear sampling at the repeated coordinates.
    auto repeated = [&](int nx, int ny, float ox, float oy) {
        Pixels out = blank(uint32_t(8 * nx), uint32_t(5 * ny));
        for (int y = 0; y < 5 * ny; ++y)
            for (int x = 0; x < 8 * nx; ++x) {
                // Offsets are in source pixels, so ox shifts u by ox / 8; the full-wrap row with 8
                // equals no shift.
                const float u = ox / 8 + (float(x) + 0.5f) / 8, v = oy / 5 + (float(y) + 0.5f) / 5;
                const float tx = u * 8 - 0.5f, ty = v * 5 - 0.5f;
                const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
                const float fx = tx - float(x0), fy = ty - float(y0);
                // Double modulo keeps negative indexes in range: -1 % 8 is -1 in C++, and (-1 + 8)
                // % 8 gives 7.
                auto at = [&](int px, int py) { return source.at(((px % 8) + 8) % 8, ((py % 5) + 5) % 5); };
                out.at(x, y) = at(x0, y0) * ((1 - fx) * (1 - fy)) + at(x0 + 1, y0) * (fx * (1 - fy)) +
                               at(x0, y0 + 1) * ((1 - fx) * fy) + at(x0 + 1, y0 + 1) * (fx * fy);
            }
        return out;
    };
    struct Row {
        const char* name;
        int nx, ny;
        double ox, oy;
    } rows[] = {{"1 x 1", 1, 1, 0, 0}, {"3 x 2", 3, 2, 0, 0}, {"offset 2.5, -1", 2, 2, 2.5, -1}, {"full wrap", 1, 1, 8, 0}};
    for (const Row& row : rows) {
        Effect::ImageLoop loop;
        loop.columns.setValue(row.nx, 0);
        loop.rows.setValue(row.ny, 0);
        loop.offsetX.setValue(row.ox, 0);
        loop.offsetY.setValue(row.oy, 0);
        Render::RenderingObject context;
        auto out = loop.filterVideo(context, makeImage(source));
        ASSERT_TRUE(out);
        const Pixels actual = readImage(*out);
        dumpFrame(actual, std::string("loop ") + row.name);
        EXPECT_TRUE(framesNear(actual, repeated(row.nx, row.ny, float(row.ox), float(row.oy)), 4e-3f)) << row.name;
    }

    // Each repetition as its own object, around the object's position.
    auto output = std::make_shared<RecordingOutput>();
    Stage stage(64, 64, output);
    auto loop = std::make_shared<Effect::ImageLoop>();
    loop->columns.setValue(2, 0);
    loop->rows.setValue(3, 0);
    // With each set, every repetition is drawn as its own object instead of one tiled picture.
    loop->each.value = true;
    stage.object->effects.push_back(loop);
    auto frame = makeFrame(64, 64, {});
    auto context = stage.context(*frame);
    EXPECT_EQ(loop->filterVideo(context, makeImage(source)), nullptr);
    ASSERT_EQ(output->draws.size(), 6u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            // Draws come row by row: i is the row (3 of them), j the column (2).
            const auto& d = output->draws[size_t(i * 2 + j)];
            EXPECT_EQ(d.index, i * 2 + j);
            EXPECT_EQ(d.num, 6);
            // Centred around the object: columns at -4 and 4 for an 8-wide picture, and rows at
            // -5, 0 and 5 for 5 high.
            EXPECT_FLOAT_EQ(d.x, (float(j) - 0.5f) * 8);
            EXPECT_FLOAT_EQ(d.y, (float(i) - 1) * 5);
            EXPECT_TRUE(framesNear(d.pixels, repeated(1, 1, 0, 0), 4e-3f));
        }
}

// ---- "振動" ----

uint64_t step(uint64_t g) {
    // The same state update as ReferenceRandom::next, without the conversion to a float.
    g = g * 97555u - (g / 135829u) * 135829u;
    g = (g << 17) ^ g ^ 0x137bd137bd137bd1u;
    g = (g >> 19) ^ g ^ 0x37bd137bd137bd13u;
    g = (g << 41) ^ g ^ 0x7bd137bd137bd137u;
    g = (g >> 47) ^ g ^ 0xbd137bd137bd137bu;
    return g;
}

uint64_t hashOf(uint64_t k, uint64_t n) {
    // The same mixing as ReferenceRandom's constructor, with k in the seed's place and n in the
    // index's.
    uint64_t h = k * 135829u + n * 97553u;
    h = ((h << 17) ^ h ^ 0x137bd137bd137bd1u) + k;
    h = ((h >> 19) ^ h ^ 0x37bd137bd137bd13u) + n;
    h = ((h << 41) ^ h ^ 0x7bd137bd137bd137u) + k;
    h = ((h >> 47) ^ h ^ 0xbd137bd137bd137bu) + n;
    return h;
}

struct Shake {
    double x, y, z;
};

// The shake written from the steps: half sines per period, random strengths per period, octaves.
Shake shakeReference(double t, int a, int b, int layer, int index, int rate, int scale, double X, double Y, double Z,
                     int p, bool random, bool complex) {
    // Seconds per frame: 1 / 30 by default, or 1001 / 30000 in the last full table row.
    const double spf = double(scale) / rate;
    auto phase = [&](int r, int64_t& n) {
        // spf cancels in exact arithmetic but appears in both factors here; the comparisons below
        // are exact, so the rounding of each operation counts.
        const double q = ((t - a) * spf) / (r * spf);
        n = int64_t(q);
        // Within each period the phase runs 0 to π, plus π on odd periods, so halves alternate
        // sign: period 4 at t = 2 gives q = 0.5 and sin 1, and at t = 6 gives q = 1.5 and sin -1.
        return (q - double(n)) * M_PI + (n % 2 != 0 ? M_PI : 0);
    };
    // Packs last, index, first and layer into 32 bits with shifts and xors, then sign-extends to
    // 64 bits.
    const int32_t k32 = int32_t((((((uint32_t(b) << 4) ^ uint32_t(index)) << 4) ^ uint32_t(a)) << 8) ^ uint32_t(layer));
    const uint64_t key = uint64_t(int64_t(k32));
    auto randomPart = [&](uint64_t k, int64_t n, double w) {
        uint64_t g = hashOf(k, uint64_t(n));
        // Three successive steps give independent strengths for x, y and z; each remainder over
        // 2^32 lies in [0, 1].
        const uint64_t g1 = step(g), g2 = step(g1), g3 = step(g2);
        const double two32 = 4294967296.0;
        return Shake{X * double(g1 % 4294967297u) / two32 * w, Y * double(g2 % 4294967297u) / two32 * w,
                     Z * double(g3 % 4294967297u) / two32 * w};
    };
    int64_t n = 0;
    if (!complex) {
        const double phi = phase(p, n);
        // With period 1 at whole-frame times the fraction is 0, so sin would be 0 every frame; cos
        // gives ±1.
        const double w = p == 1 ? std::cos(phi) : std::sin(phi);
        return random ? randomPart(key, n, w) : Shake{X * w, Y * w, Z * w};
    }
    Shake sum{0, 0, 0};
    double divisor = 1;
    uint64_t s = 0;
    // Octaves halve the period each pass (8, 4, 2, 1) and halve the weight; random octaves get
    // keys differing by 3571 each.
    for (int r = p; r >= 1; r /= 2) {
        const double phi = phase(r, n);
        const Shake o = random ? randomPart(s ^ key, n, r == 1 ? std::cos(phi) : std::sin(phi))
                               : Shake{X * std::sin(phi), Y * std::sin(phi), Z * std::sin(phi)};
        sum = {sum.x + o.x / divisor, sum.y + o.y / divisor, sum.z + o.z / divisor};
        s += 3571;
        divisor *= 2;
    }
    return sum;
}

TEST(Quake, OffsetsFollowTheSeededSteps) {
    struct Row {
        int layer, index, first, last;
        double time;
        int period;
        bool random, complex;
        // Rate and scale give frames per second as rate / scale; rows omitting them use 30 / 1.
        int rate = 30, scale = 1;
    } rows[] = {
        {0, 0, 0, 99, 0, 1, true, false},      {0, 0, 0, 99, 5, 1, true, false},
        {3, 0, 0, 99, 5, 1, true, false},      {0, 2, 0, 99, 5, 1, true, false},
        {0, 0, 10, 99, 15, 1, true, false},    {0, 0, 0, 120, 5, 1, true, false},
        {0, 0, 0, 99, 5.5, 3, true, false},    {1, 1, 5, 60, 17, 4, false, false},
        {0, 0, 0, 99, 9, 8, true, true},       {2, 5, 3, 300, 41.25, 8, false, true},
        {0, 0, 0, 99, 7, 100, true, true},     {7, 0, 0, 99, 12, 2, true, false, 30000, 1001},
        {0, 0, 0, 99, 3, 1, false, false},
    };
    for (const Row& row : rows) {
        Effect::QuakeFilter quake;
        const auto got = quake.shake(row.time, row.first, row.last, row.layer, row.index, row.rate, row.scale,
                                     {10, -20, 5}, row.period, row.random, row.complex);
        const Shake want = shakeReference(row.time, row.first, row.last, row.layer, row.index, row.rate, row.scale,
                                          10, -20, 5, row.period, row.random, row.complex);
        // Exact equality, so the reference must replay every operation in the same order as the
        // filter.
        EXPECT_EQ(got.x, want.x) << row.layer << " " << row.index << " " << row.time;
        EXPECT_EQ(got.y, want.y) << row.layer << " " << row.index << " " << row.time;
        EXPECT_EQ(got.z, want.z) << row.layer << " " << row.index << " " << row.time;
    }
    // A period of 4 moves along a half sine over 4 frames, then the opposite half.
    Effect::QuakeFilter quake;
    EXPECT_NEAR(quake.shake(2, 0, 99, 0, 0, 30, 1, {10, 0, 0}, 4, false, false).x, 10, 1e-9);
    EXPECT_NEAR(quake.shake(6, 0, 99, 0, 0, 30, 1, {10, 0, 0}, 4, false, false).x, -10, 1e-9);
    // Objects that differ only in layer or index shake differently; the same one the same way.
    const auto a = quake.shake(5, 0, 99, 0, 0, 30, 1, {10, 10, 0}, 1, true, false);
    EXPECT_NE(a.x, quake.shake(5, 0, 99, 1, 0, 30, 1, {10, 10, 0}, 1, true, false).x);
    EXPECT_NE(a.x, quake.shake(5, 0, 99, 0, 1, 30, 1, {10, 10, 0}, 1, true, false).x);
    EXPECT_EQ(a.x, quake.shake(5, 0, 99, 0, 0, 30, 1, {10, 10, 0}, 1, true, false).x);
    // The filter adds the shake to the context's position.
    Render::RenderingObject context;
    // Time 2 with period 4 puts the wave at 1, so the default amplitudes show in full: ox 1 + 10 =
    // 11 and oy 0 + 10.
    context.time = 2;
    context.objectSpan().end = 99;
    context.ox() = 1;
    quake.random.value = false;
    quake.period.setValue(4, 0);
    // The filter changes only the context, so a null picture in gives null out.
    EXPECT_EQ(quake.filterVideo(context, nullptr), nullptr);
    EXPECT_NEAR(context.ox(), 11, 1e-5);
    EXPECT_NEAR(context.oy(), 10, 1e-5);
}

} // namespace

namespace {

using namespace EffectsTest;

TEST_F(PlacementGpu, OffscreenDrawingPlacesTheObjectOnce) {
    auto output = std::make_shared<RecordingOutput>();
    Stage stage(40, 30, output);
    auto frame = makeFrame(40, 30, {});
    auto context = stage.context(*frame);
    context.ox() = 5;
    context.oy() = -3;
    context.rz() = 0;
    const Pixels source = pattern(6, 4);
    Effect::TempDraw draw;
    auto placed = draw.filterVideo(context, makeImage(source));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->width, 40u);
    EXPECT_EQ(placed->height, 30u);
    Pixels expected = blank(40, 30);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            expected.at(22 + x, 10 + y) = source.at(x, y);
    const Pixels actual = readImage(*placed);
    dumpFrame(actual, "offscreen");
    EXPECT_TRUE(framesNear(actual, expected, 2e-3f));
    EXPECT_TRUE(context.intermediateDraw);
    EXPECT_TRUE(context.screenAligned);
    // The position is baked into the frame-sized picture, so the context's offsets are zeroed to
    // avoid moving it twice.
    EXPECT_EQ(context.ox(), 0);
    EXPECT_EQ(context.oy(), 0);
    EXPECT_EQ(context.object, stage.object);
    // A second one in the same chain does nothing.
    EXPECT_EQ(draw.filterVideo(context, placed), placed);
}

} // namespace
