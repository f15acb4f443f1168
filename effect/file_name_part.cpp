#include "effect/file_name_part.h"

#include "core/text.h"

namespace Effect {

namespace {

bool isEscaped(wchar_t c, FileNamePart kind) {
    if (c < 0x20 || c == 0x7f || c == L'%' || c == L'/' || c == L'\\' || c == L':')
        return true;
    return kind == FileNamePart::DotSeparated && (c == L'.' || c == L'*' || c == L'?');
}

// The character a "%XX" at position i stands for, or -1. Every character some kind escapes reads
// back, so a "%" before such digits is escaped itself in every kind.
int escapeAt(const std::wstring& text, size_t i) {
    if (text[i] != L'%' || i + 2 >= text.size())
        return -1;
    const int high = System::hexDigitValue(text[i + 1]), low = System::hexDigitValue(text[i + 2]);
    if (high < 0 || low < 0)
        return -1;
    const int value = high * 16 + low;
    return isEscaped(static_cast<wchar_t>(value), FileNamePart::DotSeparated) ? value : -1;
}

} // namespace

std::wstring toFileNamePart(const std::wstring& name, FileNamePart kind) {
    std::wstring out;
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        // A "%" is escaped only where it would read back as an escape, so other names keep their files.
        const bool escape = c == L'%' ? escapeAt(name, i) >= 0 : isEscaped(c, kind) || (i == 0 && c == L'.');
        if (escape)
            out += System::formatString(L"%%%02X", static_cast<unsigned>(c));
        else
            out += c;
    }
    return out;
}

std::wstring fromFileNamePart(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        const int value = escapeAt(text, i);
        if (value >= 0) {
            out += static_cast<wchar_t>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace Effect
