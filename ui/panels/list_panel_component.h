#pragma once
// What the list panels (the object list and the scene list) share: a window client with a title
// header over a Control::ListItemControl of rows, each row a button of the style height
// "ListItemHeight" plus a 2-pixel "Grouping" line with an icon of the style icon set and a name cut
// with an ellipsis. While hidden the panel neither paints nor rebuilds its rows; showing it rebuilds
// them. UI thread only.

#include "core/event_service.h"
#include "core/tables.h"
#include "media/resource_service.h"
#include "window/control/button_control.h"
#include "window/control/list_item_control.h"
#include "window/control/text_control.h"
#include "window/window_client.h"

#include <string>

namespace Component {

class ListPanelComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    // placement: the layout of the first start (the table's entry for section).
    ListPanelComponent(const wchar_t* title, const char* section, const System::Table::WindowPlacement& placement);

    void procPaint() override;
    void procMove() override;
    void setVisible(bool visible) override;
    // Makes the rows again (or re-points them) from the edit model; nothing while hidden.
    virtual void rebuild() = 0;
    // After the rows changed: sorted by their keys, laid out, the window repainted.
    void showRows();

    Window::ControlContainer children;
    Control::TitleHeaderControl header;
    Control::ListItemControl list;
};

// A row's own drawing, inside its paint scope: the background over the top H = "ListItemHeight"
// pixels, the icon (a resource id of the style icon set; none when the set lacks it) in the square
// inset by 3 pixels, the name from x = H centred in H and cut with an ellipsis at nameWidth, and the
// "Grouping" line below.
void drawListRow(Control::ButtonControl& row, Resource::TextFormatList& formats, Platform::Brush* background,
                 int iconResource, const std::wstring& name, int nameWidth);
// The row height of the list panels: "ListItemHeight" + 2.
int listRowHeight();

} // namespace Component
