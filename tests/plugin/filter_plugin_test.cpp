// Filter plug-ins: the table checks at registration, the items and records the plug-in sees, and
// the sample C plug-ins through the render engine on Mesa (inversion by get/set_image_data, GL on
// the picture's texture, an audio gain, both media at once), compared with processor references.

#include "core/file_name.h"
#include "core/foreign_calls.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effect/effect_service.h"
#include "effects/object/basic_output.h"
#include "media/audio_buffer.h"
#include "platform/window/message_loop.h"
#include "plugin/filter_plugin.h"
#include "plugin/filter_plugin_effect.h"
#include "plugin/module_service.h"
#include "render/render_video_worker.h"
#include "tests/edit/edit_fixture.h"
#include "tests/effects/effects_fixture.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/support/frame_render_fixture.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

// A named namespace: the folder's test files compile in batches.
namespace FilterPluginTests {
namespace {

using namespace EffectsTest;
namespace fs = std::filesystem;

const std::wstring filterSample = System::toWide(KORVEL_SAMPLE_FILTER_PLUGIN);
const std::wstring bothSample = System::toWide(KORVEL_SAMPLE_BOTH_PLUGIN);

// Returns true as soon as any box contains the fragment as a substring, and false for an empty
// list, so each row's check passes whichever box carries the reason.
bool anyBoxHas(const std::vector<std::wstring>& boxes, const std::wstring& fragment) {
    for (const auto& box : boxes)
        if (box.find(fragment) != std::wstring::npos)
            return true;
    return false;
}

// The cast yields null when the created effect is no FilterPluginEffect, so every caller asserts
// on the result before using it.
std::shared_ptr<Plugin::FilterPluginEffect> pluginEffect(Effect::EffectService& registry, const wchar_t* name) {
    return std::dynamic_pointer_cast<Plugin::FilterPluginEffect>(registry.createEffect(name));
}

// ---- tables handed over directly (as a generic plug-in does) ----

bool trueVideo(FILTER_PROC_VIDEO*) { return true; }
// Stubs that always succeed: the table rows only test whether a function is present, never what it
// does.
bool trueAudio(FILTER_PROC_AUDIO*) { return true; }

// The item is named "Track" with a capital letter. Its row expects the plug-in to register but its
// effect to be refused with "invalid item type".
FILTER_ITEM_TRACK upperTrack{u"Track", u"量", 1, 0, 10, 1};
// 1024 and 1025 bytes sit on either side of the data size limit. The 1024-byte row builds an
// effect, and the 1025-byte row is refused with "invalid data size".
FILTER_ITEM_DATA data1024{u"data", u"塊", nullptr, 1024};
FILTER_ITEM_DATA data1025{u"data", u"塊", nullptr, 1025};
// A null first field, and below it a null second field. Both rows expect registration itself to
// fail with "invalid item type".
FILTER_ITEM_CHECK untyped{nullptr, u"型なし", false};
FILTER_ITEM_CHECK unnamed{u"check", nullptr, false};
// Item lists end in nullptr, as probeItems does.
void* upperItems[] = {&upperTrack, nullptr};
void* items1024[] = {&data1024, nullptr};
void* items1025[] = {&data1025, nullptr};
void* untypedItems[] = {&untyped, nullptr};
void* unnamedItems[] = {&unnamed, nullptr};

TEST(FilterPluginTables, AreCheckedWhenTheyRegisterAndWhenTheirEffectIsBuilt) {
    // Each row is one table with its expected outcome: either a registration error box, or the
    // effect's presence, kind, filterObject and label. Flags 5, 9 and 13 show that only 9 gives
    // filterObject 1, and that flag 13 takes its label from the table's third field.
    struct Row {
        const char* what;
        FILTER_PLUGIN_TABLE table;
        const wchar_t* box;        // the error box, or null when it registers
        bool effect;               // the effect registers
        // The expected prototype kind and filterObject, checked only when effect is true.
        uint8_t kind, filterObject;
        const wchar_t* label;
    } rows[] = {
        {"flag 0", {0, u"零", nullptr, u"零", nullptr, trueVideo, trueAudio}, L"invalid filter plugin flag", false, 0, 0, nullptr},
        {"video bit without its function", {1, u"欠", nullptr, u"欠", nullptr, nullptr, trueAudio}, L"missing function", false, 0, 0, nullptr},
        {"audio bit without its function", {3, u"欠2", nullptr, u"欠2", nullptr, trueVideo, nullptr}, L"missing function", false, 0, 0, nullptr},
        {"null name", {1, nullptr, nullptr, u"名なし", nullptr, trueVideo, nullptr}, L"invalid filter plugin table", false, 0, 0, nullptr},
        {"null information", {1, u"情報なし", nullptr, nullptr, nullptr, trueVideo, nullptr}, L"invalid filter plugin table", false, 0, 0, nullptr},
        {"null item type", {1, u"型なし", nullptr, u"型なし", untypedItems, trueVideo, nullptr}, L"invalid item type", false, 0, 0, nullptr},
        {"null item name", {1, u"名なし項目", nullptr, u"名なし項目", unnamedItems, trueVideo, nullptr}, L"invalid item type", false, 0, 0, nullptr},
        {"flag 5: an object", {5, u"五", nullptr, u"五", nullptr, trueVideo, nullptr}, nullptr, true, 1, 0, L"カスタムオブジェクト"},
        {"flag 9: also a filter object", {9, u"九", nullptr, u"九", nullptr, trueVideo, nullptr}, nullptr, true, 3, 1, L"加工"},
        {"flag 13: an object is no filter object", {13, u"十三", u"私の道具", u"十三", nullptr, trueVideo, nullptr}, nullptr, true, 1, 0, L"私の道具"},
        {"\"Track\"", {1, u"大文字", nullptr, u"大文字", upperItems, trueVideo, nullptr}, nullptr, false, 0, 0, nullptr},
        {"1024 data bytes", {2, u"千二十四", nullptr, u"千二十四", items1024, nullptr, trueAudio}, nullptr, true, 3, 0, L"加工"},
        {"1025 data bytes", {2, u"千二十五", nullptr, u"千二十五", items1025, nullptr, trueAudio}, nullptr, false, 0, 0, nullptr},
    };
    ::Test::EditServices services;
    // A fresh plug-in service per row keeps one row's registration from reaching the next.
    // Clearing the shared services' boxes makes the box counts per row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        services.boxes.clear();
        Plugin::FilterPluginService plugins;
        plugins.registerPlugin(&row.table);
        // On refusal nothing is registered and exactly one box appears, carrying both the common
        // header and the row's reason.
        if (row.box) {
            EXPECT_TRUE(plugins.plugins.empty());
            ASSERT_EQ(services.boxes.size(), 1u);
            EXPECT_NE(services.boxes[0].find(L"Failed to register filter plugin.\n\n"), std::wstring::npos);
            EXPECT_TRUE(anyBoxHas(services.boxes, row.box)) << System::toUtf8(services.boxes[0]);
            continue;
        }
        ASSERT_EQ(plugins.plugins.size(), 1u);
        EXPECT_TRUE(services.boxes.empty());
        // The registry is built after the plug-in registered, and its effect list is what the
        // row's effect flag is compared with.
        Effect::EffectService registry;
        // The effect is keyed by the table's UTF-16 name converted to a wide string.
        const std::wstring name = System::fromUtf16(row.table.name);
        ASSERT_EQ(registry.effects().contains(name), row.effect);
        // A plug-in that registered but whose effect was refused reports through boxes too. The
        // 1025-byte row names the data size, and the "Track" row names the item type.
        if (!row.effect) {
            EXPECT_TRUE(anyBoxHas(services.boxes, L"Failed to register effect."));
            EXPECT_TRUE(anyBoxHas(services.boxes, row.table.items == items1025 ? L"invalid data size" : L"invalid item type"));
            continue;
        }
        const Effect::EffectDefine& define = registry.findEffect(name.c_str());
        EXPECT_EQ(define.prototype->kind, row.kind);
        EXPECT_EQ(define.prototype->filterObject, row.filterObject);
        EXPECT_EQ(define.label, row.label);
    }
}

// ---- what the plug-in sees ----

struct Seen {
    // Everything a plug-in call could observe, copied out by record. The callbacks are captureless
    // lambdas stored as function pointers in the table, so they can only reach global state.
    FILTER_SCENE_INFO scene{};
    FILTER_OBJECT_INFO object{};
    double track = 0;
    bool check = false;
    int32_t color = 0, select = 0;
    std::u16string file;
    std::vector<uint8_t> data;
    int calls = 0;
};
// Shared by every probe call; the test resets it before calling.
Seen seen;

// The list ends with a null label. The values 10, 20 and 30 are what the plug-in reads as the
// select value, not the positions.
FILTER_ITEM_SELECT_ITEM choices[] = {{u"一", 10}, {u"二", 20}, {u"三", 30}, {nullptr, 0}};
FILTER_ITEM_TRACK probeTrack{u"track", u"強さ", 5, -100, 100, 0.001};
FILTER_ITEM_CHECK probeCheck{u"check", u"有効", false};
FILTER_ITEM_COLOR probeColor{u"color", u"色", 0x102030};
FILTER_ITEM_SELECT probeSelect{u"select", u"方式", 20, choices};
// The filter string holds embedded NUL separators. The test expects acceptsFile to take "/a/b.BMP"
// and refuse "/a/b.jpg", so extensions match regardless of case.
FILTER_ITEM_FILE probeFile{u"file", u"画像", u"", u"画像\0*.png;*.bmp\0"};
// These bytes become the data item's initial content, which the test reads back as {1, 2, 3}.
uint8_t probeBytes[3] = {1, 2, 3};
FILTER_ITEM_DATA probeData{u"data", u"内部", probeBytes, 3};
FILTER_ITEM_GROUP probeGroup{u"group", u"詳細", false};
// The order fixes the indices the test uses: 0 track, 1 check, 2 color, 3 select, 4 file, 5 data,
// 6 group.
void* probeItems[] = {&probeTrack, &probeCheck, &probeColor, &probeSelect, &probeFile, &probeData, &probeGroup, nullptr};

// Reads the values out of the plug-in's own item structs, not out of the effect. This proves the
// host writes each item's current value back into the table before the call.
void record(const FILTER_SCENE_INFO* scene, const FILTER_OBJECT_INFO* object) {
    seen.scene = *scene;
    seen.object = *object;
    seen.track = probeTrack.value;
    seen.check = probeCheck.value;
    seen.color = probeColor.value;
    seen.select = probeSelect.value;
    // A null file value is recorded as empty.
    seen.file = probeFile.value ? probeFile.value : u"";
    // Copies exactly size bytes from the data item's buffer as the host left it.
    seen.data.assign(static_cast<uint8_t*>(probeData.value), static_cast<uint8_t*>(probeData.value) + probeData.size);
    ++seen.calls;
}

// Flag 3 gives both a video and an audio function, and both record into the same Seen.
FILTER_PLUGIN_TABLE probeTable{3, u"観測", nullptr, u"probe", probeItems,
                               [](FILTER_PROC_VIDEO* v) { record(v->scene, v->object); return true; },
                               [](FILTER_PROC_AUDIO* a) { record(a->scene, a->object); return true; }};

TEST(FilterPluginValues, TheItemsAndTheObjectReachTheRecordsBeforeEachCall) {
    ::Test::EditServices services;
    Plugin::FilterPluginService plugins;
    plugins.registerPlugin(&probeTable);
    Effect::EffectService registry;
    auto effect = pluginEffect(registry, L"観測");
    ASSERT_TRUE(effect);
    ASSERT_EQ(effect->items.size(), 7u);
    EXPECT_EQ(effect->getTrackCount(0), 1);
    EXPECT_EQ(effect->getTrackCount(1), 0);
    EXPECT_EQ(effect->items[6]->hidden, 1); // "group" false: folded

    // Each item is cast to the effect item type the host built for that plug-in item kind; a wrong
    // kind would throw std::bad_cast.
    auto& track = dynamic_cast<Effect::EffectItemNumber&>(*effect->items[0]);
    track.setValue(12.345, 0);
    dynamic_cast<Effect::EffectItemCheck&>(*effect->items[1]).value = 1;
    auto& color = dynamic_cast<Effect::EffectItemColor&>(*effect->items[2]);
    // Red 0xAB, green 0x01 and blue 0xEF arrive as 0xAB01EF, so red is the high byte.
    color.red = 0xAB, color.green = 0x01, color.blue = 0xEF;
    auto& select = dynamic_cast<Effect::EffectItemSelect&>(*effect->items[3]);
    EXPECT_EQ(select.selected, 20);
    EXPECT_STREQ(select.getSelectedText(), L"二");
    // Selecting by label text: "三" maps to the value 30 that the plug-in then sees.
    select.fromString(System::toUtf8(L"三"));
    dynamic_cast<Effect::EffectItemFile&>(*effect->items[4]).path = L"/tmp/絵.png";
    auto& data = dynamic_cast<Effect::EffectItemData&>(*effect->items[5]);
    EXPECT_EQ(data.bytes, (std::vector<uint8_t>{1, 2, 3}));
    data.bytes = {7, 8, 9};
    Edit::Object owner(nullptr, 0, 0, 1);
    EXPECT_TRUE(effect->acceptsFile(owner, L"/a/b.BMP"));
    EXPECT_FALSE(effect->acceptsFile(owner, L"/a/b.jpg"));

    // Scene of 640 × 360 at 30000/1001 frames per second with 48000 Hz audio; the expectations
    // below are derived from these numbers.
    Edit::Scene scene(0, 0);
    scene.width = 640, scene.height = 360, scene.rate = 30000, scene.scale = 1001, scene.audioRate = 48000;
    // With context frame 130 and frameOffset 4, the expected object frame is 130 − 104 = 26. The
    // total is 399 − 104 + 1 = 296 frames, and the time is (130.5 − 104) × 1001 / 30000 seconds.
    auto object = std::make_shared<Edit::Object>(nullptr, 2, 100, 399);
    Render::RenderingObject context;
    context.scene = &scene;
    context.setObject(object);
    context.frame = 130;
    context.time = 130.5;
    context.frameOffset = 4;

    seen = {};
    // With no picture going in and none set by the plug-in, filterVideo returns null. The plug-in
    // is still called once.
    EXPECT_FALSE(effect->filterVideo(context, nullptr)); // no picture in, none set
    ASSERT_EQ(seen.calls, 1);
    // The track value passes through a float on its way to the plug-in, so 12.345 arrives
    // float-rounded.
    EXPECT_EQ(seen.track, double(float(12.345)));
    EXPECT_TRUE(seen.check);
    EXPECT_EQ(seen.color, 0xAB01EF);
    EXPECT_EQ(seen.select, 30);
    EXPECT_EQ(seen.file, u"/tmp/絵.png");
    EXPECT_EQ(seen.data, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(seen.scene.width, 640);
    EXPECT_EQ(seen.scene.rate, 30000);
    EXPECT_EQ(seen.scene.scale, 1001);
    EXPECT_EQ(seen.scene.sample_rate, 48000);
    EXPECT_EQ(seen.object.id, int64_t(object->id));
    EXPECT_EQ(seen.object.effect_id, effect->id);
    EXPECT_EQ(seen.object.frame, 130 - 104);
    EXPECT_EQ(seen.object.frame_total, 399 - 104 + 1);
    EXPECT_DOUBLE_EQ(seen.object.time, 26.5 * 1001 / 30000);
    EXPECT_DOUBLE_EQ(seen.object.time_total, 1001.0 * 296 / 30000);
    // A video call with no picture reports width 0, and a video call carries no samples.
    EXPECT_EQ(seen.object.width, 0);
    EXPECT_EQ(seen.object.sample_num, 0);

    // The audio record: the block's length and channels, its place, and the object's sample count.
    auto block = std::make_shared<Media::AudioBuffer>();
    // 1601 samples in one channel; a frame here lasts 48000 × 1001 / 30000 = 1601.6 samples.
    block->allocate(1601, 1);
    block->clear();
    // The plug-in's sample_index must equal the start of this range.
    context.audioRange = context.getAudioSampleRange();
    // On success the same block comes back, filtered in place.
    EXPECT_EQ(effect->filterAudio(context, block), block);
    ASSERT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.object.sample_num, 1601);
    EXPECT_EQ(seen.object.channel_num, 1);
    EXPECT_EQ(seen.object.sample_index, context.audioRange.position);
    // The sample total is the difference of the rounded sample positions of frames 400 and 100:
    // 640640 − 160160 = 480480.
    EXPECT_EQ(seen.object.sample_total,
              std::llround(48000.0 * 400 * 1001 / 30000) - std::llround(48000.0 * 100 * 1001 / 30000));
    EXPECT_EQ(seen.object.width, 0);
}

// An audio-only plug-in's video operation has no function to call: the plug-in error of the call.
TEST(FilterPluginValues, AMissingFunctionIsThePluginErrorOfItsCall) {
    ::Test::EditServices services;
    Plugin::FilterPluginService plugins;
    // Flag 2 with only an audio function; the error text is expected to carry the table's fourth
    // field, "audio only", rather than the name.
    FILTER_PLUGIN_TABLE audioOnly{2, u"音だけ", nullptr, u"audio only", nullptr, nullptr, trueAudio};
    plugins.registerPlugin(&audioOnly);
    Effect::EffectService registry;
    auto effect = pluginEffect(registry, L"音だけ");
    ASSERT_TRUE(effect);
    Render::RenderingObject context;
    // The video call must throw. The message names the missing table field, the operation and the
    // plug-in's information text.
    try {
        effect->filterVideo(context, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("table.func_proc_video"), std::string::npos) << what;
        EXPECT_NE(what.find("Plugin::FilterPluginEffect::filterVideo"), std::string::npos) << what;
        EXPECT_NE(what.find("audio only"), std::string::npos) << what;
    }
}

// ---- the sample plug-ins on the GPU ----

constexpr int W = 160, H = 120;
// Premultiplied background colour, also passed to startWorker as the clear colour.
constexpr Rgba Background{0.1f, 0.15f, 0.3f, 1};

// 64 × 48, premultiplied: colours ramping in both axes, opaque on the left, alpha falling to 0.3 on
// the right half.
Pixels picture() {
    // Alpha is 1 up to x = 31 and falls linearly to 0.3 at x = 63, where 1 − 0.7 × 31/31 = 0.3.
    // Multiplying the whole Rgba by a premultiplies the colour and sets alpha to a.
    Pixels p{64, 48, std::vector<Rgba>(64 * 48)};
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const float a = x < 32 ? 1.0f : 1.0f - 0.7f * float(x - 32) / 31;
            p.at(x, y) = Rgba{0.1f + 0.8f * float(x) / 63, 0.9f - 0.8f * float(y) / 47, 0.5f, 1} * a;
        }
    return p;
}

