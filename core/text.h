#pragma once
// Text helpers shared by the whole program. Text in memory is std::wstring (UTF-32 on Linux);
// files are UTF-8. The "ANSI" side is UTF-8 for what the program writes (log lines) and CP932 for
// legacy input (ansiToWide).

#include <string>

namespace System {

// UTF-8 to wide; malformed sequences become U+FFFD, never rejected.
std::wstring toWide(const char* text);
std::wstring toWide(const std::string& text);
// Wide to UTF-8; lone surrogates and invalid code points become U+FFFD.
std::string toUtf8(const wchar_t* text);
std::string toUtf8(const std::wstring& text);
// Text for the log and other narrow outputs (UTF-8).
std::string toAnsi(const wchar_t* text);
std::string toAnsi(const std::wstring& text);
// Legacy narrow input (CP932) to wide; undecodable bytes become U+FFFD.
std::wstring ansiToWide(const char* text);
std::wstring ansiToWide(const std::string& text);

} // namespace System
