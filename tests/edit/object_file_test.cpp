#include "core/ini_file.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effects/object/basic_output.h"
#include "tests/edit/chain_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace EditTest;

class ObjectFile : public ChainFixture {
protected:
    // Reads object section "0" from text into the scene; the message of the error, or "" on success.
    std::string load(const std::string& objectKeys, std::shared_ptr<Edit::Object>* out = nullptr) {
        System::IniFile ini;
        const std::string text = "[0]\n" + objectKeys + "\n[0.0]\neffect.name=" + System::toUtf8(ImageInputName) +
                                 "\n値=5.0\n[0.1]\neffect.name=" + System::toUtf8(BuiltinName::VideoOutput) + "\n";
        ini.loadMemory(text.c_str());
        try {
            auto object = scene.loadObjectIniFile(ini, "0", groups, registry.get());
            if (out)
                *out = object;
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    Edit::Scene scene{0, 0};
    Edit::GroupIdTable groups;
};

TEST_F(ObjectFile, FrameLists) {
    const struct {
        const char* frame;
        int start, end;
        std::vector<int32_t> offsets;
        const char* error;
    } cases[] = {
        {"10,20,30", 10, 30, {10}, nullptr},
        {"10,25,15,30", 10, 30, {5, 15}, nullptr},
        {"10,15,25,30", 10, 30, {5, 15}, nullptr},
        {" 7 ,9x", 7, 9, {}, nullptr},
        {"10,10,30", 0, 0, {}, "invalid frame number list."},
        {"10,40,30", 0, 0, {}, "invalid frame number list."},
        {"10,20,20,30", 0, 0, {}, "invalid frame number list."},
        {"30,10", 0, 0, {}, "invalid frame number list."},
        {"10", 0, 0, {}, "not enough frame number list."},
        {"a,10", 0, 0, {}, "invalid frame number list."},
        {"-5,10", 0, 0, {}, "invalid frame number list."},
        {"0,2147483647", 0, 0, {}, "invalid frame number list."},
        {"0,99999999999", 0, 0, {}, "invalid frame number list."},
    };
    for (const auto& c : cases) {
        std::shared_ptr<Edit::Object> object;
        const std::string error = load(std::string("layer=1\nframe=") + c.frame, &object);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.frame << ": " << error;
            continue;
        }
        ASSERT_EQ(error, "") << c.frame;
        EXPECT_EQ(object->start, c.start) << c.frame;
        EXPECT_EQ(object->end, c.end) << c.frame;
        EXPECT_EQ(object->boundaries, c.offsets) << c.frame;
        // Every number item has as many values as its movement takes for these points.
        auto& number = static_cast<EffectItemNumber&>(*object->effects[0]->items[0]);
        const size_t expected = number.movement->valueCount < 0 ? c.offsets.size() + 2 : number.movement->valueCount;
        EXPECT_EQ(number.values.size(), expected) << c.frame;
    }
    // Failed objects leave nothing behind.
    scene.updateLayers();
    EXPECT_EQ(scene.getLayer(1).objects.size(), 4u);
}

// An input placed from a file brings its default output when the file names none; that output's number
// items take a value per section point like the rest, so the object saves as it reads back.
TEST_F(ObjectFile, AnOutputTheChainAddsHasAValuePerPoint) {
    System::IniFile ini;
    ini.loadMemory(("[0]\nlayer=0\nframe=0,5,10\n[0.0]\neffect.name=" + System::toUtf8(ImageInputName) + "\n").c_str());
    auto object = scene.loadObjectIniFile(ini, "0", groups, registry.get());
    ASSERT_EQ(object->effects.size(), 2u);
    EXPECT_EQ(static_cast<EffectItemNumber&>(*object->effects[0]->items[0]).values.size(), 3u);
    // The output the chain adds is the video output; its fixed items keep their one value.
    ASSERT_EQ(object->effects[1]->name, BuiltinName::VideoOutput);
    EXPECT_EQ(static_cast<Effect::VideoOutput&>(*object->effects[1]).x.values.size(), 1u);
}

TEST_F(ObjectFile, LayerNumbersFromFilesAreBounded) {
    for (const char* layer : {"-1", "10000", "2000000000", "x"}) {
        EXPECT_NE(load(std::string("layer=") + layer + "\nframe=0,10"), "") << layer;
        EXPECT_LE(scene.getLayerCount(), 1) << layer;
    }
    EXPECT_EQ(load("layer=9999\nframe=0,10"), "");
    EXPECT_EQ(scene.getLayerCount(), 10000);
}

TEST_F(ObjectFile, EffectsFlagsAndGroups) {
    std::shared_ptr<Edit::Object> a, b;
    ASSERT_EQ(load("layer=0\nframe=0,10\ncamera=0\nclipping=1\nname=名前\ngroup=1", &a), "");
    ASSERT_EQ(load("layer=0\nframe=20,30\ngroup=1", &b), "");
    EXPECT_FALSE(a->camera);
    EXPECT_TRUE(a->clipping);
    EXPECT_EQ(a->name, L"名前");
    EXPECT_TRUE(b->camera);
    EXPECT_EQ(a->group, b->group);
    ASSERT_EQ(a->effects.size(), 2u);
    EXPECT_DOUBLE_EQ(static_cast<EffectItemNumber&>(*a->effects[0]->items[0]).getUnitValue(0), 5.0);
    Edit::GroupIdTable other;
    auto fresh = other.getGroup(1);
    EXPECT_NE(fresh, a->group);

    System::IniFile ini;
    ini.loadMemory("[0]\nlayer=0\nframe=0,10\n");
    EXPECT_THROW(scene.loadObjectIniFile(ini, "0", groups, registry.get()), System::Exception);
    ini.loadMemory("[1]\nlayer=0\nframe=40,50\n[1.0]\neffect.name=無い効果\n");
    EXPECT_THROW(scene.loadObjectIniFile(ini, "1", groups, registry.get()), System::Exception);
    scene.updateLayers();
    EXPECT_EQ(scene.getLayer(0).objects.size(), 2u);
}

// A key every object or effect section must hold, missing: the object fails with the error that names
// the section and the key, and nothing of it stays.
TEST_F(ObjectFile, AMissingKeyFailsNamingItsSectionAndKey) {
    const std::string input = "effect.name=" + System::toUtf8(ImageInputName) + "\n";
    const struct {
        std::string text;
        const char* where;
    } cases[] = {
        {"[0]\nframe=0,10\n[0.0]\n" + input, "section=0 key=layer"},
        {"[0]\nlayer=0\n[0.0]\n" + input, "section=0 key=frame"},
        {"[0]\nlayer=0\nframe=0,10\n[0.0]\n値=5.0\n", "section=0.0 key=effect.name"},
        {"[0]\nlayer=0\nframe=0,10\n[0.0]\n" + input + "[0.1]\n値=5.0\n", "section=0.1 key=effect.name"},
    };
    for (const auto& c : cases) {
        System::IniFile ini;
        ini.loadMemory(c.text.c_str());
        std::string error;
        try {
            scene.loadObjectIniFile(ini, "0", groups, registry.get());
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error.find("ini file parameter undefined."), std::string::npos) << c.where << ": " << error;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
    scene.updateLayers();
    EXPECT_EQ(scene.getLayerCount() > 0 ? scene.getLayer(0).objects.size() : 0u, 0u);
}

// The readers' overlap check: spans listed in order, backwards, shuffled or nearly in order, on
// layers taken in turns and in two scenes, answer as a plain search of every span taken so far; a
// layer holding objects before the read is seeded from them.
TEST(LayerSpans, AnswerAsASearchOfEverySpanTaken) {
    std::mt19937 random(7);
    for (const char* order : {"ascending", "descending", "shuffled", "nearly"}) {
        SCOPED_TRACE(order);
        Edit::Scene first{0, 0};
        Edit::Scene second{1, 0};
        // Seeds: layer 1 of the first scene already holds two objects.
        first.createEmptyObject(nullptr, 1, 500, 520);
        first.createEmptyObject(nullptr, 1, 100, 140);
        struct Try {
            Edit::Scene* scene;
            int layer, start, end;
        };
        std::vector<Try> tries;
        for (int i = 0; i < 1500; ++i) {
            const int start = static_cast<int>(random() % 3000);
            const int length = static_cast<int>(random() % 40);
            tries.push_back({i % 3 == 2 ? &second : &first, static_cast<int>(random() % 3), start, start + length});
        }
        const std::string name = order;
        if (name == "ascending" || name == "nearly")
            std::sort(tries.begin(), tries.end(), [](const Try& a, const Try& b) { return a.start < b.start; });
        if (name == "descending")
            std::sort(tries.begin(), tries.end(), [](const Try& a, const Try& b) { return a.start > b.start; });
        if (name == "nearly")
            for (int i = 0; i < 60; ++i)
                std::swap(tries[random() % tries.size()], tries[random() % tries.size()]);
        Edit::LayerSpans spans;
        std::vector<Try> taken = {{&first, 1, 500, 520}, {&first, 1, 100, 140}};
        int free = 0;
        for (const Try& t : tries) {
            bool expected = true;
            for (const Try& o : taken)
                if (o.scene == t.scene && o.layer == t.layer && o.start <= t.end && t.start <= o.end)
                    expected = false;
            ASSERT_EQ(spans.isFree(*t.scene, t.layer, t.start, t.end), expected)
                << "scene " << t.scene->id << " layer " << t.layer << " " << t.start << "-" << t.end;
            if (expected) {
                spans.take(*t.scene, t.layer, t.start, t.end);
                taken.push_back(t);
                ++free;
            }
        }
        EXPECT_GT(free, 300);
        EXPECT_LT(free, 1400);
    }
}

} // namespace
