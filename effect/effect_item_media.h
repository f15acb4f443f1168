#pragma once
// Items that refer to things outside the effect: a figure of the figure list or a file (combo file,
// figure select), a mask that is a figure, a file or a scene, a media source that is a file or a
// scene, and the object on another layer that cameras and lights aim at.
//
// Scenes are looked up through the edit model's hooks (effect/effect_host.h); without a project
// there are no scenes. Threads: as every item (effect/effect_item.h).

#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/output_view.h"
#include "media/select_shared_list.h"

#include <functional>
#include <memory>
#include <string>

namespace Resource {
class FigureList;
}
namespace Media {
class ResourceBuffer;
}
namespace Render {
class RenderingObject;
}

namespace Effect {

class EffectItemMaskSelect;
class EffectItemMediaFile;

// The render-time reads of the mask and media items: they need the media caches and the render
// context, which the render engine installs here while it lives. Empty: no pictures, no preloads.
// Called on the render workers under the shared edit lock.
struct MediaItemRenderAccess {
    using Image = std::shared_ptr<Media::ResourceBuffer>;
    std::function<Image(const EffectItemMaskSelect&, Render::RenderingObject&, int width, int height)> getMaskImage;
    std::function<void(const EffectItemMaskSelect&, Render::RenderingObject&)> preloadMaskImage;
    std::function<Image(const EffectItemMediaFile&, Render::RenderingObject&, bool loop)> getImage;
    std::function<void(const EffectItemMediaFile&, Render::RenderingObject&, bool loop)> preloadImage;
};
MediaItemRenderAccess& mediaItemRenderAccess();

// A figure of a choice list (index >= 0) or a file (index -1).
class EffectItemComboFile : public EffectItem {
public:
    EffectItemComboFile(std::vector<EffectItem*>& owner, ItemLabel label, const SelectSharedList* list,
                        int32_t index, const wchar_t* filter, uint8_t type);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // The figure's name, or the file path; a figure missing from the list throws "invalid map<K, T> key".
    std::string toString() const override;
    // A figure name selects the figure; a text holding "." becomes the file; anything else is ignored.
    void fromString(const std::string& text) override;
    // Up to two characters are a figure index (one not in the list selects the lowest).
    void fromZnoString(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                       bool flag) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;
    const wchar_t* getFilePath() const override;
    // A non-empty path becomes the file (expanded); an empty one changes nothing.
    void setFilePath(const wchar_t* path) override;
    // The figure's name, or the file's name without its folder.
    const wchar_t* getDisplayName() const;

    const SelectSharedList* list;
    const wchar_t* filter;
    int32_t index;
    std::wstring path;

protected:
    EffectItemComboFile(const EffectItemComboFile&) = default;
    void selectFigure(int32_t key);
};

// The figure choice of the figure and mask effects (13; 17 when a script header declares it).
class EffectItemFigureSelect : public EffectItemComboFile {
public:
    // The named figure, or key 1 without a name; an unknown name throws the standard
    // "invalid unordered_map<K, T> key" error. figures: null for the render resource service's list.
    EffectItemFigureSelect(std::vector<EffectItem*>& owner, ItemLabel label, const wchar_t* defaultFigure = nullptr,
                           uint8_t type = 13, const Resource::FigureList* figures = nullptr);
    std::unique_ptr<EffectItem> clone() const override;

    const Resource::FigureList* owner;

protected:
    EffectItemFigureSelect(const EffectItemFigureSelect&) = default;
};

// A mask: a figure, an image file (or "*"-named buffer of the render) or a scene.
class EffectItemMaskSelect : public EffectItem {
public:
    EffectItemMaskSelect(std::vector<EffectItem*>& owner, ItemLabel label, const SelectSharedList* list,
                         int32_t index = 1, EffectItem* companion = nullptr);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // A figure name, else a scene name of the project, else a text holding "." or beginning with "*".
    void fromString(const std::string& text) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;
    const wchar_t* getFilePath() const override;
    void setFilePath(const wchar_t* path) override;
    // An existing scene: scene = id, no figure; otherwise no scene and the lowest figure key.
    void setScene(int id);
    // The mask as a GPU picture at width x height: the figure drawn, the image file, a named buffer
    // of the render ("*" + name), or the scene's frame at the mask time; null for nothing.
    std::shared_ptr<Media::ResourceBuffer> getMaskImage(Render::RenderingObject& context, int width, int height) const;
    // Has the caches load ahead what getMaskImage will need.
    void preloadMaskImage(Render::RenderingObject& context) const;

    const SelectSharedList* list;
    int32_t index;
    int32_t scene = -1;
    std::wstring path;
    EffectItem* companion;

protected:
    EffectItemMaskSelect(const EffectItemMaskSelect&) = default;
};

// A media source: an image or movie file, or a scene.
class EffectItemMediaFile : public EffectItem {
public:
    // The filter of the file dialog: the input service's image and video filters; empty without one.
    static std::function<std::wstring()>& filterSource();

    EffectItemMediaFile(std::vector<EffectItem*>& owner, ItemLabel label);
    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // The path, else the scene's name, else empty.
    std::string toString() const override;
    // A scene's name selects the scene; a text holding "." becomes the file; anything else is ignored.
    void fromString(const std::string& text) override;
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;
    const wchar_t* getFilePath() const override;
    void setFilePath(const wchar_t* path) override;
    void setScene(int id);

    // Seconds into the media for a time since the object's start: without loop, or while the media
    // is no longer than one frame, the time itself; with loop, its floating remainder by the media's
    // duration (seconds, as the caller found it for the file or scene; <= 0 keeps the time).
    static double getMediaTime(double elapsed, bool loop, int32_t length, double duration);
    // The still image, the movie frame at the object's time or the scene's frame, as a GPU picture;
    // null when there is no source.
    std::shared_ptr<Media::ResourceBuffer> getImage(Render::RenderingObject& context, bool loop) const;
    // The same choice, asked for ahead without waiting.
    void preloadImage(Render::RenderingObject& context, bool loop) const;

    std::wstring filter;
    std::wstring path;
    int32_t scene = -1;
    int32_t length = 0;

protected:
    EffectItemMediaFile(const EffectItemMediaFile&) = default;
};

// A number whose values are layer numbers (one per section point), with the target position it finds
// there carried by three numbers outside the effect's item vector.
class EffectItemLayerObject : public EffectItemNumber {
public:
    EffectItemLayerObject(std::vector<EffectItem*>& owner, ItemLabel label, double defaultValue, double min,
                          double max);
    std::unique_ptr<EffectItem> clone() const override;

    // For every value (a 1-based layer number per section point) stores in x, y, z the position of
    // the media object on that layer at the context's frame, or fallback for 0, a layer out of
    // range or one without such an object; returns x, y, z at the context's time. So a target that
    // changes layer between section points moves by the item's movement. Render threads.
    Float3 getTargetPosition(const Render::ValueContext& context, const Float3& fallback);
    // Finds the position on a 0-based layer for the context; installed by the object effects (the
    // camera control). Empty: every layer gives the fallback.
    using TargetFinder = std::function<bool(const Render::ValueContext& context, int32_t layer, Float3& position)>;
    static TargetFinder& targetFinder();

    std::vector<EffectItem*> members;
    EffectItemNumber x{members, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{members, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{members, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup group{members, L"Group", {&x, &y, &z}, true};

protected:
    EffectItemLayerObject(const EffectItemLayerObject& other);
};

} // namespace Effect
