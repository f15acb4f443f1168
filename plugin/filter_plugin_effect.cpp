/*
 * Turns a filter plug-in's item records into effect items and calls the plug-in's video or audio
 * function under its mutex. The constructor builds one item per record, in record order, into
 * owned_. updateTableItems pairs owned_[i] with records[i] to write each item's current value into
 * the plug-in's record. processVideo and processAudio hold callMutex, refresh the records and wrap
 * the plug-in call in a FilterVideoCall or FilterAudioCall. They return the picture or block the
 * call ends with, or an empty result when the call fails.
 */
#include "plugin/filter_plugin_effect.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/text.h"
#include "effect/effect_block.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "plugin/filter_plugin_call.h"
#include "render/rendering_object.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace Plugin {

namespace {

using ItemType = FilterPlugin::ItemType;

// The item of a record's type, or the effect item error when the classes do not match.
template <typename T>
T& itemAs(Effect::EffectItem& item) {
    // A record type that no longer matches its item's class throws here, instead of reading the
    // item as the wrong type.
    auto* typed = dynamic_cast<T*>(&item);
    if (!typed)
        throw System::makeException("Effect::EffectItem::to", "invalid effect item type.");
    return *typed;
}

} // namespace

FilterPluginEffect::FilterPluginEffect(std::shared_ptr<FilterPlugin> source)
    : EffectBase(source->name.c_str(), source->kind, source->media), plugin(std::move(source)), table(&plugin->table) {
    // Only filter-kind effects become filter objects, and only when the plug-in's table sets the
    // flag.
    if ((plugin->table.flag & FILTER_PLUGIN_FLAG_FILTER_OBJECT) && kind == Effect::KindFilter)
        filterObject = 1;
    for (FilterPlugin::ItemRecord& record : plugin->records) {
        std::unique_ptr<Effect::EffectItem> item;
        switch (record.type) {
        case ItemType::Track:
            item = std::make_unique<Effect::EffectItemNumber>(items, record.name, record.track[0], record.track[1],
                                                              record.track[2], record.track[3]);
            break;
        case ItemType::Check:
            item = std::make_unique<Effect::EffectItemCheck>(items, record.name, record.integer != 0);
            break;
        case ItemType::Color:
            // Only the low 24 bits are kept, so 0x12FF8000 becomes 0xFF8000.
            item = std::make_unique<Effect::EffectItemColor>(items, record.name, uint32_t(record.integer) & 0xFFFFFF);
            break;
        case ItemType::Select:
            item = std::make_unique<Effect::EffectItemSelect>(items, record.name, record.integer, record.selectList);
            break;
        case ItemType::File:
            item = std::make_unique<Effect::EffectItemFile>(items, record.name, record.path, record.filter.c_str());
            break;
        case ItemType::Data:
            // A negative size counts as too large.
            item = std::make_unique<Effect::EffectItemData>(
                items, record.name, record.dataSize < 0 ? SIZE_MAX : size_t(record.dataSize),
                record.dataInitial.empty() ? nullptr : record.dataInitial.data());
            break;
        case ItemType::Group: {
            auto group = std::make_unique<Effect::EffectItemGroupLabel>(items, record.name);
            // A nonzero integer shows the group label; 0 hides it.
            group->hidden = record.integer ? 0 : 1;
            item = std::move(group);
            break;
        }
        case ItemType::Unknown:
            throw System::makeExceptionFormat("Plugin::FilterPluginEffect::FilterPluginEffect", "invalid item type",
                                              L"[%ls] %ls", plugin->name.c_str(), record.name.c_str());
        }
        // One item per record, pushed in record order; updateTableItems depends on this index
        // pairing.
        owned_.push_back(std::move(item));
    }
}

FilterPluginEffect::~FilterPluginEffect() = default;

std::shared_ptr<Effect::EffectBase> FilterPluginEffect::create() { return Effect::makeEffect<FilterPluginEffect>(plugin); }

