// Fuzzes the host's check of the filter plug-in tables a kvf2 module or a generic plug-in hands over,
// without loading a module: the input is read as a table (flags, name, label and information texts,
// an item array of any length whose records have any type text, name and fields, select lists, file
// filters and data blocks), laid out in memory as a plug-in would lay it out, with the null pointers
// a careless plug-in leaves. The table is taken as the filter plug-in service takes it, then
// registered as an effect as the registry does it.
//
// Checks: taking the table either refuses it with an error or keeps every record with its type,
// name and defaults; registration refuses a table with an unknown item type, a data size past 1024
// bytes or a line feed in its name, and registers any other under its name and group with one item
// per record; every item of
// the registered effect writes its value as text that reads back to the same value, as a project
// saves and loads it.

#include "core/log.h"
#include "core/text.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/project.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_block.h"
#include "effect/effect_host.h"
#include "effect/effect_item.h"
#include "effect/effect_service.h"
#include "plugin/filter_plugin.h"
#include "plugin/filter_plugin_effect.h"
#include "plugin/table_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "plugin table fuzz check failed: %s\n", what);
    std::abort();
}

// Reads the input front to back; past its end every read gives zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <typename T>
    T value() {
        uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = byte();
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    bool empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The memory of one table: every text, record and array stays where it was made while the table
// is used, as a plug-in's static data does.
struct TableMemory {
    std::deque<std::u16string> texts;
    std::deque<std::vector<char16_t>> filters;
    std::deque<std::vector<uint8_t>> blocks;
    std::deque<std::vector<FILTER_ITEM_SELECT_ITEM>> lists;
    std::deque<std::vector<uint8_t>> records; // each record's bytes, aligned for any record type
    std::vector<void*> items;
    FILTER_PLUGIN_TABLE table{};

    // A text of up to 15 UTF-16 units (any units, unpaired surrogates included), or null.
    const char16_t* text(Reader& in, bool maybeNull = true) {
        const uint8_t head = in.byte();
        if (maybeNull && head == 0xFF)
            return nullptr;
        std::u16string s;
        for (int n = head % 16; n > 0; --n) {
            const char16_t c = in.value<char16_t>();
            s.push_back(c == 0 ? u'?' : c);
        }
        texts.push_back(std::move(s));
        return texts.back().c_str();
    }

    // A dialog filter: up to three label and pattern pairs ending in an empty part, or null.
    const char16_t* filter(Reader& in) {
        const uint8_t head = in.byte();
        if (head == 0xFF)
            return nullptr;
        std::vector<char16_t> parts;
        for (int n = head % 7; n > 0; --n) {
            const char16_t* part = text(in, false);
            parts.insert(parts.end(), part, part + std::char_traits<char16_t>::length(part));
            parts.push_back(0);
        }
        parts.push_back(0);
        filters.push_back(std::move(parts));
        return filters.back().data();
    }

    template <typename Record>
    Record& record() {
        records.emplace_back(sizeof(Record) + alignof(std::max_align_t));
        void* raw = records.back().data();
        size_t space = records.back().size();
        void* aligned = std::align(alignof(Record), sizeof(Record), raw, space);
        return *new (aligned) Record{};
    }
};

// The type text of a record: one of the seven, or another text, or null.
const char16_t* typeText(TableMemory& memory, Reader& in, uint8_t pick) {
    static const char16_t* const names[] = {u"track", u"check", u"color", u"select", u"file", u"data", u"group"};
    if (pick < 7 * 32)
        return names[pick % 7];
    return memory.text(in);
}

void* makeRecord(TableMemory& memory, Reader& in) {
    const uint8_t pick = in.byte();
    const char16_t* type = typeText(memory, in, pick);
    const char16_t* name = memory.text(in);
    const std::u16string_view kind = type ? type : u"";
    if (kind == u"track") {
        auto& r = memory.record<FILTER_ITEM_TRACK>();
        r = {type, name, in.value<double>(), in.value<double>(), in.value<double>(), in.value<double>()};
        return &r;
    }
    if (kind == u"check" || kind == u"group") {
        auto& r = memory.record<FILTER_ITEM_CHECK>();
        r = {type, name, (in.byte() & 1) != 0};
        return &r;
    }
    if (kind == u"color") {
        auto& r = memory.record<FILTER_ITEM_COLOR>();
        r = {type, name, in.value<int32_t>()};
        return &r;
    }
    if (kind == u"select") {
        auto& r = memory.record<FILTER_ITEM_SELECT>();
        r = {type, name, in.value<int32_t>(), nullptr};
        const uint8_t count = in.byte();
        if (count != 0xFF) {
            std::vector<FILTER_ITEM_SELECT_ITEM> list;
            for (int n = count % 9; n > 0; --n) {
                const char16_t* entry = memory.text(in, false);
                list.push_back({entry, in.value<int8_t>()});
            }
            list.push_back({nullptr, 0});
            memory.lists.push_back(std::move(list));
            r.list = memory.lists.back().data();
        }
        return &r;
    }
    if (kind == u"file") {
        auto& r = memory.record<FILTER_ITEM_FILE>();
        r = {type, name, memory.text(in), memory.filter(in)};
        return &r;
    }
    if (kind == u"data") {
        auto& r = memory.record<FILTER_ITEM_DATA>();
        const uint8_t sizePick = in.byte();
        int32_t size = sizePick < 0xF0 ? int32_t(sizePick) * 5 : in.value<int32_t>();
        r = {type, name, nullptr, size};
        if (in.byte() & 1) {
            // The block a plug-in declares: as many bytes as it says (a few more when it says more
            // than the host takes).
            const size_t bytes = size > 0 ? std::min<size_t>(size_t(size), 1100) : 4;
            std::vector<uint8_t> block(bytes);
            for (auto& b : block)
                b = in.byte();
            memory.blocks.push_back(std::move(block));
            r.value = memory.blocks.back().data();
        }
        return &r;
    }
    // Any other type: the common head and a few bytes after it.
    auto& r = memory.record<FILTER_ITEM_FILE>();
    r = {type, name, nullptr, nullptr};
    return &r;
}

bool dummyVideo(FILTER_PROC_VIDEO*) { return true; }
bool dummyAudio(FILTER_PROC_AUDIO*) { return true; }

void makeTable(TableMemory& memory, Reader& in) {
    FILTER_PLUGIN_TABLE& t = memory.table;
    t.flag = in.byte();
    const uint8_t present = in.byte();
    t.func_proc_video = (present & 1) ? dummyVideo : nullptr;
    t.func_proc_audio = (present & 2) ? dummyAudio : nullptr;
    t.name = memory.text(in);
    t.label = memory.text(in);
    t.information = memory.text(in);
    if (present & 4)
        return; // no item array
    for (int n = in.byte() % 24; n > 0 && !in.empty(); --n)
        memory.items.push_back(makeRecord(memory, in));
    memory.items.push_back(nullptr);
    t.items = memory.items.data();
}

// What the service kept of a record against the record itself.
void checkRecord(const Plugin::FilterPlugin::ItemRecord& record, const void* address) {
    using Type = Plugin::FilterPlugin::ItemType;
    const auto* head = static_cast<const FILTER_ITEM_CHECK*>(address);
    if (record.address != address || record.name != System::fromUtf16(head->name))
        fail("a record kept under another name or address");
    switch (record.type) {
    case Type::Select: {
        const auto* select = static_cast<const FILTER_ITEM_SELECT*>(address);
        size_t count = 0;
        while (select->list[count].name)
            ++count;
        if (record.selectNames.size() != count || !record.selectList)
            fail("a select record lost entries of its list");
        break;
    }
    case Type::Data: {
        const auto* data = static_cast<const FILTER_ITEM_DATA*>(address);
        const bool taken = data->size > 0 && data->size <= 1024 && data->value;
        if (record.dataSize != data->size || record.dataInitial.size() != (taken ? size_t(data->size) : 0))
            fail("a data record kept another size");
        break;
    }
    case Type::File: {
        const auto* file = static_cast<const FILTER_ITEM_FILE*>(address);
        if (record.path != System::fromUtf16(file->value) || record.filter != Plugin::filterText(file->filter))
            fail("a file record kept another path or filter");
        break;
    }
    default:
        break;
    }
}

// Every item's text reads back to the same value, through a fresh instance of the effect.
void checkItemTexts(Effect::EffectDefine& define) {
    auto instance = define.createEffect();
    if (!instance)
        fail("a registered plug-in effect makes no instance");
    for (Effect::EffectItem* item : instance->items) {
        std::string text;
        try {
            text = item->toString();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            fail("an item of a registered plug-in effect cannot write its value");
        }
        auto copy = item->clone();
        try {
            copy->fromString(text);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            fail("an item of a registered plug-in effect cannot read the text it wrote");
        }
        if (!copy->equals(*item) || copy->toString() != text) {
            std::fprintf(stderr, "item type %d: \"%s\" reads back as \"%s\"\n", item->type, text.c_str(),
                         copy->toString().c_str());
            fail("an item's text reads back to another value");
        }
    }
}

// The input the filters of the project round trip are placed on, and the outputs an input takes.
inline constexpr wchar_t PlainInputName[] = L"素材";

template <const wchar_t* Name, uint8_t Kind, uint8_t Media>
struct Plain : Effect::EffectBase {
    Plain() : EffectBase(Name, Kind, Media) {}
    std::shared_ptr<EffectBase> create() override { return Effect::makeEffect<Plain>(); }
};

void registerPlainEffects(Effect::EffectService& registry) {
    using namespace Effect;
    registry.registerEffect<Plain<PlainInputName, KindInput, MediaVideoAudio>>();
    registry.registerEffect<Plain<BuiltinName::VideoOutput, KindOutput, MediaVideo>>();
    registry.registerEffect<Plain<BuiltinName::AudioOutput, KindOutput, MediaAudio>>();
    registry.registerEffect<Plain<BuiltinName::MovieOutput, KindOutput, MediaVideoAudio>>();
}

std::wstring projectPath;

std::string fileBytes(const std::wstring& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(System::toUtf8(path).c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

void saveProject(const Edit::Project& project) {
    try {
        project.saveProjectFile(projectPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("a project holding a plug-in effect cannot be saved");
    }
}

void checkProject(Effect::EffectService& registry, const std::wstring& name, bool makesMedia) {
    Edit::Project project;
    auto scene = project.getOrCreateScene(0);
    auto& object = scene->createEmptyObject(&registry, 0, 0, 99);
    if (!makesMedia)
        Edit::EffectManager::setEffectByName(*object, PlainInputName);
    Edit::EffectManager::setEffectByName(*object, name.c_str());
    scene->updateLayers();
    saveProject(project);
    const std::string first = fileBytes(projectPath);
    Edit::Project again;
    try {
        if (!again.loadProjectFile(projectPath))
            fail("a saved project holding a plug-in effect loads with errors");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("a saved project holding a plug-in effect does not load");
    }
    saveProject(again);
    if (fileBytes(projectPath) != first)
        fail("a project holding a plug-in effect saves other bytes after a load");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    char folder[] = "/tmp/korvel-plugin-fuzz-XXXXXX";
    if (!mkdtemp(folder))
        fail("no temporary folder");
    setenv("KORVEL2_APPDATA", folder, 1);
    Effect::hostHooks().showError = [](const std::wstring&) {};
    Effect::hostHooks().showErrorA = [](const std::string&) {};
    projectPath = System::toWide(std::string(folder) + "/project.kvp2");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    TableMemory memory;
    makeTable(memory, in);

    std::shared_ptr<Plugin::FilterPlugin> plugin;
    try {
        plugin = std::make_shared<Plugin::FilterPlugin>(&memory.table);
    } catch (const std::exception&) {
        return 0; // refused, as the service shows it
    }
    const FILTER_PLUGIN_TABLE& t = memory.table;
    if (plugin->name != System::fromUtf16(t.name) || plugin->information != System::fromUtf16(t.information) ||
        plugin->label != System::fromUtf16(t.label))
        fail("a plug-in kept other texts than its table's");
    const size_t records = memory.items.empty() ? 0 : memory.items.size() - 1;
    if (plugin->records.size() != records)
        fail("a plug-in kept another number of records than its table has");
    // A name with a line feed cannot name the effect's section of the settings.
    bool refusable = plugin->name.find(L'\n') != std::wstring::npos;
    for (size_t i = 0; i < records; ++i) {
        const auto& record = plugin->records[i];
        checkRecord(record, memory.items[i]);
        refusable = refusable || record.type == Plugin::FilterPlugin::ItemType::Unknown ||
                    (record.type == Plugin::FilterPlugin::ItemType::Data &&
                     (record.dataSize < 0 || record.dataSize > 1024));
    }

    // Registration as the registry runs it: the service's hook during the registry's construction.
    Plugin::FilterPluginService service;
    service.plugins.push_back(plugin);
    Effect::EffectService registry;
    const auto found = registry.effects().find(plugin->name);
    if (refusable) {
        if (found != registry.effects().end())
            fail("a table with an unknown item type, a bad data size or a line feed in its name was registered");
        return 0;
    }
    if (found == registry.effects().end())
        fail("a sound table was not registered");
    Effect::EffectDefine& define = registry.findEffect(plugin->name.c_str());
    if (define.prototype->items.size() != records)
        fail("a registered plug-in effect has another number of items than records");
    const std::wstring group = !plugin->label.empty() ? plugin->label
                               : plugin->kind == 1     ? L"カスタムオブジェクト"
                                                       : L"加工";
    if (define.label != group)
        fail("a registered plug-in effect under another menu group");
    checkItemTexts(define);
    registerPlainEffects(registry);
    checkProject(registry, plugin->name, plugin->kind == 1);
    return 0;
}
