#pragma once
// The host side of filter plug-ins: one FilterPlugin per FILTER_PLUGIN_TABLE, from a module of its
// own (a kvf2 file the user trusted) or from a table a generic plug-in handed over, and the service
// that keeps them and turns each into an effect when the effect registry is built.
//
// A table is checked once, here: null texts, an empty name, item records without type or name, item
// names a project cannot save each under a key of its own, a select item without its list or with a
// list that is empty or repeats a text or a value, a track figure that is not a number, a file path
// or a choice of more than one line and a media bit without its processing function refuse the
// plug-in, so nothing later calls a null pointer of the plug-in and every item saves a value that
// reads back the same. A track default outside its range and a select default that is no value of
// its list are taken within them. Item type texts and data sizes are judged when the effect is built
// (the effect registration reports them).
//
// Ownership: the service owns its plug-ins until it is released (after the effect registry, which
// was made after it); every effect of a plug-in shares it. The item records live in the plug-in's
// memory and are shared by all instances of its effect.
// Threads: loading and registration on the UI thread. callMutex is held over writing the item
// records and the processing call that reads them, on whichever render worker calls (video and audio
// calls of one plug-in never overlap).

#include "plugin/plugin_module.h"
#include "plugin/sdk/filter_plugin.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Effect {
class EffectService;
struct SelectSharedList;
} // namespace Effect

namespace Plugin {

class FilterPlugin {
public:
    // The seven item record types; Unknown keeps a text the effect refuses ("invalid item type").
    enum class ItemType { Track, Check, Color, Select, File, Data, Group, Unknown };

    // One record of the table's item list, read once at registration: later the host writes the
    // current values into the record, so defaults are kept here.
    struct ItemRecord {
        void* address = nullptr;
        ItemType type = ItemType::Unknown;
        std::wstring name;
        double track[4] = {0, 0, 0, 0}; // value, min, max, step
        int32_t integer = 0;            // check, color, select, group (0 or 1 for the flags)
        std::wstring path;              // file
        std::wstring filter;            // file: the dialog filter (NUL-separated parts, kept whole)
        int32_t dataSize = 0;
        std::vector<uint8_t> dataInitial;
        std::vector<std::wstring> selectNames;            // own the texts the list points to
        std::shared_ptr<Effect::SelectSharedList> selectList;
        // What the record's value points to during a call (file, data), owned by the host.
        std::u16string currentPath;
        std::vector<uint8_t> currentData;
    };

    // Loads the module (fd: the descriptor the trust check hashed, or -1) and takes its table.
    FilterPlugin(const std::wstring& path, int fd);
    // A table registered without a module of its own.
    explicit FilterPlugin(const FILTER_PLUGIN_TABLE* source);
    ~FilterPlugin();
    FilterPlugin(const FilterPlugin&) = delete;
    FilterPlugin& operator=(const FilterPlugin&) = delete;

    std::wstring name;
    std::wstring information;
    std::wstring label; // empty: the registry's default group
    uint8_t kind = 3;   // 1: an object producing media, 3: a filter
    uint8_t media = 0;  // 1 video, 2 audio, 3 both
    FILTER_PLUGIN_TABLE table{};
    std::vector<ItemRecord> records;
    std::mutex callMutex;

    HINSTANCE moduleHandle() const { return module_ ? module_->handle() : nullptr; }

private:
    void initializeFilterPlugin(const FILTER_PLUGIN_TABLE* source);
    void readItemRecords();
    std::unique_ptr<PluginModule> module_;
};

class FilterPluginService {
public:
    // Registers the trusted "%Plugin%/*.kvf2" files and installs the registry's filter plug-in hook.
    FilterPluginService();
    ~FilterPluginService();
    FilterPluginService(const FilterPluginService&) = delete;
    FilterPluginService& operator=(const FilterPluginService&) = delete;

    // Adds a plug-in; a failure shows "Failed to register filter plugin.\n\n%s" and keeps nothing.
    void registerPlugin(const std::wstring& path, int fd = -1);
    void registerPlugin(const FILTER_PLUGIN_TABLE* table);
    // Every plug-in as an effect of the registry, in registration order.
    void registerEffects(Effect::EffectService& registry);

    std::vector<std::shared_ptr<FilterPlugin>> plugins;

private:
    template <typename Make>
    void add(const Make& make);
};

} // namespace Plugin
