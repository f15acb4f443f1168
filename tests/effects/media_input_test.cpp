// The media inputs' edits against files made by the ffmpeg command: the object fitted to the file
// and to a new speed, the play range kept across a split and edge drags, unreadable files cleared,
// and the media tooltip.

#include "core/singleton.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_service.h"
#include "effects/object/media_inputs.h"
#include "effects/object/wave_image_input.h"
#include "plugin/input_service.h"
#include "tests/edit/edit_fixture.h"
#include "tests/effects/input_gpu.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Effect::AudioLoad;
using Effect::EffectEvent;

// A 30 fps scene, a 10 s stereo 48 kHz PCM WAV and the input readers.
class MediaInputTest : public ::testing::Test, public ::Test::EditServices {
protected:
    static void SetUpTestSuite() {
        folder_ = new ::Test::TempDir();
        wav_ = (folder_->path() / "tone.wav").wstring();
        ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 -c:a "
                                    "pcm_s16le " + ::Test::quoted(wav_)));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        scene().rate = 30;
        scene().scale = 1;
    }

    // An audio object from 0 to end holding effect (the file given as at a drop).
    std::shared_ptr<Edit::Object> place(const std::shared_ptr<AudioLoad>& effect, int end) {
        auto object = createObject(0, 0, end);
        object->effects = {effect};
        return object;
    }

    bool send(const std::shared_ptr<AudioLoad>& effect, Edit::Object& object, EffectEvent event) {
        Edit::UpdateSection section(edit());
        event.section = &section;
        event.object = &object;
        event.effect = effect;
        return effect->notifyEvent(event);
    }

    bool giveFile(const std::shared_ptr<AudioLoad>& effect, Edit::Object& object, const std::wstring& path) {
        EffectEvent event;
        event.kind = EffectEvent::FileGiven;
        event.path = path;
        return send(effect, object, event);
    }

    static ::Test::TempDir* folder_;
    static std::wstring wav_;
    System::Singleton<Plugin::InputService> input_;
};

::Test::TempDir* MediaInputTest::folder_ = nullptr;
std::wstring MediaInputTest::wav_;

TEST_F(MediaInputTest, AGivenFileSetsTheRangeAndTheLengthAndSpeedsRefitIt) {
    auto effect = std::make_shared<AudioLoad>();
    auto object = place(effect, 9);
    ASSERT_TRUE(giveFile(effect, *object, wav_));
    EXPECT_DOUBLE_EQ(effect->length, 10.0);
    EXPECT_DOUBLE_EQ(effect->position.getUnitValue(0), 0.0);
    EXPECT_DOUBLE_EQ(effect->position.getUnitValue(1), 10.0);
    EXPECT_EQ(object->end - object->start + 1, 300);

    // 10 % still fits (0.1 is above the threshold); 9.99 % leaves the object as it is.
    struct Case {
        double speed;
        bool fits;
        int frames;
    };
    for (const Case c : {Case{50, true, 600}, Case{10, true, 3000}, Case{9.99, false, 3000}, Case{-200, true, 150}}) {
        effect->speed.setValue(c.speed, 0);
        EffectEvent event;
        event.kind = EffectEvent::ItemChanged;
        event.item = &effect->speed;
        EXPECT_EQ(send(effect, *object, event), c.fits) << c.speed;
        EXPECT_EQ(object->end - object->start + 1, c.frames) << c.speed;
    }
    EXPECT_TRUE(undo().canUndo());
}

TEST_F(MediaInputTest, BothHalvesOfASplitKeepPlayingTheSameMaterial) {
    auto effect = std::make_shared<AudioLoad>();
    auto object = place(effect, 9);
    ASSERT_TRUE(giveFile(effect, *object, wav_));
    const auto before = std::make_shared<Edit::Object>(nullptr, -1, object->start, object->end);

    // Left half 0..99 and right half 100..299, each told with the object as it was.
    auto right = std::make_shared<AudioLoad>();
    right->setItemData(*effect);
    auto rightObject = createObject(1, 100, 299);
    rightObject->effects = {right};
    object->end = 99;
    for (auto [half, target] : {std::pair{effect, object}, std::pair{right, rightObject}}) {
        EffectEvent event;
        event.kind = EffectEvent::CreatedBySplit;
        event.source = before.get();
        EXPECT_TRUE(send(half, *target, event));
    }
    EXPECT_NEAR(effect->position.getUnitValue(0), 0.0, 1e-3);
    EXPECT_NEAR(effect->position.getUnitValue(1), 100 / 30.0, 1e-3);
    EXPECT_NEAR(right->position.getUnitValue(0), 100 / 30.0, 1e-3);
    EXPECT_NEAR(right->position.getUnitValue(1), 10.0, 1e-3);
}

