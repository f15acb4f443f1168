#pragma once
// Compile-time checked wide printf formats. Every printf-style function of the program that takes a
// wide format takes a WideFormat<Args...> built from the format literal: the format is parsed at
// compile time against the types of the arguments that follow, so "%s" given a wide string, "%d" given
// a 64-bit value, a missing or an extra argument or a format that is not a constant fail to compile.
//
// Rules (the C library's wide printf as glibc implements it, narrowed):
//   %ls and %S take a wide string (wchar_t*), %lc and %C a wide character (wint_t);
//   narrow %s and %c are refused: the C library converts them with the process locale's multibyte
//   rules, so UTF-8 text is cut under the C locale. Convert narrow text with toWide and use %ls;
//   d i o u x X take an integer of int size or smaller (h, hh likewise), l of long size, ll q j z t of
//   64 bits; signedness may differ, as it may in C;
//   f F e E g G a A take float or double (l allowed), L long double; p any pointer; "*" an int;
//   "%%" and "%m" take nothing; "%n" and positional arguments ("%1$d") are refused.
//
// formatTo is the checked form of std::swprintf; product code calls no wide printf of the C library
// directly (a test scans the sources for it).

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <type_traits>

namespace System {

// What is wrong with a format, if anything.
enum class WideFormatFault {
    None,
    NotAConstant,
    UnknownConversion,
    PositionalArgument,
    PercentN,
    TooFewArguments,
    TooManyArguments,
    NotAnInteger,
    IntegerOfWrongSize,
    NotAFloatingValue,
    NarrowStringOrChar,
    NotAWideString,
    NotAPointer,
    WidthNotAnInt,
};

// Called only when a format does not fit its arguments: being non-constexpr, a call of one of these in
// a constant evaluation stops compilation, and its name says what was wrong.
namespace WideFormatError {
void formatIsNotAConstant();
void unknownConversion();
void positionalArgumentsNotSupported();
void percentNNotAllowed();
void tooFewArguments();
void tooManyArguments();
void argumentIsNotAnInteger();
void integerArgumentHasTheWrongSize();
void argumentIsNotAFloatingValue();
void argumentIsNotAWideString();
void narrowStringOrCharInWideFormat_useLsOrLcWithWideText();
void argumentIsNotAPointer();
void widthOrPrecisionIsNotAnInt();
} // namespace WideFormatError

namespace WideFormatDetail {

enum class Expect { Int, Long, Int64, WideChar, Double, LongDouble, WideString, Pointer, Star };

template <typename T> constexpr bool isIntegerLike() {
    return std::is_integral_v<T> || (std::is_enum_v<T> && std::is_convertible_v<T, int>);
}

template <typename T> constexpr WideFormatFault checkOne(Expect expect) {
    using U = std::remove_cv_t<T>;
    switch (expect) {
    case Expect::Star:
        return isIntegerLike<U>() && sizeof(U) <= sizeof(int) ? WideFormatFault::None
                                                              : WideFormatFault::WidthNotAnInt;
    case Expect::Int:
    case Expect::WideChar:
        if (!isIntegerLike<U>())
            return WideFormatFault::NotAnInteger;
        return sizeof(U) <= sizeof(int) ? WideFormatFault::None : WideFormatFault::IntegerOfWrongSize;
    case Expect::Long:
    case Expect::Int64:
        if (!isIntegerLike<U>())
            return WideFormatFault::NotAnInteger;
        return sizeof(U) == sizeof(long long) && sizeof(long) == sizeof(long long)
                   ? WideFormatFault::None
                   : WideFormatFault::IntegerOfWrongSize;
    case Expect::Double:
        return std::is_same_v<U, double> || std::is_same_v<U, float> ? WideFormatFault::None
                                                                     : WideFormatFault::NotAFloatingValue;
    case Expect::LongDouble:
        return std::is_same_v<U, long double> ? WideFormatFault::None : WideFormatFault::NotAFloatingValue;
    case Expect::WideString:
        if constexpr (std::is_pointer_v<U>)
            return std::is_same_v<std::remove_cv_t<std::remove_pointer_t<U>>, wchar_t>
                       ? WideFormatFault::None
                       : WideFormatFault::NotAWideString;
        else
            return WideFormatFault::NotAWideString;
    case Expect::Pointer:
        return std::is_pointer_v<U> || std::is_null_pointer_v<U> ? WideFormatFault::None
                                                                 : WideFormatFault::NotAPointer;
    }
    return WideFormatFault::UnknownConversion;
}

// The argument at `index` of Args must fit `expect`.
template <typename... Args>
constexpr WideFormatFault checkArgument(size_t index, [[maybe_unused]] Expect expect) {
    if (index >= sizeof...(Args))
        return WideFormatFault::TooFewArguments;
    WideFormatFault fault = WideFormatFault::None;
    size_t i = 0;
    ((i++ == index ? (void)(fault = checkOne<Args>(expect)) : void()), ...);
    return fault;
}

constexpr bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

} // namespace WideFormatDetail

// The first fault of the format for arguments of the types Args (None when it fits). Usable at compile
// and at run time.
template <typename... Args> constexpr WideFormatFault checkWideFormat(const wchar_t* format) {
    using namespace WideFormatDetail;
    if (!format)
        return WideFormatFault::NotAConstant;
    size_t used = 0;
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%')
            continue;
        ++p;
        if (*p == L'%')
            continue;
        // Flags.
        while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0' || *p == L'\'')
            ++p;
        // Width.
        if (*p == L'*') {
            if (auto fault = checkArgument<Args...>(used++, Expect::Star); fault != WideFormatFault::None)
                return fault;
            ++p;
        } else {
            const wchar_t* digits = p;
            while (isDigit(*p))
                ++p;
            if (*p == L'$' && p != digits)
                return WideFormatFault::PositionalArgument;
        }
        // Precision.
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                if (auto fault = checkArgument<Args...>(used++, Expect::Star); fault != WideFormatFault::None)
                    return fault;
                ++p;
            } else {
                while (isDigit(*p))
                    ++p;
            }
        }
        // Length.
        enum class Length { None, H, HH, L, LL, Big, J, Z, T } length = Length::None;
        if (*p == L'h') {
            ++p;
            length = Length::H;
            if (*p == L'h') {
                ++p;
                length = Length::HH;
            }
        } else if (*p == L'l') {
            ++p;
            length = Length::L;
            if (*p == L'l') {
                ++p;
                length = Length::LL;
            }
        } else if (*p == L'q') {
            ++p;
            length = Length::LL;
        } else if (*p == L'L') {
            ++p;
            length = Length::Big;
        } else if (*p == L'j') {
            ++p;
            length = Length::J;
        } else if (*p == L'z') {
            ++p;
            length = Length::Z;
        } else if (*p == L't') {
            ++p;
            length = Length::T;
        }
        bool plain = length == Length::None;
        Expect expect = Expect::Int;
        switch (*p) {
        case L'd':
        case L'i':
        case L'o':
        case L'u':
        case L'x':
        case L'X':
            if (length == Length::Big)
                return WideFormatFault::UnknownConversion;
            expect = length == Length::L                                    ? Expect::Long
                     : plain || length == Length::H || length == Length::HH ? Expect::Int
                                                                            : Expect::Int64;
            break;
        case L'f':
        case L'F':
        case L'e':
        case L'E':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            if (!plain && length != Length::L && length != Length::Big)
                return WideFormatFault::UnknownConversion;
            expect = length == Length::Big ? Expect::LongDouble : Expect::Double;
            break;
        case L'c':
        case L's':
            if (plain)
                return WideFormatFault::NarrowStringOrChar;
            if (length != Length::L)
                return WideFormatFault::UnknownConversion;
            expect = *p == L'c' ? Expect::WideChar : Expect::WideString;
            break;
        case L'C':
        case L'S':
        case L'p':
            if (!plain)
                return WideFormatFault::UnknownConversion;
            expect = *p == L'C' ? Expect::WideChar : *p == L'S' ? Expect::WideString : Expect::Pointer;
            break;
        case L'm':
            if (!plain)
                return WideFormatFault::UnknownConversion;
            continue;
        case L'n':
            return WideFormatFault::PercentN;
        default:
            return WideFormatFault::UnknownConversion;
        }
        if (auto fault = checkArgument<Args...>(used++, expect); fault != WideFormatFault::None)
            return fault;
    }
    return used == sizeof...(Args) ? WideFormatFault::None : WideFormatFault::TooManyArguments;
}

