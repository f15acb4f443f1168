#pragma once
// One timeline of the project: its layer slots and objects (through Edit::LayerObjectManager), its own
// undo history, and its settings (size, rates, cursor, view, grid, tempo, camera view, selection).
//
// Created by Edit::Project::getOrCreateScene and held by shared pointers (the project, the edit
// service, render requests, undo items may hold it longer).
//
// Threads: changed on the UI thread inside an Edit::UpdateSection; read by render workers inside an
// Edit::ReadSection. playing and playFrame belong to the player.

#include "core/ini_file.h"
#include "edit/frame_zoom.h"
#include "edit/layer_object_manager.h"
#include "edit/undo_item.h"
#include "effect/camera_view.h"
#include "window/window_menu.h"

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Edit {

class Object;

class Scene : public LayerObjectManager {
public:
    // A scene with the scene defaults of the settings service (section "Edit"), or the built-in
    // defaults while there is no settings service.
    Scene(int32_t id, int32_t displayOrder);
    ~Scene();

    Undo::UndoHistory undoHistory;
    std::wstring name;
    int32_t id;
    int32_t rate = 30;
    int32_t scale = 1;
    int32_t width = 1920;
    int32_t height = 1080;
    std::array<float, 4> background = {0, 0, 0, 0}; // alpha 0: no background colour
    int32_t audioRate = 44100;
    int32_t cursorFrame = 0;
    int32_t cursorLayer = 0;
    bool playing = false;
    int32_t playFrame = 0;
    std::shared_ptr<Object> focusObject;
    int32_t rangeStart = -1;
    int32_t rangeEnd = -1;
    float tempoBpm = 120.0f;
    int32_t tempoBeat = 4;
    float tempoOffset = 0.0f;
    std::vector<int32_t> gridX = {16, -16};
    std::vector<int32_t> gridY = {16, -16};
    int32_t gridWidth = 200;
    int32_t gridHeight = 200;
    float gridStep = 200.0f;
    float gridRange = 10000.0f;
    Effect::CameraView cameraView;
    int32_t displayFrame = 0;
    int32_t visibleFrames = 0;
    int32_t displayLayer = 0;
    int32_t visibleLayers = 0;
    FrameZoom displayZoom;
    std::vector<std::shared_ptr<Object>> selection;
    Object* rememberedAnchor = nullptr; // not owned
    bool selectionHasLayerRange = false;
    int32_t selectionLastLayer = 0;
    int32_t displayOrder;

    // The object at frame on layer carrying the media kind (0 any, 1 video, 2 audio, 3 video or audio,
    // 4 camera, 5 none), or the shared empty pointer; hidden layers and disabled objects give none.
    const std::shared_ptr<Object>& findLayerObject(int layer, int frame, int kind);

    // Adds an object to the selection: an object already selected becomes the remembered anchor; an
    // object of a locked layer is left out.
    void addToSelection(const std::shared_ptr<Object>& object);
    // Selects the object with every member of its group that is on a layer; false (nothing changed)
    // when the object is already selected.
    bool selectObjectWithGroup(const std::shared_ptr<Object>& object);

    // The target objects of a command are the selection, or, when it is empty, the focus object while
    // it is on a layer. Whether predicate holds for one of them (selection order).
    bool anyTargetObject(const std::function<bool(Object*)>& predicate) const;
    // The other selected objects that hold an effect of the same define (same name) as effect at the
    // same index of their chain as in object's chain, with that effect. Empty when nothing is selected
    // or effect is not in object's chain.
    std::vector<std::pair<std::shared_ptr<Object>, std::shared_ptr<Effect::EffectBase>>>
    getSameEffectList(const Object& object, const Effect::EffectBase& effect) const;
    // The same, the effects alone.
    std::vector<std::shared_ptr<Effect::EffectBase>> getSameEffects(const Object& object,
                                                                    const Effect::EffectBase& effect) const;
    // The other selected objects whose top effect is of the same define as object's, each with an empty
    // effect.
    std::vector<std::pair<std::shared_ptr<Object>, std::shared_ptr<Effect::EffectBase>>>
    getSameTopEffectList(const Object& object) const;

    // Copies source's settings (not name, id, display order, selections, focus or visible counts), its
    // layer records up to its last used layer and its objects (new ones, with new groups mirroring the
    // source's, without names) into this new, empty scene, and refreshes it. No undo is recorded.
    void copyFrom(const Scene& source);

    // The scene keys of a project or scene file (without "scene", which the caller handles). Throws the
    // value readers' errors and "invalid scene parameter." for sizes and rates out of range.
    void loadIniSection(const System::IniFile::SectionRef& section);
    void saveIniSection(System::IniFile::Save& writer, int sceneId) const;
    // The header of a zno file: width, height, rate, scale (required), audio_rate (48000 when
    // missing), each within the file limits; the name, or the default scene name when empty. A refused
    // value leaves the scene as it was.
    void loadZnoHeader(const System::IniFile::SectionRef& section, const std::wstring& sceneName);

    // Appends the scene popup menu of scene to menu (edit/scene_menu.cpp): new, delete (greyed for the
    // root), duplicate; copy and paste (greyed while no copied scene exists) for a menu scene number of
    // 0 or more; rename, settings; scene from file, scene to file. number is -1 from the timeline's
    // scene button, the scene's id from a scene-list entry; new scenes go before it. Returns the last
    // item.
    static Window::BaseMenu::Item insertSceneMenu(const std::shared_ptr<Scene>& scene, Window::BaseMenu& menu,
                                                  int number);

    // The summary the scene list and the scene buttons show: name, total time, size and rates.
    std::wstring getToolTipText() const;
    // Shows it in the shared tool tip at the mouse (through Edit::editHooks().showToolTip).
    void showToolTip() const;

    // Frames per second of rate / scale through the "FrameRate" presets of system.conf.
    static double frameRateToDouble(int32_t rate, int32_t scale);
    static void doubleToFrameRate(int32_t& rate, int32_t& scale, double fps);

    // Limits of values read from files: beyond them a scene would make the render allocate without bound.
    static constexpr int32_t MaxSize = 16384;
    static constexpr int32_t MaxAudioRate = 768000;
};

} // namespace Edit
