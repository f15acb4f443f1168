// Audio outputs: the gains through the render context ("音量", "左右", the audio group, the layer
// volume) and the mix of exactly the shorter block's samples.

#include "edit/object.h"
#include "effects/object/audio_output.h"
#include "effects/object/basic_output.h"
#include "media/audio_buffer.h"
#include "render/control_state.h"
#include "render/rendering_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Effect::AudioOutput;

// A block of n samples per channel: left[i] = base + i, right[i] = -(base + i); every float of
// the planes' padding is 1000, which must never reach a mix.
std::shared_ptr<Media::AudioBuffer> block(int n, int channels, float base) {
    // Fills each plane's whole capacity, not just n floats, so writes past n are detectable.
    auto b = std::make_shared<Media::AudioBuffer>();
    b->allocate(n, channels);
    for (int c = 0; c < channels; ++c) {
        // A mono block gets only its left plane filled.
        auto& plane = c == 0 ? b->left : b->right;
        auto* f = static_cast<float*>(plane.data);
        // Capacity is in bytes, so dividing by 4 gives floats.
        const uint32_t room = plane.capacity / 4;
        for (uint32_t i = 0; i < room; ++i)
            f[i] = int(i) < n ? (c == 0 ? base + float(i) : -(base + float(i))) : 1000.0f;
    }
    return b;
}

inline constexpr wchar_t GroupName[] = L"グループ制御(音声)";
// An effect that is also a group audio control state, so the row's group gains can be set
// directly. Its create returns null and is not called here.
struct Group : Effect::EffectBase, Render::GroupAudioControlState {
    Group() : EffectBase(GroupName, Effect::KindControl, Effect::MediaAudio) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// Item, group and layer gains multiply. In the last row, the items give 0.5 and 0.25 (pan -50
// halves the right), the group gives 0.5 and 2, and layer balance -50 gives 0.5 and 0.25. That
// makes 0.125 on each side.
TEST(AudioOutputs, GainsOfTheItemsTheGroupAndTheLayerMultiply) {
    struct Row {
        const char* name;
        double volume, pan;
        float groupLeft, groupRight;
        float layerVolume, layerBalance;  // 100, 0: no layer volume
        float left, right;
    } rows[] = {
        {"defaults", 100, 0, 1, 1, 100, 0, 1, 1},
        {"volume 0 silences", 0, 0, 1, 1, 100, 0, 0, 0},
        {"volume 1000 is ten times, unclipped", 1000, 0, 1, 1, 100, 0, 10, 10},
        {"pan 100 silences the left", 100, 100, 1, 1, 100, 0, 0, 1},
        {"pan -100 silences the right", 100, -100, 1, 1, 100, 0, 1, 0},
        {"pan 50 halves the left", 100, 50, 1, 1, 100, 0, 0.5f, 1},
        {"layer volume 50 and balance 50", 100, 0, 1, 1, 50, 50, 0.25f, 0.5f},
        {"group and layer and items together", 50, -50, 0.5f, 2, 50, -50, 0.125f, 0.125f},
    };
    for (const auto& row : rows) {
        AudioOutput output;
        output.audioItems.volume.setValue(row.volume, 0);
        output.audioItems.pan.setValue(row.pan, 0);
        Render::RenderingObject context;
        // At layer volume 100 and balance 0, no layer volume is set.
        if (row.layerVolume != 100 || row.layerBalance != 0)
            context.layerVolume =
                std::make_shared<Media::Volume>(Media::Volume::fromLayer(row.layerVolume, row.layerBalance));
        auto group = std::make_shared<Group>();
        group->leftGain = row.groupLeft;
        group->rightGain = row.groupRight;
        // The context's audio group is an object whose only effect is the Group.
        context.audioGroup = std::make_shared<Edit::Object>(nullptr, 0, 0, 10);
        context.audioGroup->effects = {group};
        auto scene = block(16, 2, 0);
        // The expectations take the cleared scene as all zeros, so each sample is just the
        // object's contribution.
        scene->clear();
        // The object block has left 1 + i and right -(1 + i).
        output.outputAudio(context, *scene, block(16, 2, 1));
        for (int i = 0; i < 16; ++i) {
            ASSERT_FLOAT_EQ(scene->getChannel(0)[i], row.left * float(1 + i)) << row.name << " sample " << i;
            ASSERT_FLOAT_EQ(scene->getChannel(1)[i], -row.right * float(1 + i)) << row.name << " sample " << i;
        }
    }
}

TEST(AudioOutputs, TheMixAddsExactlyTheShorterBlock) {
    struct Row {
        const char* name;
        int scene, object, objectChannels;
    } rows[] = {
        {"a shorter object adds only its own length", 16, 5, 2},
        {"a longer object adds only what fits", 5, 16, 2},
        {"a mono object feeds both sides", 16, 13, 1},
        {"an empty object adds nothing", 8, 0, 2},
    };
    for (const auto& row : rows) {
        auto scene = block(row.scene, 2, 100);
        auto object = block(row.object, row.objectChannels, 1);
        Render::RenderingObject context;
        // Distinct gains per side show which gain reaches which plane.
        context.leftGain = 2;
        context.rightGain = 3;
        Effect::OutputAudioEffect::mixAudio(context, *scene, *object);
        const int n = std::min(row.scene, row.object);
        for (int i = 0; i < row.scene; ++i) {
            const float l = 100 + float(i), r = -(100 + float(i));
            // A mono object feeds its single plane to the right side too, so the right adds +(1 +
            // i).
            const float objectRight = row.objectChannels == 1 ? 1 + float(i) : -(1 + float(i));
            EXPECT_FLOAT_EQ(scene->getChannel(0)[i], i < n ? l + 2 * (1 + float(i)) : l) << row.name << " " << i;
            EXPECT_FLOAT_EQ(scene->getChannel(1)[i], i < n ? r + 3 * objectRight : r) << row.name << " " << i;
        }
        // The scene's own padding is left as it was.
        const auto* padding = static_cast<const float*>(scene->left.data);
        // Scene padding past its length must stay 1000, even when the object is longer.
        for (uint32_t i = uint32_t(row.scene); i < scene->left.capacity / 4; ++i)
            EXPECT_EQ(padding[i], 1000.0f) << row.name;
    }
}

TEST(AudioOutputs, TheMovieOutputMixesWithItsOwnAudioItems) {
    Effect::MovieOutput output;
    output.audioItems.volume.setValue(200, 0);
    Render::RenderingObject context;
    auto scene = block(4, 2, 0);
    scene->clear();
    // A mono block with base 1: sample 3 is 4, doubled to 8 on both sides. The leftGain of 2 left
    // in the context shows that the output writes its gain there.
    output.outputAudio(context, *scene, block(4, 1, 1));
    EXPECT_FLOAT_EQ(scene->getChannel(0)[3], 8);
    EXPECT_FLOAT_EQ(scene->getChannel(1)[3], 8);
    EXPECT_FLOAT_EQ(context.leftGain, 2);
}

} // namespace