namespace WideFormatDetail {

consteval void report(WideFormatFault fault) {
    switch (fault) {
    case WideFormatFault::None:
        return;
    case WideFormatFault::NotAConstant:
        WideFormatError::formatIsNotAConstant();
        return;
    case WideFormatFault::UnknownConversion:
        WideFormatError::unknownConversion();
        return;
    case WideFormatFault::PositionalArgument:
        WideFormatError::positionalArgumentsNotSupported();
        return;
    case WideFormatFault::PercentN:
        WideFormatError::percentNNotAllowed();
        return;
    case WideFormatFault::TooFewArguments:
        WideFormatError::tooFewArguments();
        return;
    case WideFormatFault::TooManyArguments:
        WideFormatError::tooManyArguments();
        return;
    case WideFormatFault::NotAnInteger:
        WideFormatError::argumentIsNotAnInteger();
        return;
    case WideFormatFault::IntegerOfWrongSize:
        WideFormatError::integerArgumentHasTheWrongSize();
        return;
    case WideFormatFault::NotAFloatingValue:
        WideFormatError::argumentIsNotAFloatingValue();
        return;
    case WideFormatFault::NarrowStringOrChar:
        WideFormatError::narrowStringOrCharInWideFormat_useLsOrLcWithWideText();
        return;
    case WideFormatFault::NotAWideString:
        WideFormatError::argumentIsNotAWideString();
        return;
    case WideFormatFault::NotAPointer:
        WideFormatError::argumentIsNotAPointer();
        return;
    case WideFormatFault::WidthNotAnInt:
        WideFormatError::widthOrPrecisionIsNotAnInt();
        return;
    }
}

} // namespace WideFormatDetail

// A wide format checked against the argument types Args. Built implicitly from a constant wide text;
// anything else does not compile.
template <typename... Args> class BasicWideFormat {
public:
    template <typename T>
    requires std::is_convertible_v<const T&, const wchar_t*>
    consteval BasicWideFormat(const T& format) : text_(format) {
        WideFormatDetail::report(checkWideFormat<Args...>(text_));
    }

    constexpr const wchar_t* text() const { return text_; }

private:
    const wchar_t* text_;
};

// The parameter type of a checked formatter: the argument types are deduced from the arguments only.
template <typename... Args> using WideFormat = BasicWideFormat<std::type_identity_t<Args>...>;

// The one caller of the C library's wide printf: writes at most size characters (NUL included); a text
// that does not fit, or whose formatting fails, keeps what was written before, terminated. Returns the
// characters written, NUL excluded. Unchecked: call it only with a format checked by a WideFormat.
size_t formatToV(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);
size_t formatToUnchecked(wchar_t* buffer, size_t size, const wchar_t* format, ...);

template <typename... Args>
size_t formatTo(wchar_t* buffer, size_t size, WideFormat<Args...> format, Args... args) {
    return formatToUnchecked(buffer, size, format.text(), args...);
}

} // namespace System