// What the sample's inversion at t tenths of a percent makes of a stored (half-float) picture.
Pixels inverted(const Pixels& stored, int t) {
    // Reproduces the plug-in's 8-bit round trip: un-premultiply, quantise to 0–255, mix with
    // integer division, and re-premultiply by the quantised alpha. With in = 200 and t = 375, (200
    // × 625 + 55 × 375) / 1000 = 145.625, which truncates to 145.
    Pixels out = stored;
    for (auto& c : out.data) {
        const long a8 = std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255);
        for (int i = 0; i < 3; ++i) {
            // A fully transparent pixel has no recoverable colour, so its channels become 0.
            const float straight = c.a > 0 ? std::clamp(c[i] / c.a, 0.0f, 1.0f) : 0.0f;
            const long in = c.a > 0 ? std::lround(straight * 255) : 0;
            const long mixed = (in * (1000 - t) + (255 - in) * t) / 1000;
            c[i] = float(mixed) / 255 * (float(a8) / 255);
        }
        c.a = float(a8) / 255;
    }
    return out;
}

// The picture laid over the background with its top left at (left, top).
void over(Pixels& frame, const Pixels& image, int left, int top) {
    for (int y = 0; y < int(image.height); ++y)
        for (int x = 0; x < int(image.width); ++x) {
            Rgba& d = frame.at(left + x, top + y);
            const Rgba s = image.at(x, y);
            // Source-over for premultiplied colours: the destination keeps (1 − source alpha) of
            // itself.
            d = s + d * (1 - s.a);
        }
}