TEST_F(MediaInputTest, EdgeDragsMoveTheRangeUnlessItIsFixed) {
    for (const int fixed : {0, 1}) {
        edit().fixedMovieTimeRange = fixed;
        auto effect = std::make_shared<AudioLoad>();
        auto object = place(effect, 9);
        ASSERT_TRUE(giveFile(effect, *object, wav_));
        // The end dragged from 299 to 149: the range ends where frame 150 would have played.
        object->end = 149;
        EffectEvent end;
        end.kind = EffectEvent::EndMoved;
        end.previousFrame = 299;
        EXPECT_EQ(send(effect, *object, end), fixed == 0);
        EXPECT_NEAR(effect->position.getUnitValue(1), fixed ? 10.0 : 5.0, 1e-3) << fixed;
        // The start dragged from 0 to 30: the range starts 1 s later.
        object->start = 30;
        EffectEvent start;
        start.kind = EffectEvent::StartMoved;
        start.previousFrame = 0;
        EXPECT_EQ(send(effect, *object, start), fixed == 0);
        EXPECT_NEAR(effect->position.getUnitValue(0), fixed ? 0.0 : 1.0, 1e-3) << fixed;
        EXPECT_EQ(object->end, 149);
    }
    edit().fixedMovieTimeRange = 0;
}

TEST_F(MediaInputTest, AFileNoReaderTakesIsCleared) {
    const std::filesystem::path text = folder_->path() / "notes.txt";
    std::ofstream(text) << "not sound";
    auto effect = std::make_shared<AudioLoad>();
    auto object = place(effect, 9);
    effect->file.path = text.wstring();
    EffectEvent event;
    event.kind = EffectEvent::ItemChanged;
    event.item = &effect->file;
    EXPECT_FALSE(send(effect, *object, event));
    EXPECT_TRUE(effect->file.path.empty());
    EXPECT_EQ(object->end, 9);
}

TEST_F(MediaInputTest, TheTooltipDescribesTheFile) {
    AudioLoad effect;
    const std::wstring text = effect.mediaInfoText(wav_);
    EXPECT_EQ(text.rfind(wav_ + L"\nTotalTime: 00:00:10\nAudio: 48khz / 2ch / PCM16bit\nPlugin: ", 0), 0u) << text;
    EXPECT_EQ(effect.mediaInfoText(L"/nowhere/missing.wav"), L"/nowhere/missing.wav");
}

// A whole registry builds the process-wide font list with its text prototype: only where the 2-D
// service exists, so that the text tests later find their fonts in it.
class MediaItemTest : public InputTest::GpuInputTest {};

TEST_F(MediaItemTest, PositionItemsOfferThePlaybackRangeAndTheWaveformNamesTheSceneSound) {
    Effect::EffectService registry;
    auto offersRange = [&](const Effect::EffectItemNumber& item) {
        for (auto* define : registry.getMovementList(item.offeredMovements()))
            if (std::wstring(define->getName()) == L"再生範囲")
                return true;
        return false;
    };
    Effect::MovieLoad movie;
    AudioLoad sound;
    Effect::SceneLoad nested;
    Effect::WaveImageInput wave;
    for (const Effect::EffectItemNumber* item : {&movie.position, &sound.position, &nested.position, &wave.position})
        EXPECT_TRUE(offersRange(*item)) << item->label;
    EXPECT_FALSE(offersRange(sound.speed));
    // Copies made for the setting window offer it too.
    auto copy = movie.position.clone();
    EXPECT_TRUE(offersRange(static_cast<const Effect::EffectItemNumber&>(*copy)));

    EXPECT_EQ(wave.file.emptyText, L"現在のシーンの音声");
    EXPECT_TRUE(sound.file.emptyText.empty());
}

} // namespace
