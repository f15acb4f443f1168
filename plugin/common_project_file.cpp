// The PROJECT_FILE functions: the key/value data a generic plug-in keeps in the project, under the
// name of the plug-in that currently owns the table (set by the project handlers and get_project_file).
// A key or value the project file could not hold as it is, and the section's own key "plugin.name",
// are refused with a WARN line, so nothing a plug-in stores is lost silently at the next save.

#include "plugin/common_edit_section.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_service.h"
#include "edit/file_text.h"
#include "platform/window/message_loop.h"

#include <cstring>

namespace Plugin::CommonEditSection {

namespace {

// Largest byte count set_param_binary accepts. The stored hex text is twice as long, so one key
// holds at most 8192 characters.
constexpr size_t MaxBinarySize = 4096;

// The owner's data, created when create is set; null outside the UI thread or without an owner.
std::unordered_map<std::string, std::string>* ownerData(const char* place, bool create) {
    auto* edit = System::Singleton<Edit::EditService>::instance();
    if (!edit || !Platform::isUiThread()) {
        System::Log::warn(place, "project data used outside the UI thread");
        return nullptr;
    }
    // The owner name is the key of each plug-in's table in the project's pluginData. An empty
    // owner means no plug-in is current, so nothing is read or created.
    const std::string& owner = state().projectDataOwner;
    if (owner.empty())
        return nullptr;
    auto& data = edit->project.pluginData;
    auto found = data.find(owner);
    if (found != data.end())
        return &found->second;
    // With create false, a missing table reads as null, so reads and clear_params never insert an
    // empty entry. Only storeText asks for creation.
    return create ? &data[owner] : nullptr;
}

// Runs body and turns any exception into a WARN line under place plus the failure value. Every
// PROJECT_FILE entry returns normally to the plug-in, which is what lets the wrapper be noexcept.
template <typename Result, typename Body>
Result projectCall(const char* place, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        System::Log::warn(place, "%s", e.what());
    } catch (...) {
        System::Log::warn(place, "unknown exception");
    }
    return failure;
}

bool storeText(const char* place, const char* key, const std::string& value) {
    // Key and value are checked before ownerData, so a refused call never creates an owner table
    // or touches the project.
    if (!key || !Edit::isWritableKey(key) || std::strcmp(key, "plugin.name") == 0) {
        System::Log::warn(place, "project data key refused [%s]", key ? key : "(null)");
        return false;
    }
    // A carriage return or line feed anywhere refuses the value, for example "a\rb" as well as a
    // trailing "\n".
    if (value.find_first_of("\r\n") != std::string::npos) {
        System::Log::warn(place, "project data value with a line break refused [%s]", key);
        return false;
    }
    auto* data = ownerData(place, true);
    if (!data)
        return false;
    (*data)[key] = value;
    return true;
}

// Maps one hex character of either case to 0..15, for example 'B' to 11. Any other character gives
// -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The returned pointer is the map entry's own string buffer, so it stays valid only until that key
// is set again, cleared or the owner table erased.
const char* get_param_string(const char* key) {
    constexpr const char* place = "Plugin::CommonPlugin::getParamString";
    return projectCall(place, static_cast<const char*>(nullptr), [&]() -> const char* {
        // A null key skips the lookup entirely. A read with create false never makes an owner
        // table.
        auto* data = key ? ownerData(place, false) : nullptr;
        if (!data)
            return nullptr;
        auto found = data->find(key);
        return found == data->end() ? nullptr : found->second.c_str();
    });
}

void set_param_string(const char* key, const char* value) {
    constexpr const char* place = "Plugin::CommonPlugin::setParamString";
    // A null value is stored as an empty string, so the key exists afterwards.
    projectCall(place, false, [&] { return storeText(place, key, value ? value : ""); });
}

bool get_param_binary(const char* key, void* data, int size) {
    constexpr const char* place = "Plugin::CommonPlugin::getParamBinary";
    return projectCall(place, false, [&] {
        auto* values = key && data && size > 0 ? ownerData(place, false) : nullptr;
        if (!values)
            return false;
        auto found = values->find(key);
        // Only an exact length match is read: size 3 needs a 6-character value. Widening both
        // sides to 64 bits keeps 2 * size from overflowing int.
        if (found == values->end() || static_cast<uint64_t>(found->second.size()) != 2 * static_cast<uint64_t>(size))
            return false;
        auto* bytes = static_cast<unsigned char*>(data);
        const std::string& text = found->second;
        // Each byte comes from two characters, high nibble first: "1f" gives 31. Bytes before a
        // failing character may already have been written when false is returned.
        for (size_t i = 0; i < static_cast<size_t>(size); ++i) {
            const int high = hexDigit(text[2 * i]);
            if (high < 0) {
                System::Log::warn(place, "invalid hex format");
                return false;
            }
            const int low = hexDigit(text[2 * i + 1]);
            bytes[i] = static_cast<unsigned char>(low < 0 ? high : high * 16 + low);
        }
        return true;
    });
}

void set_param_binary(const char* key, const void* data, int size) {
    constexpr const char* place = "Plugin::CommonPlugin::setParamBinary";
    projectCall(place, false, [&] {
        // A negative size, one above MaxBinarySize, or null data with a positive size throws, and
        // projectCall logs it. Size 0 stores an empty string.
        if (size < 0 || static_cast<size_t>(size) > MaxBinarySize || (!data && size > 0))
            throw System::makeException(place, "invalid binary size");
        static const char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve(2 * static_cast<size_t>(size));
        // Each byte becomes two lowercase hex digits, high nibble first: 0xA5 becomes "a5", the
        // form get_param_binary reads back.
        for (size_t i = 0; i < static_cast<size_t>(size); ++i) {
            const auto byte = static_cast<const unsigned char*>(data)[i];
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return storeText(place, key, text);
    });
}

void clear_params() {
    constexpr const char* place = "Plugin::CommonPlugin::clearParams";
    projectCall(place, 0, [&] {
        auto* edit = System::Singleton<Edit::EditService>::instance();
        // ownerData checks the UI thread and the current owner first, so the erase happens only
        // when that owner's table exists.
        if (ownerData(place, false) && edit)
            edit->project.pluginData.erase(state().projectDataOwner);
        return 0;
    });
}

const char16_t* get_project_file_path() {
    constexpr const char* place = "Plugin::CommonPlugin::getProjectFilePath";
    return projectCall(place, static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
        auto* edit = System::Singleton<Edit::EditService>::instance();
        if (!edit || !Platform::isUiThread())
            return nullptr;
        // The UTF-16 copy is kept in state(), so the returned pointer outlives the call. The next
        // call replaces it.
        state().pathText = System::toUtf16(edit->project.path);
        return state().pathText.c_str();
    });
}

} // namespace

// Fills every PROJECT_FILE slot with these functions, each of which catches its own exceptions
// through projectCall.
void fillProjectFunctions(PROJECT_FILE& t) {
    t.get_param_string = get_param_string;
    t.set_param_string = set_param_string;
    t.get_param_binary = get_param_binary;
    t.set_param_binary = set_param_binary;
    t.clear_params = clear_params;
    t.get_project_file_path = get_project_file_path;
}

} // namespace Plugin::CommonEditSection
