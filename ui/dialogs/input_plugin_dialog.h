#pragma once
// The input readers in the order they are tried for an extension, each with the extensions it
// takes: rows dragged or moved by the context menu, extensions edited in place, a reader's own
// settings window opened from the context menu. OK renumbers the priorities, stores the extension
// lists, drops every cache that holds media read through the readers and rebuilds the input
// service's tables. UI thread only.

#include "window/dialog/dialog_template.h"
#include "window/dialog/list_view_item.h"

#include <string>

namespace Plugin {
class InputPlugin;
class InputService;
} // namespace Plugin

namespace Dialog {

class InputPluginDialog : public DialogTemplate {
public:
    class InputPluginItem : public DialogItemListViewBase::Item {
    public:
        explicit InputPluginItem(Plugin::InputPlugin* reader);
        std::wstring getText(int column) override;
        void beginEdit(int column, DialogItem& editor) override;
        void endEdit(int column, DialogItem& editor) override;
        // The extensions of the reader's own file filter.
        void resetExtensions();

        std::wstring name;
        std::wstring extensions;
        Plugin::InputPlugin* plugin;
    };

    // Keeps only ASCII letters, digits, ",", "_" and "-".
    static std::wstring filterExtensions(const std::wstring& text);

    // true after OK.
    bool show();

    DialogItemListView<InputPluginItem>* list = nullptr;
    Window::BaseMenu::Item settingItem;

private:
    void showPluginSetting(InputPluginItem& row);
    void apply(Plugin::InputService& input);
};

} // namespace Dialog
