#pragma once
// The object list window: one row per layer for the objects of the current scene under the frame
// cursor, filtered by the kind and media of each object's first effect (five keys of section
// "Window.object.list"). A row shows the object's icon and name with two toggles (enable, lock);
// pressing it focuses and selects its object, right-clicking opens the edit menu of the selection.
// A selection made here lasts while Ctrl is held (the row holds the Ctrl key through the mouse
// service and gives the selection back to Edit::EditService::resetSelectionOnClick when it ends).
//
// One instance (System::Singleton) made by the entry function; recreateClient makes it again. It
// follows the object, cursor-frame and scene lists of the event service while it lives and is shown.
// UI thread only; the collection reads the scene without the edit lock, as every edit runs here.

#include "core/config.h"
#include "ui/panels/list_panel_component.h"

#include <memory>
#include <string>
#include <vector>

namespace Edit {
class EditService;
class Object;
}

namespace Component {

class ObjectListComponent;

class ObjectButtonControl : public Control::ButtonControl,
                            public Control::ListItemBase,
                            public Resource::FontResource {
public:
    ObjectButtonControl(ObjectListComponent& owner, Control::ListItemControl& list);

    // A new object recomputes the icon; the toggles always read the object again.
    void setObject(const std::shared_ptr<Edit::Object>& object);
    // The text of the row: the object's own name, else its first effect's display name (the second
    // effect's for a filter object holding one).
    std::wstring rowName() const;
    // The hover text: layer name, " : ", the first effect's display name.
    std::wstring hoverText() const;

    void procPaint() override;
    void procMove() override;
    void procLeftDown(int x, int y) override;
    void procCaptureLost() override;
    void procKeyUp() override;
    void procContextMenu(int x, int y) override;
    void procHover() override;

    ObjectListComponent& owner;
    std::shared_ptr<Edit::Object> object;
    // Resource id of the row icon in the style icon set.
    int iconResource = 0;
    // Checked: the first effect is not disabled.
    Control::CheckButtonControl enableToggle;
    // Checked: the first effect is locked; hidden for audio objects.
    Control::CheckBitmapButtonControl lockToggle;

private:
    void placeToggles();
    Platform::Brush* backgroundBrush();
};

class ObjectListComponent : public ListPanelComponent {
public:
    ObjectListComponent();
    ~ObjectListComponent() override;
    // The live window, null before its creation and after its release.
    static ObjectListComponent* current();

    void procContextMenu(int x, int y) override;
    void appendWindowMenu(Window::PopupMenu& menu) override;
    // Throws "singleton instance not created." without an instance.
    void recreateClient() override;

    // Collects the objects and brings the rows in line (reusing them when the count holds).
    void rebuild() override;
    // The objects under the cursor frame that the five keys let through, top layer first.
    void collectObjects();
    // Repaints the rows (selection and focus shown anew).
    void repaintRows();
    // The menu of a right click: paste alone while nothing is selected, else the edit and group items;
    // then the window menu.
    void showContextMenu();
    // The submenu "オプション" with the five display keys.
    void appendOptions(Window::BaseMenu& menu);
    // Row index (top first), null past the last.
    ObjectButtonControl* row(size_t index) const;

    // Settings of section "Window.object.list".
    int displayVideoObject = 1;
    int displayAudioObject = 1;
    int displayControlObject = 1;
    int displayFilterObject = 1;
    int displayMediaObject = 1;
    System::Config::ParameterList settings{"Window.object.list"};
    System::Config::Int displayVideoObjectParameter{settings, "DisplayVideoObject", displayVideoObject, 1};
    System::Config::Int displayAudioObjectParameter{settings, "DisplayAudioObject", displayAudioObject, 1};
    System::Config::Int displayControlObjectParameter{settings, "DisplayControlObject", displayControlObject, 1};
    System::Config::Int displayFilterObjectParameter{settings, "DisplayFilterObject", displayFilterObject, 1};
    System::Config::Int displayMediaObjectParameter{settings, "DisplayMediaObject", displayMediaObject, 1};

    std::vector<std::shared_ptr<Edit::Object>> objects;
};

} // namespace Component