class FilterPluginRender : public ::Test::FrameRenderFixture {
protected:
    // The two sample plug-ins are registered by file path before the registry is built, so the
    // registry can create their effects.
    void SetUp() override {
        GpuFixture::SetUp();
        plugins = std::make_unique<Plugin::FilterPluginService>();
        plugins->registerPlugin(filterSample);
        plugins->registerPlugin(bothSample);
        ASSERT_EQ(plugins->plugins.size(), 2u) << "the samples did not register";
        registry = std::make_unique<Effect::EffectService>();
        // The frame size and background are the ones the expected frames are built from.
        startWorker(W, H, {Background.r, Background.g, Background.b, Background.a}, 1 << 22);
    }
    void TearDown() override {
        // The worker stops before the plug-in service is released, so no render is in flight when
        // the plug-ins go.
        stopWorker();
        plugins.reset();
        GpuFixture::TearDown();
    }

    // An object on layer showing the picture through "標準描画" at X x, with filters.
    std::shared_ptr<Edit::Object> place(int layer, float x, const Pixels& source,
                                        std::vector<std::shared_ptr<Effect::EffectBase>> filters = {}) {
        // The source picture comes first, then the drawing output at X x, then the given filters,
        // in that order in the object's effect list.
        auto output = std::dynamic_pointer_cast<Effect::VideoOutput>(registry->createEffect(L"標準描画"));
        EXPECT_TRUE(output);
        output->x.setValue(x, 0);
        std::vector<std::shared_ptr<Effect::EffectBase>> effects = {std::make_shared<MadePicture>(source), output};
        effects.insert(effects.end(), filters.begin(), filters.end());
        return FrameRenderFixture::place(layer, std::move(effects));
    }
    // Item 0 is the sample's inversion track. A value of 37.5 corresponds to t = 375 in inverted.
    std::shared_ptr<Plugin::FilterPluginEffect> sample(const wchar_t* name, double invert) {
        auto effect = pluginEffect(*registry, name);
        EXPECT_TRUE(effect);
        if (effect)
            dynamic_cast<Effect::EffectItemNumber&>(*effect->items[0]).setValue(invert, 0);
        return effect;
    }
    static void check(Plugin::FilterPluginEffect& effect, int item, bool on) {
        dynamic_cast<Effect::EffectItemCheck&>(*effect.items[item]).value = on;
    }
    // Reads the output texture back as half floats and regroups every four values into one Rgba.
    // The callback fills a shared Pixels captured by value, and render returns a copy of it.
    Pixels render(int frame = 0) {
        auto out = std::make_shared<Pixels>();
        renderFrame(Render::RenderTaskType::FileOutput, frame,
                    [out](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                        const std::vector<float> v = ::Test::readHalfTexture(*buffer.texture);
                        *out = Pixels{uint32_t(buffer.width), uint32_t(buffer.height), {}};
                        // The i + 3 bound drops any incomplete trailing group.
                        for (size_t i = 0; i + 3 < v.size(); i += 4)
                            out->data.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
                    });
        return *out;
    }
    Pixels background() const { return Pixels{W, H, std::vector<Rgba>(size_t(W) * H, Background)}; }

