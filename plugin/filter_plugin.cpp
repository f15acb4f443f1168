#include "plugin/filter_plugin.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "edit/file_text.h"
#include "effect/effect_service.h"
#include "media/select_shared_list.h"
#include "plugin/filter_plugin_effect.h"
#include "plugin/plugin_registration.h"
#include "plugin/table_text.h"
#include "window/dialog/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>

namespace Plugin {

namespace {

constexpr const char* InitializePlace = "Plugin::FilterPlugin::initializeFilterPlugin";

struct TypeName {
    const char16_t* text;
    FilterPlugin::ItemType type;
};
constexpr TypeName itemTypeNames[] = {
    {u"track", FilterPlugin::ItemType::Track}, {u"check", FilterPlugin::ItemType::Check},
    {u"color", FilterPlugin::ItemType::Color}, {u"select", FilterPlugin::ItemType::Select},
    {u"file", FilterPlugin::ItemType::File},   {u"data", FilterPlugin::ItemType::Data},
    {u"group", FilterPlugin::ItemType::Group},
};

// Exactly one of the seven texts (case matters), else Unknown.
FilterPlugin::ItemType itemTypeOf(const char16_t* text) {
    for (const auto& entry : itemTypeNames)
        if (std::u16string_view(text) == entry.text)
            return entry.type;
    return FilterPlugin::ItemType::Unknown;
}

// A text a project saves as a value of one line (a file path, a choice): no line feed in it and no
// carriage return at its end; the items read no other.
bool holdsOneLine(const std::wstring& text) {
    return text.find(L'\n') == std::wstring::npos && (text.empty() || text.back() != L'\r');
}

// Every item's value is saved under its name in the effect's section of a project, beside the
// effect's own keys and "<name>.hide" of a folded item: a name no file line holds as a key, or one
// such a key already takes, would make every project holding the effect fail to save.
void checkItemKeys(const std::vector<FilterPlugin::ItemRecord>& records) {
    std::set<std::string> taken = {"effect.name", "effect.disable", "display.hide", "display.lock"};
    for (const auto& record : records) {
        const std::string key = System::toUtf8(record.name);
        if (!Edit::isWritableKey(key) || !taken.insert(key).second || !taken.insert(key + ".hide").second)
            throw System::makeExceptionFormat(InitializePlace, "invalid filter plugin table",
                                              L"item name [%ls] cannot be saved as its own key",
                                              record.name.c_str());
    }
}

} // namespace

FilterPlugin::FilterPlugin(const std::wstring& path, int fd) {
    constexpr const char* place = "Plugin::FilterPlugin::FilterPlugin";
    module_ = std::make_unique<PluginModule>(path, fd, place);
    try {
        auto proc = reinterpret_cast<GetFilterPluginTableProc>(module_->getTableProc("GetFilterPluginTable"));
        FILTER_PLUGIN_TABLE* source =
            invokePluginFunction([&] { return proc(); }, "(FILTER_PLUGIN_TABLE* (*)())proc", place, path.c_str());
        initializeFilterPlugin(source);
    } catch (...) {
        // A module whose table could not be taken stays loaded, uninitialised, to the end.
        (void)module_.release();
        throw;
    }
}

FilterPlugin::FilterPlugin(const FILTER_PLUGIN_TABLE* source) { initializeFilterPlugin(source); }

FilterPlugin::~FilterPlugin() = default;

void FilterPlugin::initializeFilterPlugin(const FILTER_PLUGIN_TABLE* source) {
    if (!source)
        throw System::makeException(InitializePlace, "invalid filter plugin table", "null table");
    // The copy itself is guarded: a table pointer the plug-in got wrong becomes its error.
    invokePluginFunction([&] {
        std::memcpy(&table, source, sizeof table);
        return 0;
    }, "memcpy", InitializePlace, L"");
    // Every text and function is used for the life of the plug-in: a table that leaves one out is
    // refused here rather than called later.
    if (!table.name || !table.information)
        throw System::makeException(InitializePlace, "invalid filter plugin table", "null name or information");
    // The name is the effect's key in project files, where an empty one reads as no effect at all.
    if (!*table.name)
        throw System::makeException(InitializePlace, "invalid filter plugin table", "empty name");
    name = System::fromUtf16(table.name);
    // Saved as the value of "effect.name": a name no line holds would make every project holding
    // the effect fail to save.
    if (!holdsOneLine(name))
        throw System::makeException(InitializePlace, "invalid filter plugin table", "name is more than one line");
    information = System::fromUtf16(table.information);
    label = System::fromUtf16(table.label);
    kind = (table.flag & FILTER_PLUGIN_FLAG_INPUT) ? 1 : 3;
    const bool video = (table.flag & FILTER_PLUGIN_FLAG_VIDEO) != 0;
    const bool audio = (table.flag & FILTER_PLUGIN_FLAG_AUDIO) != 0;
    if (!video && !audio)
        throw System::makeException(InitializePlace, "invalid filter plugin flag");
    media = video && audio ? 3 : video ? 1 : 2;
    if ((video && !table.func_proc_video) || (audio && !table.func_proc_audio))
        throw System::makeExceptionFormat(InitializePlace, "invalid filter plugin table", L"missing function of [%ls]",
                                          name.c_str());
    invokePluginFunction([&] {
        readItemRecords();
        return 0;
    }, "table.items", InitializePlace, information.c_str());
    checkItemKeys(records);
    System::Log::verbose(InitializePlace, L"[%ls] FILTER_PLUGIN_TABLE.flag=%d items=%d", name.c_str(), table.flag,
                         int(records.size()));
}

void FilterPlugin::readItemRecords() {
    if (!table.items)
        return;
    for (void** entry = table.items; *entry; ++entry) {
        // Every record starts with its type and name; the value is at offset 16.
        const auto* head = static_cast<const FILTER_ITEM_CHECK*>(*entry);
        if (!head->type || !head->name)
            throw System::makeExceptionFormat(InitializePlace, "invalid item type", L"item %d of [%ls]",
                                              int(records.size()), name.c_str());
        ItemRecord record;
        record.address = *entry;
        record.type = itemTypeOf(head->type);
        record.name = System::fromUtf16(head->name);
        switch (record.type) {
        case ItemType::Track: {
            const auto* track = static_cast<const FILTER_ITEM_TRACK*>(*entry);
            if (std::isnan(track->value) || std::isnan(track->min) || std::isnan(track->max) ||
                std::isnan(track->step))
                throw System::makeExceptionFormat(InitializePlace, "invalid filter plugin table",
                                                  L"track [%ls] has a figure that is not a number",
                                                  record.name.c_str());
            // The default within the range, as the number item holds every value it reads: outside
            // it, an object saved at its default would load at another value.
            record.track[0] = std::clamp(track->value, track->min, std::max(track->min, track->max));
            record.track[1] = track->min;
            record.track[2] = track->max;
            record.track[3] = track->step;
            break;
        }
        case ItemType::Check:
            record.integer = static_cast<const FILTER_ITEM_CHECK*>(*entry)->value ? 1 : 0;
            break;
        case ItemType::Color:
            record.integer = static_cast<const FILTER_ITEM_COLOR*>(*entry)->value;
            break;
        case ItemType::Group:
            record.integer = static_cast<const FILTER_ITEM_GROUP*>(*entry)->value ? 1 : 0;
            break;
        case ItemType::Select: {
            const auto* select = static_cast<const FILTER_ITEM_SELECT*>(*entry);
            if (!select->list)
                throw System::makeExceptionFormat(InitializePlace, "invalid filter plugin table",
                                                  L"select list of [%ls] is null", record.name.c_str());
            record.integer = select->value;
            std::vector<int32_t> values;
            for (const FILTER_ITEM_SELECT_ITEM* item = select->list; item->name; ++item) {
                record.selectNames.push_back(System::fromUtf16(item->name));
                values.push_back(item->value);
                if (!holdsOneLine(record.selectNames.back()))
                    throw System::makeExceptionFormat(InitializePlace, "invalid filter plugin table",
                                                      L"a choice of [%ls] is more than one line", record.name.c_str());
            }
            // A choice is saved as its text and read back by it: an empty list has no value to save,
            // and of two choices of one text or one value a file would load the other.
            if (values.empty())
                throw System::makeExceptionFormat(InitializePlace, "invalid filter plugin table",
                                                  L"select list of [%ls] is empty", record.name.c_str());
            if (std::set<int32_t>(values.begin(), values.end()).size() != values.size() ||
                std::set<std::wstring>(record.selectNames.begin(), record.selectNames.end()).size() != values.size())
                throw System::makeExceptionFormat(InitializePlace, "invalid filter plugin table",
                                                  L"select list of [%ls] repeats a choice", record.name.c_str());
            // A default that is no value of the list becomes the lowest, as a value read from a file
            // does: the item could not save it.
            if (std::find(values.begin(), values.end(), record.integer) == values.end())
                record.integer = *std::min_element(values.begin(), values.end());
            // The list points to the names, which no longer move.
            record.selectList = std::make_shared<Effect::SelectSharedList>();
            for (size_t i = 0; i < values.size(); ++i)
                record.selectList->add(values[i], record.selectNames[i].c_str());
            break;
        }
        case ItemType::File: {
            const auto* file = static_cast<const FILTER_ITEM_FILE*>(*entry);
            record.path = System::fromUtf16(file->value);
            if (!holdsOneLine(record.path))
                throw System::makeExceptionFormat(InitializePlace, "invalid filter plugin table",
                                                  L"file path of [%ls] is more than one line", record.name.c_str());
            record.filter = filterText(file->filter);
            break;
        }
        case ItemType::Data: {
            const auto* data = static_cast<const FILTER_ITEM_DATA*>(*entry);
            record.dataSize = data->size;
            // Larger or negative sizes are refused when the effect is built.
            if (data->size > 0 && data->size <= 1024 && data->value) {
                const auto* bytes = static_cast<const uint8_t*>(data->value);
                record.dataInitial.assign(bytes, bytes + data->size);
            }
            break;
        }
        case ItemType::Unknown:
            break;
        }
        records.push_back(std::move(record));
    }
}

FilterPluginService::FilterPluginService() {
    Registration::registerTrustedModules(L"%Plugin%/*.kvf2",
                                         [this](const std::wstring& path, int fd) { registerPlugin(path, fd); });
    Effect::registryHooks().registerFilterPlugins = [this](Effect::EffectService& registry) {
        registerEffects(registry);
    };
}

FilterPluginService::~FilterPluginService() { Effect::registryHooks().registerFilterPlugins = nullptr; }

template <typename Make>
void FilterPluginService::add(const Make& make) {
    try {
        auto plugin = make();
        System::Log::info("Plugin::FilterPluginService::registerPlugin", L"register filter plugin [%ls]",
                          plugin->name.c_str());
        plugins.push_back(std::move(plugin));
    } catch (const std::exception& e) {
        Dialog::showErrorA("Failed to register filter plugin.\n\n%s", e.what());
    }
}

void FilterPluginService::registerPlugin(const std::wstring& path, int fd) {
    add([&] { return std::make_shared<FilterPlugin>(path, fd); });
}

void FilterPluginService::registerPlugin(const FILTER_PLUGIN_TABLE* table) {
    add([&] { return std::make_shared<FilterPlugin>(table); });
}

void FilterPluginService::registerEffects(Effect::EffectService& registry) {
    for (const auto& plugin : plugins)
        registry.registerFilterPlugin<FilterPluginEffect>(plugin, plugin->label);
}

} // namespace Plugin