void FilterPluginEffect::updateTableItems(const Render::RenderingObject& context) {
    // Bounded by both sizes, so a length mismatch stops at the shorter list instead of indexing
    // past it.
    for (size_t i = 0; i < owned_.size() && i < plugin->records.size(); ++i) {
        FilterPlugin::ItemRecord& record = plugin->records[i];
        Effect::EffectItem& item = *owned_[i];
        switch (record.type) {
        case ItemType::Track: {
            // The plug-in sees the value as the item's single-precision value.
            const double value = double(float(itemAs<Effect::EffectItemNumber>(item).getValue(context)));
            static_cast<FILTER_ITEM_TRACK*>(record.address)->value = value;
            break;
        }
        case ItemType::Check:
            static_cast<FILTER_ITEM_CHECK*>(record.address)->value = itemAs<Effect::EffectItemCheck>(item).value != 0;
            break;
        case ItemType::Color: {
            const auto& color = itemAs<Effect::EffectItemColor>(item);
            // Packed as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000.
            static_cast<FILTER_ITEM_COLOR*>(record.address)->value = (color.red << 16) | (color.green << 8) | color.blue;
            break;
        }
        case ItemType::Select:
            static_cast<FILTER_ITEM_SELECT*>(record.address)->value = itemAs<Effect::EffectItemSelect>(item).selected;
            break;
        case ItemType::File:
            // The UTF-16 copy lives in the record, so the pointer handed to the plug-in stays
            // valid until the next update overwrites it.
            record.currentPath = System::toUtf16(itemAs<Effect::EffectItemFile>(item).path);
            static_cast<FILTER_ITEM_FILE*>(record.address)->value = record.currentPath.c_str();
            break;
        case ItemType::Data:
            // A copy: the plug-in may write through the pointer, and the item is read by other workers.
            record.currentData = itemAs<Effect::EffectItemData>(item).bytes;
            static_cast<FILTER_ITEM_DATA*>(record.address)->value = record.currentData.data();
            break;
        case ItemType::Group:
            break;
        case ItemType::Unknown:
            throw System::makeException("Plugin::FilterPluginEffect::updateTableItems", "invalid item type");
        }
    }
}

Effect::EffectBase::Image FilterPluginEffect::processVideo(Render::RenderingObject& context, const Image* image,
                                                           const char* place) {
    // Held across the item update and the plug-in call, so two workers never share the records or
    // the plug-in's state at once.
    std::lock_guard lock(plugin->callMutex);
    updateTableItems(context);
    // Made before the plug-in runs: the call captures GL state and becomes current for the host
    // functions. Its destructor undoes both after takeImage on every return path.
    FilterVideoCall call(context, image ? *image : nullptr, id);
    // An absent function is reported like a fault inside it (the table check refuses it normally).
    std::function<bool()> proc;
    if (table->func_proc_video)
        proc = [&] { return table->func_proc_video(call.table()); };
    if (!invokePluginFunction(proc, "table.func_proc_video", place, plugin->information.c_str()))
        return {};
    return call.takeImage();
}

Effect::EffectBase::Audio FilterPluginEffect::processAudio(Render::RenderingObject& context, const Audio* audio,
                                                           const char* place) {
    std::lock_guard lock(plugin->callMutex);
    updateTableItems(context);
    // Same order as processVideo; a given block is what setSampleData writes into.
    FilterAudioCall call(context, audio ? *audio : nullptr, id);
    std::function<bool()> proc;
    if (table->func_proc_audio)
        proc = [&] { return table->func_proc_audio(call.table()); };
    if (!invokePluginFunction(proc, "table.func_proc_audio", place, plugin->information.c_str()))
        return {};
    return call.takeBlock();
}

Effect::EffectBase::Image FilterPluginEffect::inputVideo(Render::RenderingObject& context) {
    return processVideo(context, nullptr, "Plugin::FilterPluginEffect::inputVideo");
}

Effect::EffectBase::Image FilterPluginEffect::filterVideo(Render::RenderingObject& context, const Image& image) {
    return processVideo(context, &image, "Plugin::FilterPluginEffect::filterVideo");
}

Effect::EffectBase::Audio FilterPluginEffect::inputAudio(Render::RenderingObject& context) {
    return processAudio(context, nullptr, "Plugin::FilterPluginEffect::inputAudio");
}

Effect::EffectBase::Audio FilterPluginEffect::filterAudio(Render::RenderingObject& context, const Audio& audio) {
    return processAudio(context, &audio, "Plugin::FilterPluginEffect::filterAudio");
}

// Video-and-audio effects report one track of kind 0; every other combination reports none.
int FilterPluginEffect::getTrackCount(int trackKind) { return trackKind == 0 && media == Effect::MediaVideoAudio ? 1 : 0; }

bool FilterPluginEffect::acceptsFile(Edit::Object&, const std::wstring& path) {
    // The first file item decides: a nonzero filter index accepts the path, and without a file
    // item nothing is accepted.
    for (const auto& item : owned_)
        if (auto* file = dynamic_cast<Effect::EffectItemFile*>(item.get()))
            return System::FileName::findFilterIndex(file->filter, path.c_str()) != 0;
    return false;
}

} // namespace Plugin