    std::unique_ptr<Plugin::FilterPluginService> plugins;
};

TEST_F(FilterPluginRender, TheInversionMixedByTheTrackMatchesTheProcessorReference) {
    const Pixels source = picture();
    // 37.5 percent matches t = 375 in the reference below.
    auto filter = sample(L"サンプル反転", 37.5);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->filterObject, 1);
    place(0, 0, source, {filter});
    const Pixels frame = render();
    ASSERT_EQ(frame.width, uint32_t(W));
    Pixels expected = background();
    // An object at x = 0 is centred, so the 64 × 48 picture starts at (48, 36). The reference
    // starts from makeImage/readImage so it begins with the same stored half-float values as the
    // render.
    over(expected, inverted(readImage(*makeImage(source)), 375), W / 2 - 32, H / 2 - 24);
    dumpFrame(frame, "filter_plugin_inversion");
    // The 1.5/255 tolerance allows for the plug-in's 8-bit quantisation.
    EXPECT_TRUE(framesNear(frame, expected, 1.5f / 255));
    // Not the plain picture nor the full inversion: the track's value reached the plug-in.
    Pixels plain = background();
    // t = 1000 is the full inversion. The frame must differ from it, which shows the 37.5 value
    // was used.
    over(plain, inverted(readImage(*makeImage(source)), 1000), W / 2 - 32, H / 2 - 24);
    EXPECT_FALSE(framesNear(frame, plain, 1.5f / 255));
}

