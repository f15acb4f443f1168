/*
 * Turns failures into System::Exception objects with a fixed text layout: a message, an optional
 * [Note] section and a [Place] section naming the function, plus a [Plugin] section for plugin
 * faults. Each maker formats its text with compose into a 1024-byte buffer, writes the same facts
 * to the log under the "Exception" tag and returns the exception for the caller to throw. Error
 * numbers are first looked up in the program's own tables (errorCodeText, hresultText); only codes
 * missing there go to the system's message table through systemMessage. captureFault fills a
 * FaultRecord that the structured-exception makers then print.
 */
#include "core/exception.h"

#include "core/log.h"
#include "core/text.h"

#include <cerrno>
#include <cinttypes>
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
// Formats into a fixed stack buffer, so any text longer than 1023 bytes is cut there and the
// caller gets the cut string rather than an error.
std::string compose(const char* format, ...) {
    char buffer[TextSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // A negative result means an encoding failure, and the buffer's contents are then unspecified,
    // so the text is cleared.
    if (n < 0)
        buffer[0] = '\0';
    return buffer;
}

// The Win32 codes the program passes to makeErrorCodeException. Their numbers are unrelated errno
// values (14 EFAULT, 29 ESPIPE, 30 EROFS), so they never go through the system's table.
const char* errorCodeText(uint32_t code) {
    switch (code) {
    case ErrorNotEnoughMemory:
        return "Not enough memory to complete the operation";
    case ErrorWriteFault:
        return "Write fault: fewer bytes were written than asked";
    case ErrorReadFault:
        return "Read fault: fewer bytes were read than asked";
    default:
        return nullptr;
    }
}

const char* hresultText(int32_t hresult) {
    switch (hresult) {
    case Hresult::Fail:
        return "Unspecified failure";
    case Hresult::OutOfMemory:
        return "Not enough memory to complete the operation";
    case Hresult::InvalidArgument:
        return "Invalid argument";
    case Hresult::NotSupported:
        return "The request is not supported";
    case Hresult::InvalidWindowHandle:
        return "Invalid window handle";
    case Hresult::DrawWrongState:
        return "The drawing target was not in the state the call needs";
    case Hresult::AudioInvalidCall:
        return "The audio call is not valid in the output's present state";
    case Hresult::AudioDeviceInvalidated:
        return "The audio output device is no longer available";
    case Hresult::ImageComponentNotFound:
        return "No image reader or writer handles this format";
    case Hresult::ImageBadImage:
        return "The image data cannot be decoded";
    case Hresult::ImageTooLarge:
        return "The picture is larger than the largest the program handles";
    default:
        return nullptr;
    }
}

} // namespace

// The own table is checked first because some of its codes, such as OutOfMemory 0x8007000E, carry
// the Win32 facility, and their low word would otherwise be read as an errno value. For example,
// 0x80004001 matches none of the three tests and becomes "Unknown error 0x80004001".
std::string systemMessage(int32_t hresult) {
    if (const char* own = hresultText(hresult))
        return own;
    uint32_t value = static_cast<uint32_t>(hresult);
    // Codes built by hresultFromWin32 from an errno value: the low 16 bits give the errno back for
    // the system's table.
    if ((value & 0xFFFF0000u) == 0x80070000u)
        return std::system_category().message(static_cast<int>(value & 0xFFFFu));
    if (hresult == 0)
        return std::system_category().message(0);
    return compose("Unknown error 0x%08X", value);
}

// Without a note the [Note] section is left out entirely, not printed empty.
Exception makeException(const char* place, const char* message, const char* note) {
    if (note) {
        Log::error("Exception", "%s in %s() [%s]", message, place, note);
        return Exception(compose("%s\n\n[Note]\n%s\n\n[Place]\n%s()", message, note, place));
    }
    Log::error("Exception", "%s in %s()", message, place);
    return Exception(compose("%s\n\n[Place]\n%s()", message, place));
}

// The wide note is formatted into a 1024-unit buffer, converted with toAnsi and passed on, so the
// result is logged like any makeException call.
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
    // Reads errno at the call, so it must run before anything else that can change errno. For
    // example, errno 2 becomes 0x80070002, and systemMessage turns the low word 2 back into the
    // system's text for 2.
    return makeHresultException(api, place, hresultFromWin32(static_cast<uint32_t>(errno)));
}

Exception makeCreateDirectoryException(uint32_t code) {
    return makeHresultException("SHCreateDirectory", "System::File::createDirectory", hresultFromWin32(code));
}

Exception makeErrorCodeException(const char* place, uint32_t code) {
    const char* own = errorCodeText(code);
    // For example, code 14 takes its own text, while code 2 goes through 0x80070002 to the
    // system's message.
    std::string text = own ? own : systemMessage(hresultFromWin32(code));
    Log::error("Exception", "%s in %s()", text.c_str(), place);
    return Exception(compose("%s\n\n[Place]\n%s()", text.c_str(), place));
}

namespace {

// A fault address as sixteen upper-case hex digits: the C library's %p brings its own "0x" and drops
// the leading zeros.
std::string addressDigits(const void* address) {
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%016" PRIXPTR, reinterpret_cast<uintptr_t>(address));
    return digits;
}

} // namespace

Exception makeStructuredException(const char* call, const char* place, const FaultRecord& fault) {
    const std::string address = addressDigits(fault.address);
    Log::error("Exception", "%s() structured exception in %s() [Code: 0x%08X Address: 0x%s Module: %s]", call,
               place, fault.code, address.c_str(), fault.module);
    return Exception(compose("%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%s\nModule: %s\n\n[Place]\n%s()",
                             call, fault.code, address.c_str(), fault.module, place));
}

Exception makePluginStructuredException(const char* call, const char* place, const FaultRecord& fault,
                                        const wchar_t* pluginName) {
    // A null plugin name prints as an empty [Plugin] section.
    std::string plugin = toAnsi(pluginName ? pluginName : L"");
    const std::string address = addressDigits(fault.address);
    Log::error("Exception",
               "%s() structured exception in %s() [Code: 0x%08X Address: 0x%s Module: %s Plugin: %s]", call, place,
               fault.code, address.c_str(), fault.module, plugin.c_str());
    return Exception(compose(
        "%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%s\nModule: %s\n\n[Place]\n%s()\n\n[Plugin]\n%s",
        call, fault.code, address.c_str(), fault.module, place, plugin.c_str()));
}

// The module is reset to "unknown" first, so a reused record never keeps an older name when dladdr
// fails or the address is null. Only the last path component is kept, cut to fit the 256-byte
// field.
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
