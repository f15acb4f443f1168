/*
 * Converts between CP932 bytes and wide text through iconv descriptors, each owned by a scoped
 * wrapper that one call opens and closes on return. Decoding feeds the whole input through a fixed
 * wide buffer and appends whatever each iconv call produced. Encoding converts one character at a
 * time, so a character CP932 cannot hold is replaced on its own.
 */
#include "platform/system/codepage.h"

#include <cerrno>
#include <iconv.h>

namespace Platform {

namespace {

// Owns one iconv descriptor; copying is deleted so that two destructors never close the same
// handle.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as (iconv_t)-1, so only a handle that really opened is used or
    // closed.
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

} // namespace

std::wstring decodeCp932(const char* data, size_t size) {
    std::wstring out;
    Converter cd("WCHAR_T", "CP932");
    if (!cd.valid() || size == 0)
        return out;
    out.reserve(size);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    wchar_t chunk[256];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof(chunk);
        size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        // Appended before the error check: the bytes produced divided by the wide character size
        // give the count, and iconv leaves the converted prefix in the buffer even when it stops
        // with an error.
        out.append(chunk, (sizeof(chunk) - outLeft) / sizeof(wchar_t));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: replace one byte and go on.
            out += static_cast<wchar_t>(0xFFFD);
            // Skipping one byte per error means a two-byte character cut off at the end gives one
            // U+FFFD for its single leftover byte.
            ++in;
            --inLeft;
            // Null arguments reset the descriptor's conversion state before decoding goes on.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string encodeCp932(const std::wstring& text) {
    std::string out;
    Converter cd("CP932", "WCHAR_T");
    if (!cd.valid())
        return out;
    for (wchar_t c : text) {
        char* in = reinterpret_cast<char*>(&c);
        size_t inLeft = sizeof(wchar_t);
        char buffer[8];
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            out += '?';
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        out.append(buffer, sizeof(buffer) - outLeft);
    }
    return out;
}

} // namespace Platform
