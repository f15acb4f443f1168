#pragma once
// The services an edit model test needs, in the order the program creates them: event service, undo
// service, edit service. Message boxes are answered by answerBoxes (IDCANCEL by default) and counted.

#include "core/event_service.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "platform/window/message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Test {

// The services themselves, for fixtures that derive from another fixture.
class EditServices {
public:
    EditServices() {
        // The recent-project list outlives a service in history.ini: every test starts without one.
        std::filesystem::remove(::Test::appDataDir() / "history.ini");
        Platform::setMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return answer;
        });
        events = std::make_unique<Event::EventService>();
        undoHolder = std::make_unique<System::Singleton<Undo::UndoService>>();
        editHolder = std::make_unique<System::Singleton<Edit::EditService>>();
    }
    ~EditServices() {
        editHolder.reset();
        undoHolder.reset();
        events.reset();
        Platform::setMessageBoxHook(nullptr);
        Edit::editHooks() = Edit::EditHooks();
        std::filesystem::remove(::Test::appDataDir() / "history.ini");
    }

    Edit::EditService& edit() { return System::Singleton<Edit::EditService>::get(); }
    Undo::UndoService& undo() { return System::Singleton<Undo::UndoService>::get(); }
    Edit::Scene& scene() { return edit().currentScene(); }

    // An object without effects placed inside its own update section with an undo step.
    std::shared_ptr<Edit::Object> createObject(int layer, int start, int end) {
        Edit::UpdateSection section(edit());
        section.openUndoStep();
        section.layerRefresh = true;
        auto object = section.scene().createEmptyObject(nullptr, layer, start, end);
        undo().pushObjectCreate(object);
        return object;
    }

    // Makes the services again (a fresh start of the program); boxes stay answered.
    void restart() {
        editHolder.reset();
        undoHolder.reset();
        events.reset();
        events = std::make_unique<Event::EventService>();
        undoHolder = std::make_unique<System::Singleton<Undo::UndoService>>();
        editHolder = std::make_unique<System::Singleton<Edit::EditService>>();
    }

    int answer = Platform::IDCANCEL;
    std::vector<std::wstring> boxes;
    std::unique_ptr<Event::EventService> events;
    std::unique_ptr<System::Singleton<Undo::UndoService>> undoHolder;
    std::unique_ptr<System::Singleton<Edit::EditService>> editHolder;
};

class EditFixture : public ::testing::Test, public EditServices {};

} // namespace Test
