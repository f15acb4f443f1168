#pragma once
// Errors of the whole program: one exception type carrying a composed text, built by the makers below.
// Every maker writes one ERROR log line with the tag "Exception" and returns the exception for the
// caller to throw; none throws by itself. Texts are cut to 1023 bytes.

#include "core/wide_format.h"

#include <cstdint>
#include <exception>
#include <string>

namespace System {

class Exception : public std::exception {
public:
    explicit Exception(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Where a fault in foreign code happened; filled by captureFault.
struct FaultRecord {
    void* address = nullptr;
    uint32_t code = 0;
    char module[256] = "unknown";
};

// Win32-style error numbers used by the file and buffer helpers.
inline constexpr uint32_t ErrorNotEnoughMemory = 14;
inline constexpr uint32_t ErrorWriteFault = 29;
inline constexpr uint32_t ErrorReadFault = 30;

// HRESULT_FROM_WIN32: 0 and negative codes stay, others get the Win32 facility.
constexpr int32_t hresultFromWin32(uint32_t code) {
    return static_cast<int32_t>(code) <= 0 ? static_cast<int32_t>(code)
                                           : static_cast<int32_t>((code & 0xFFFFu) | 0x80070000u);
}

// The fixed HRESULT codes the program raises, and the platform layer answers with (its status codes
// have the same values). Each has its own text: their low words are Win32 numbers, not errno values.
namespace Hresult {
inline constexpr int32_t Fail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t OutOfMemory = static_cast<int32_t>(0x8007000Eu);
inline constexpr int32_t InvalidArgument = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t NotSupported = static_cast<int32_t>(0x80070032u);
inline constexpr int32_t InvalidWindowHandle = static_cast<int32_t>(0x80070578u);
inline constexpr int32_t DrawWrongState = static_cast<int32_t>(0x88990001u);
inline constexpr int32_t AudioInvalidCall = static_cast<int32_t>(0x88960001u);
inline constexpr int32_t AudioDeviceInvalidated = static_cast<int32_t>(0x88960004u);
inline constexpr int32_t ImageComponentNotFound = static_cast<int32_t>(0x88982F50u);
inline constexpr int32_t ImageBadImage = static_cast<int32_t>(0x88982F60u);
inline constexpr int32_t ImageTooLarge = static_cast<int32_t>(0x88982F81u);
} // namespace Hresult

// The message for an HRESULT: the program's own text for the codes above; for other codes of the
// Win32 facility the POSIX error text of the errno value it carries (makeLastErrorException).
std::string systemMessage(int32_t hresult);

Exception makeException(const char* place, const char* message, const char* note = nullptr);
// The note is built with a wide printf format ("%ls" takes a wide string), checked at compile time.
template <typename... Args>
Exception makeExceptionFormat(const char* place, const char* message, WideFormat<Args...> format,
                              Args... args);
// The unchecked form behind makeExceptionFormat; call that instead.
Exception makeExceptionFormatUnchecked(const char* place, const char* message, const wchar_t* format, ...);
Exception makeHresultException(const char* api, const char* place, int32_t hresult);
// Uses the calling thread's errno as the Win32 error code.
Exception makeLastErrorException(const char* api, const char* place);
Exception makeCreateDirectoryException(uint32_t code);
// The program's own text for the codes above; other codes take the system's text.
Exception makeErrorCodeException(const char* place, uint32_t code);
Exception makeStructuredException(const char* call, const char* place, const FaultRecord& fault);
Exception makePluginStructuredException(const char* call, const char* place, const FaultRecord& fault,
                                        const wchar_t* pluginName);

// Names the loaded module that holds the address (dladdr); "unknown" when none does.
void captureFault(void* address, uint32_t code, FaultRecord& out);

template <typename... Args>
Exception makeExceptionFormat(const char* place, const char* message, WideFormat<Args...> format,
                              Args... args) {
    return makeExceptionFormatUnchecked(place, message, format.text(), args...);
}

} // namespace System
