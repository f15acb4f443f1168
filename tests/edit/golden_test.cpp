// A project built only through update sections with undo steps: saved, compared with the golden file,
// loaded into a fresh edit service and saved again byte for byte; every step undone leaves every scene
// without objects, every step redone gives the golden file again.

#include "core/text.h"
#include "edit/effect_manager.h"
#include "edit/object_section.h"
#include "tests/edit/chain_support.h"
#include "tests/edit/edit_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace EditTest;
using Edit::EffectManager;
using Edit::UpdateSection;

using TestText::wide;

// Gives each case fresh edit services beside ChainFixture's registry, plus a temporary folder for
// the saved files.
class Golden : public ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        services = std::make_unique<::Test::EditServices>();
    }
    // Services go before the base tear-down, the reverse of their creation after the base set-up.
    void TearDown() override {
        services.reset();
        ChainFixture::TearDown();
    }
    Edit::EditService& edit() { return services->edit(); }
    Undo::UndoService& undo() { return services->undo(); }

    // One command: a new object with its effects.
    std::shared_ptr<Edit::Object> create(int layer, int start, int end, std::initializer_list<const wchar_t*> effects) {
        // Each helper opens its own UpdateSection with an undo step, so every call is one step to
        // undo or redo.
        UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        auto object = section.scene().createEmptyObject(registry.get(), layer, start, end);
        for (const wchar_t* name : effects)
            EffectManager::setEffectByName(*object, name);
        // Recorded once the effects are set, so the step holds the finished object.
        undo().pushObjectCreate(object);
        return object;
    }
    // One command: a section point with the values at that frame.
    void addSection(const std::shared_ptr<Edit::Object>& object, int frame) {
        UpdateSection section(edit());
        section.openUndoStep();
        // The object is recorded before the point is added, and the values are read at the frame
        // beforehand, so the new point carries the values the object already had there.
        undo().pushObjectSection(object);
        auto values = EffectManager::getItemValuesAt(*object, frame, false);
        Edit::ObjectSection::addSection(*object, frame, &values);
    }
    template <class Change>
    void command(Change change) {
        UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        change(section);
    }

    void build() {
        edit().project.path = L"/projects/golden.kvp2";
        {
            // Opened without an undo step.
            UpdateSection section(edit());
            section.scene().background = {1.0f, 0.5f, 0.0f, 1.0f};
        }
        auto a = create(0, 0, 99, {ImageInputName, VideoFilterName});
        addSection(a, 30);
        addSection(a, 60);
        command([&](UpdateSection&) {
            // Each undo record is pushed before the change it covers is made.
            undo().pushEffectUpdate(a->effects[0]);
            undo().pushObjectUpdate(a);
            static_cast<EffectItemNumber&>(*a->effects[0]->items[0]).setValue(12.5, 1);
            a->name = L"タイトル";
        });
        auto b = create(2, 10, 40, {SoundInputName, BothFilterName});
        auto c = create(2, 50, 80, {MovieInputName});
        command([&](UpdateSection&) {
            undo().pushObjectFlag(b);
            undo().pushObjectFlag(c);
            undo().pushObjectGroup(b);
            undo().pushObjectGroup(c);
            b->camera = false;
            c->clipping = true;
            // One shared group object is given to both b and c.
            auto group = std::make_shared<Edit::Group>();
            Edit::Group::setGroup(*b, group);
            Edit::Group::setGroup(*c, group);
        });
        auto control = create(4, 0, 120, {BuiltinName::GroupControl});
        command([&](UpdateSection&) {
            undo().pushObjectLayerRange(control);
            static_cast<GroupControl&>(*control->effects[0]).layerRange.value = 3;
        });
        command([&](UpdateSection& section) {
            auto two = section.scene().getLayer(2).layer;
            auto three = section.scene().getLayer(3).layer;
            undo().pushLayerUpdate(two);
            undo().pushLayerUpdate(three);
            two->name = L"音";
            two->volume = 80.0f;
            three->lock = true;
        });

        // The second scene, made current.
        {
            // sceneEvent and sceneId go with the switch to scene 1, made current before d is
            // created.
            UpdateSection section(edit());
            section.sceneEvent = true;
            section.sceneId = 1;
            edit().setCurrentScene(1);
            Edit::Scene& second = edit().currentScene();
            second.name = L"場面";
            second.width = 640;
            second.height = 360;
            second.rate = 30000;
            second.scale = 1001;
            second.cameraView.eye = {1, 2, -500, 1};
            second.cameraView.target = {10, 20, 30, 1};
        }
        auto d = create(1, 5, 25, {ImageInputName});
        addSection(d, 15);
        // Set outside any section, so it takes no undo step.
        edit().project.pluginData["拡張"]["key"] = "value";
    }

    static size_t objectCount(const Edit::Scene& scene) {
        size_t count = 0;
        for (int i = 0; i < scene.getLayerCount(); ++i)
            count += scene.getLayer(i).objects.size();
        return count;
    }
    // Runs while canUndo is true; the test calls it again after updateScene to reach the other
    // scene's steps.
    void undoAll() {
        while (undo().canUndo())
            undo().undo();
    }
    void redoAll() {
        while (undo().canRedo())
            undo().redo();
    }

    std::unique_ptr<::Test::EditServices> services;
    ::Test::TempDir dir;
};

TEST_F(Golden, BuildSaveLoadUndoRedo) {
    build();
    const auto first = dir / "first.kvp2";
    ASSERT_TRUE(edit().saveProject(wide(first), true));
    const std::string written = ::Test::readFile(first);
    const auto golden = std::filesystem::path(KORVEL_EDIT_TEST_DATA) / "golden.kvp2";
    // With KORVEL_UPDATE_GOLDEN set the golden file is first rewritten from this run, so the
    // comparison below then holds by construction.
    if (std::getenv("KORVEL_UPDATE_GOLDEN"))
        ::Test::writeFile(golden, written);
    EXPECT_EQ(written, ::Test::readFile(golden));

    // Undo every step of each scene: the objects go, the scenes stay.
    undoAll();
    // The first undoAll stops at the current scene's steps; switching to scene 0 lets the second
    // reach scene 0's.
    edit().updateScene(0);
    undoAll();
    EXPECT_EQ(edit().project.scenes.size(), 2u);
    for (const auto& [id, scene] : edit().project.scenes)
        EXPECT_EQ(objectCount(*scene), 0u) << id;
    // Undoing the layer update leaves layer 2 of scene 0 at its defaults again.
    EXPECT_TRUE(edit().project.getScene(0)->getLayer(2).layer->isDefault());

    // Redo every step: the golden file again.
    redoAll();
    // Redo runs the other way: scene 0's steps first, then scene 1's after updateScene(1).
    edit().updateScene(1);
    redoAll();
    const auto redone = dir / "redone.kvp2";
    ASSERT_TRUE(edit().saveProject(wide(redone), true));
    EXPECT_EQ(::Test::readFile(redone), written);

    // A fresh program opens it and writes the same bytes.
    services->restart();
    // restart replaced the services, so loading starts from nothing and must restore scene 1 as
    // current.
    ASSERT_TRUE(edit().loadProject(wide(first), false, false, false));
    EXPECT_EQ(edit().currentScene().id, 1);
    const auto again = dir / "again.kvp2";
    ASSERT_TRUE(edit().saveProject(wide(again), true));
    EXPECT_EQ(::Test::readFile(again), written);
}

} // namespace
