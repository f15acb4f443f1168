// The tip shown when the mouse rests on an anchor of the preview: what the anchor is or whose it is.

#include "ui/preview/preview_control.h"

#include "edit/edit_service.h"
#include "edit/object.h"
#include "effects/object/camera_control.h"
#include "ui/preview/preview_services.h"
#include "window/tool_tips.h"

#include <string>

namespace Component {

std::wstring anchorHoverText(const Anchor::AnchorItem& item, const std::wstring& layerName) {
    if (item.section == Effect::AnchorClippingView)
        return L"クリッピングオブジェクトの視覚化";
    if (item.section == Effect::CameraControl::FreeViewAnchor)
        return L"カメラ制御の視点モードを切り替え\n緑色:カメラ視点\n白色:カメラ視点(編集不可)\n灰色:編集用視点(自由移動)";
    if (item.flags & Effect::AnchorSizeHandle)
        return item.flags & Effect::AnchorSizeOfInput ? L"サイズの変更" : L"拡大率の変更";
    const Edit::Object* object = item.object.get();
    Effect::EffectBase* effect = item.effect.get();
    if (!object || !effect || object->effects.empty())
        return {};
    std::wstring name;
    if (effect != object->effects.front().get() && effect->kind != Effect::KindOutput) {
        name = effect->getDisplayName();
    } else if (!object->name.empty()) {
        name = object->name;
    } else {
        Effect::EffectBase* named = object->effects.front().get();
        if (std::wstring(named->name) == L"フィルタオブジェクト" && object->effects.size() >= 2)
            named = object->effects[1].get();
        name = named->getDisplayName();
    }
    return layerName + L" : " + name;
}

void PreviewVideoControl::procHover() {
    const Anchor::AnchorItem* item = hover.item;
    // Only anchors placed from their own points say what they are.
    if (!item || !item->effect || !item->object || item->object->layer < 0 || item->screenPoints.empty() ||
        !(item->flags & Anchor::FlagProjected))
        return;
    Edit::EditService* edit = editService();
    const std::wstring text = anchorHoverText(*item, edit ? edit->getLayerName(item->object->layer) : std::wstring());
    if (!text.empty())
        Window::ToolTips::showAtCursor(text, 0);
}

} // namespace Component