TEST_F(FilterPluginRender, ClearingPartOfTheTextureWithGlLeavesTheNextObjectsRight) {
    const Pixels source = picture();
    // At 0 the mix leaves every colour as it is, so only the clearing shows.
    auto filter = sample(L"サンプル反転", 0);
    ASSERT_TRUE(filter);
    // Item 1 is a check box on the sample that clears part of the texture with GL.
    check(*filter, 1, true); // "消去"
    // The filtered picture is on layer 0 at x = −40. The plain one on layer 1 at x = +40 must come
    // out unaffected by the GL work done before it.
    place(0, -40, source, {filter});
    place(1, 40, source);
    const Pixels stored = readImage(*makeImage(source));
    Pixels cleared = stored;
    // The cleared block is x 8–23 and y 4–11 of the picture, made fully transparent.
    for (int y = 4; y < 12; ++y)
        for (int x = 8; x < 24; ++x)
            cleared.at(x, y) = {};
    Pixels expected = background();
    // Left copy at 80 − 40 − 32 = 8, right copy at 80 + 40 − 32 = 88.
    over(expected, cleared, W / 2 - 40 - 32, H / 2 - 24);
    over(expected, stored, W / 2 + 40 - 32, H / 2 - 24);
    // Twice: the second frame starts from what the plug-in left after the first.
    for (int frame : {0, 1}) {
        const Pixels actual = render(frame);
        dumpFrame(actual, "filter_plugin_gl_clear_" + std::to_string(frame));
        EXPECT_TRUE(framesNear(actual, expected)) << "frame " << frame;
    }
}

