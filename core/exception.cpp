#include "core/exception.h"

#include "core/log.h"
#include "core/text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <system_error>

namespace System {

namespace {

constexpr size_t TextSize = 1024;

std::string compose(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string compose(const char* format, ...) {
    char buffer[TextSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = '\0';
    return buffer;
}

} // namespace

std::string systemMessage(int32_t hresult) {
    uint32_t value = static_cast<uint32_t>(hresult);
    if ((value & 0xFFFF0000u) == 0x80070000u)
        return std::system_category().message(static_cast<int>(value & 0xFFFFu));
    if (hresult == 0)
        return std::system_category().message(0);
    return compose("Unknown error 0x%08X", value);
}

Exception makeException(const char* place, const char* message, const char* note) {
    if (note) {
        Log::error("Exception", "%s in %s() [%s]", message, place, note);
        return Exception(compose("%s\n\n[Note]\n%s\n\n[Place]\n%s()", message, note, place));
    }
    Log::error("Exception", "%s in %s()", message, place);
    return Exception(compose("%s\n\n[Place]\n%s()", message, place));
}

Exception makeExceptionFormatUnchecked(const char* place, const char* message, const wchar_t* format, ...) {
    wchar_t buffer[TextSize];
    va_list args;
    va_start(args, format);
    formatToV(buffer, TextSize, format, args);
    va_end(args);
    std::string note = toAnsi(buffer);
    return makeException(place, message, note.c_str());
}

Exception makeHresultException(const char* api, const char* place, int32_t hresult) {
    std::string text = systemMessage(hresult);
    auto value = static_cast<uint32_t>(hresult);
    Log::error("Exception", "%s() failed in %s() [%s] (HRESULT: 0x%08X)", api, place, text.c_str(), value);
    return Exception(compose("%s() failed.\n\n[Note]\nHRESULT: 0x%08X\n%s\n\n[Place]\n%s()", api, value,
                             text.c_str(), place));
}

Exception makeLastErrorException(const char* api, const char* place) {
    return makeHresultException(api, place, hresultFromWin32(static_cast<uint32_t>(errno)));
}

Exception makeCreateDirectoryException(uint32_t code) {
    return makeHresultException("SHCreateDirectory", "System::File::createDirectory", hresultFromWin32(code));
}

Exception makeErrorCodeException(const char* place, uint32_t code) {
    std::string text = systemMessage(hresultFromWin32(code));
    Log::error("Exception", "%s in %s()", text.c_str(), place);
    return Exception(compose("%s\n\n[Place]\n%s()", text.c_str(), place));
}

Exception makeStructuredException(const char* call, const char* place, const FaultRecord& fault) {
    Log::error("Exception", "%s() structured exception in %s() [Code: 0x%08X Address: 0x%p Module: %s]", call,
               place, fault.code, fault.address, fault.module);
    return Exception(compose("%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%p\nModule: %s\n\n[Place]\n%s()",
                             call, fault.code, fault.address, fault.module, place));
}

Exception makePluginStructuredException(const char* call, const char* place, const FaultRecord& fault,
                                        const wchar_t* pluginName) {
    std::string plugin = toAnsi(pluginName ? pluginName : L"");
    Log::error("Exception",
               "%s() structured exception in %s() [Code: 0x%08X Address: 0x%p Module: %s Plugin: %s]", call, place,
               fault.code, fault.address, fault.module, plugin.c_str());
    return Exception(compose(
        "%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%p\nModule: %s\n\n[Place]\n%s()\n\n[Plugin]\n%s",
        call, fault.code, fault.address, fault.module, place, plugin.c_str()));
}

void captureFault(void* address, uint32_t code, FaultRecord& out) {
    out.address = address;
    out.code = code;
    std::strcpy(out.module, "unknown");
    Dl_info info{};
    if (address && dladdr(address, &info) && info.dli_fname) {
        const char* base = std::strrchr(info.dli_fname, '/');
        base = base ? base + 1 : info.dli_fname;
        std::snprintf(out.module, sizeof(out.module), "%s", base);
    }
}

} // namespace System