TEST_F(FilterPluginRender, FalseGivesAnEmptyResult) {
    // Item 2 is a check box on the sample that makes its calls return false.
    auto filter = sample(L"サンプル反転音量", 50);
    ASSERT_TRUE(filter);
    check(*filter, 2, true); // "失敗"
    place(0, 0, picture(), {filter});
    // A failed video call leaves nothing drawn, only the background.
    EXPECT_TRUE(framesNear(render(), background()));

    Render::RenderingObject context;
    context.scene = &scene();
    auto block = std::make_shared<Media::AudioBuffer>();
    block->allocate(100, 2);
    block->clear();
    // A failed audio call returns null rather than the block.
    EXPECT_FALSE(filter->filterAudio(context, block));
}

// Channel 0 has amplitude 0.5 and every other channel 0.25, so a channel mix-up would show.
std::shared_ptr<Media::AudioBuffer> sine(int samples, int channels, int frequency, int rate) {
    auto block = std::make_shared<Media::AudioBuffer>();
    block->allocate(samples, channels);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            block->getChannel(c)[i] = float((c ? 0.25 : 0.5) * std::sin(2 * M_PI * frequency * i / rate));
    return block;
}

TEST_F(FilterPluginRender, TheAudioGainMultipliesAGeneratedSine) {
    auto filter = sample(L"サンプル反転音量", 100);
    ASSERT_TRUE(filter);
    // Item 3 is the gain; 150 is expected to multiply samples by 1.5.
    dynamic_cast<Effect::EffectItemNumber&>(*filter->items[3]).setValue(150, 0); // "音量"
    auto object = place(0, 0, picture(), {filter});
    Render::RenderingObject context;
    context.scene = &scene();
    context.setObject(object);
    context.frame = 10;
    for (int channels : {2, 1}) {
        auto block = sine(1600, channels, 440, 48000);
        auto reference = sine(1600, channels, 440, 48000);
        // The comparison is exact, so the plug-in's product must equal a float multiply by 1.5f
        // bit for bit. Stereo and mono are both run.
        EXPECT_EQ(filter->filterAudio(context, block), block);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 1600; ++i)
                ASSERT_EQ(block->getChannel(c)[i], reference->getChannel(c)[i] * 1.5f) << channels << " " << c << " " << i;
    }
}

// A table plug-in that misuses the host functions: sizes out of range, a null buffer, a picture the
// device cannot make, and a call after the processing call ended.
FILTER_PROC_VIDEO* keptTable = nullptr;
// Flag 1, video only. The test expects one WARN for each of the 0×1 and 1×16385 sizes, and one
// ERROR for the oversized null set.
FILTER_PLUGIN_TABLE abuserTable{1, u"乱用", nullptr, u"abuser", nullptr,
                                [](FILTER_PROC_VIDEO* video) {
                                    uint8_t pixel[4] = {1, 2, 3, 4};
                                    video->set_image_data(pixel, 0, 1);
                                    video->set_image_data(pixel, 1, 16385);
                                    video->get_image_data(nullptr);
                                    // 16384 × 4100: more pixels than any picture may have.
                                    video->set_image_data(nullptr, 16384, 4100);
                                    // Keeps the table pointer past the end of the call so the test
                                    // can call its functions afterwards.
                                    keptTable = video;
                                    return true;
                                },
                                nullptr};

TEST_F(FilterPluginRender, HostFunctionsLogAndFailWithoutThrowingIntoThePlugin) {
    // The registry is rebuilt after registering so that it includes the new plug-in's effect; the
    // same pattern appears in the tests below.
    plugins->registerPlugin(&abuserTable);
    registry = std::make_unique<Effect::EffectService>();
    auto effect = pluginEffect(*registry, L"乱用");
    ASSERT_TRUE(effect);
    ::Test::LogCapture log;
    auto image = makeImage(picture());
    Render::RenderingObject context;
    context.scene = &scene();
    auto result = effect->filterVideo(context, image);
    // No set succeeded, so the filter returns the very image it was given.
    EXPECT_EQ(result, image); // nothing replaced it
    EXPECT_EQ(log.count("WARN", "Plugin::FilterVideoCall::setImageData", "invalid image size 0x1"), 1);
    EXPECT_EQ(log.count("WARN", "Plugin::FilterVideoCall::setImageData", "invalid image size 1x16385"), 1);
    EXPECT_EQ(log.count("ERROR", "Plugin::FilterVideoCall::setImageData", ""), 1);
    // After the call the functions do nothing.
    ASSERT_TRUE(keptTable);
    // Zeroed so that a write by the stale get_image_data would show in pixels[0].
    uint8_t pixels[16] = {};
    keptTable->get_image_data(pixels);
    keptTable->set_image_data(pixels, 2, 2);
    EXPECT_EQ(keptTable->get_image_texture2d(), 0u);
    EXPECT_EQ(pixels[0], 0);
}

// An object plug-in (flag 4): no picture until it sets one, so get_image_data leaves the buffer; the
// sound it makes is a silent stereo block of the frame's length, of which it writes the left plane.
uint8_t untouched[4] = {9, 9, 9, 9};
// Flag 7 gives video and audio functions plus the object bit. The test expects kind Input and the
// label カスタムオブジェクト.
FILTER_PLUGIN_TABLE objectTable{7, u"生成", nullptr, u"maker", nullptr,
                                [](FILTER_PROC_VIDEO* video) {
                                    video->get_image_data(untouched);
                                    // Width 0 on entry shows there is no picture yet; otherwise
                                    // the call fails.
                                    if (video->object->width != 0)
                                        return false;
                                    // Straight RGBA, 3 × 2, top row first.
                                    const uint8_t pixels[24] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                                                255, 255, 255, 51, 0, 0, 0, 0, 128, 64, 32, 255};
                                    video->set_image_data(pixels, 3, 2);
                                    // Succeeds only if set_image_data updated the object's width
                                    // and height at once.
                                    return video->object->width == 3 && video->object->height == 2;
                                },
                                [](FILTER_PROC_AUDIO* audio) {
                                    // Writes one plane of sample_num values into channel 0;
                                    // channel 1 stays as the host made it.
                                    std::vector<float> left(size_t(audio->object->sample_num), 0.25f);
                                    audio->set_sample_data(left.data(), 0);
                                    return audio->object->channel_num == 2;
                                }};

TEST_F(FilterPluginRender, AnObjectPluginMakesItsPictureAndItsSound) {
    plugins->registerPlugin(&objectTable);
    registry = std::make_unique<Effect::EffectService>();
    auto effect = pluginEffect(*registry, L"生成");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->kind, Effect::KindInput);
    EXPECT_EQ(registry->findEffect(L"生成").label, L"カスタムオブジェクト");
    auto object = place(0, 0, picture());
    Render::RenderingObject context;
    context.scene = &scene();
    context.setObject(object);
    context.frame = 3;

    auto image = effect->inputVideo(context);
    EXPECT_EQ(untouched[0], 9);
    ASSERT_TRUE(image);
    const Pixels made = readImage(*image);
    ASSERT_EQ(made.width, 3u);
    ASSERT_EQ(made.height, 2u);
    // The straight RGBA bytes become premultiplied: (255, 255, 255, 51) turns into 0.2 in every
    // channel, and (0, 0, 0, 0) into 0. nearHalf allows for half-float storage.
    const Rgba expected[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                              {0.2f, 0.2f, 0.2f, 0.2f}, {0, 0, 0, 0}, {128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 1}};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(nearHalf(expected[i], made.data[size_t(i)])) << i << " " << made.data[size_t(i)];

    auto sound = effect->inputAudio(context);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->samples, 1470); // 44100 / 30
    for (int i = 0; i < sound->samples; ++i) {
        ASSERT_EQ(sound->getChannel(0)[i], 0.25f) << i;
        ASSERT_EQ(sound->getChannel(1)[i], 0.0f) << i;
    }
}

// Video on the render engine's worker and audio on another thread, through two instances of one
// plug-in whose item records both write: each call sees its own instance's values.
TEST_F(FilterPluginRender, BothMediaRenderAtOnce) {
    const Pixels source = picture();
    // Two instances of the same plug-in, with different settings for video (37.5 inversion) and
    // audio (gain 50, expected ×0.5).
    auto video = sample(L"サンプル反転音量", 37.5);
    auto audio = sample(L"サンプル反転音量", 100);
    ASSERT_TRUE(video && audio);
    dynamic_cast<Effect::EffectItemNumber&>(*audio->items[3]).setValue(50, 0);
    auto object = place(0, 0, source, {video});
    Pixels expected = background();
    over(expected, inverted(readImage(*makeImage(source)), 375), W / 2 - 32, H / 2 - 24);

    // done ends the audio loop after the frames are rendered; blocks and wrongBlocks are read
    // after the join.
    std::atomic<bool> done{false};
    std::atomic<int> wrongBlocks{0}, blocks{0};
    std::thread sound([&] {
        Render::RenderingObject context;
        context.scene = &scene();
        context.setObject(object);
        auto reference = sine(800, 2, 440, 48000);
        // Keeps running until rendering has finished and at least 20 blocks have run, so the check
        // never ends with too few audio calls.
        while (!done.load() || blocks.load() < 20) {
            auto block = sine(800, 2, 440, 48000);
            audio->filterAudio(context, block);
            // A block counts as wrong at its first sample that is not exactly 0.5 times the
            // reference in either channel.
            for (int i = 0; i < 800; ++i)
                if (block->getChannel(0)[i] != reference->getChannel(0)[i] * 0.5f ||
                    block->getChannel(1)[i] != reference->getChannel(1)[i] * 0.5f) {
                    ++wrongBlocks;
                    break;
                }
            ++blocks;
        }
    });
    for (int frame = 0; frame < 6; ++frame)
        EXPECT_TRUE(framesNear(render(frame), expected, 1.5f / 255)) << "frame " << frame;
    done = true;
    sound.join();
    EXPECT_EQ(wrongBlocks.load(), 0);
}

// ---- a call that does not return ----

// A filter whose call waits until the test releases it, as a plug-in that never returns would.
std::atomic<bool> stuckEntered{false};
// stuckEntered tells the test the call has begun. stuckReleased is what the call blocks on through
// std::atomic::wait.
std::atomic<bool> stuckReleased{false};
FILTER_PLUGIN_TABLE stuckTable{1, u"停止", nullptr, u"stuck filter", nullptr,
                               [](FILTER_PROC_VIDEO*) {
                                   stuckEntered = true;
                                   // std::atomic::wait returns only once the value is no longer
                                   // false and a notify arrives, so release needs both the store
                                   // and notify_all.
                                   stuckReleased.wait(false);
                                   return true;
                               },
                               nullptr};

TEST_F(FilterPluginRender, WhileAPluginCallDoesNotReturnAnEditIsRefusedNamingItAndTheStopLeavesIt) {
    plugins->registerPlugin(&stuckTable);
    registry = std::make_unique<Effect::EffectService>();
    auto effect = pluginEffect(*registry, L"停止");
    ASSERT_TRUE(effect);
    place(0, 0, picture(), {effect});
    ::Test::ensureUiThread();
    Platform::restartMessageQueue();
    ::Test::BoxAnswerer boxes;
    // The patience is saved and set to zero for this test; the saved value is restored at the end.
    const auto patience = System::foreignCallPatience();
    System::setForeignCallPatience(std::chrono::milliseconds(0));
    std::atomic<int> delivered{0};
    // delivered counts frames reaching the client; it must stay 0 for a frame abandoned while
    // stuck.
    worker->requestRenderingFrame(Render::RenderTaskType::FileOutput, 0,
                                  [&](int, Media::RenderBuffer&, Anchor::AnchorList&) { ++delivered; });
    // The edits below only make sense once the plug-in call is actually in progress.
    ASSERT_TRUE(::Test::waitUntil([] { return stuckEntered.load(); }));

    // Edits come in through the message loop as the user's do; the loop serves what follows.
    int refused = 0, served = 0;
    auto window = Platform::createWindow([&](Platform::WindowHandle, uint32_t message, Platform::WPARAM,
                                             Platform::LPARAM) {
        // Opening an UpdateSection is expected to throw RefusedAction while the call is stuck. It
        // is counted and rethrown so the refusal goes through the message loop's own handling.
        if (message == Platform::WM_USER) {
            try {
                Edit::UpdateSection section(edit());
            } catch (const Platform::RefusedAction&) {
                ++refused;
                throw;
            }
        } else if (message == Platform::WM_USER + 1) {
            ++served;
        }
        return Platform::LRESULT(0);
    });
    for (int i = 0; i < 2; ++i)
        Platform::postMessage(window, Platform::WM_USER, 0, 0);
    // Posted after the two edits, so it is served only once both have been handled.
    Platform::postMessage(window, Platform::WM_USER + 1, 0, 0);
    EXPECT_TRUE(::Test::pumpUntil([&] { return served == 1; }));
    EXPECT_EQ(refused, 2);
    // The refusals must leave no pending exception behind and must not end the loop.
    EXPECT_NO_THROW(Platform::rethrowPendingException());
    EXPECT_FALSE(Platform::messageLoopEnded());
    ASSERT_EQ(boxes.count(), 2u);
    for (const auto& box : boxes.shown())
        EXPECT_EQ(box.request.text, L"プラグイン「stuck filter」が処理中のため編集できません");
    Platform::destroyWindow(window);

    // The stop does not wait for the call: it leaves the workers to it.
    EXPECT_FALSE(worker->stop([] { return System::foreignCallOverdue(); }));
    // Once the call returns, the given-up frame ends without reaching its client.
    stuckReleased = true;
    stuckReleased.notify_all();
    // The call has returned, so this stop can finish.
    worker->stop();
    EXPECT_EQ(delivered.load(), 0);
    // The patience and both flags are globals shared with the other tests in the batch, so they
    // are reset here.
    System::setForeignCallPatience(patience);
    stuckEntered = false;
    stuckReleased = false;
}

// ---- loading ----

TEST(FilterPluginLoading, AKvf2FileLoadsOnlyWhenTheUserTrustsIt) {
    ::Test::EditServices services;
    // The scan folder is a "Plugin" directory under the test's app data directory.
    const fs::path folder = ::Test::appDataDir() / "Plugin";
    System::FileName::expanded(L"%AppData%");
    fs::create_directories(folder);
    // The sample plug-in is copied in under the .kvf2 extension.
    fs::copy_file(KORVEL_SAMPLE_FILTER_PLUGIN, folder / "sample.kvf2", fs::copy_options::overwrite_existing);
    // The module service's dialog hook is global; it is saved here and restored after both rounds.
    auto saved = Plugin::ModuleService::dialog();
    for (bool trusted : {false, true}) {
        // The dialog answers every question with trusted, standing in for the user.
        Plugin::ModuleService::dialog() = [trusted](const Plugin::ModuleService::Question&) { return trusted; };
        // Fresh module and plug-in services each round, so the second round's answer is the one
        // that decides loading. Only the trusted round is expected to load the copy.
        System::Singleton<Plugin::ModuleService> modules;
        Plugin::FilterPluginService plugins;
        ASSERT_EQ(plugins.plugins.size(), trusted ? 1u : 0u);
        if (trusted) {
            EXPECT_EQ(plugins.plugins[0]->name, L"サンプル反転");
            // A loaded plug-in carries the module handle it came from.
            EXPECT_NE(plugins.plugins[0]->moduleHandle(), nullptr);
        }
    }
    Plugin::ModuleService::dialog() = saved;
    // Removes the copied file and module.ini under app data so the next run starts without them.
    fs::remove(folder / "sample.kvf2");
    fs::remove(::Test::appDataDir() / "module.ini");
}

} // namespace
} // namespace FilterPluginTests
