/*
 * Formats printf-style text by the Windows rules for argument sizes and text widths, with one
 * template for narrow and 16-bit output. formatImpl() walks the format, fills a Spec for each
 * conversion, takes the argument and passes it to emitInteger(), emitFloat() or emit(), which
 * write through a bounded Sink. The result is the length stored, not the length the whole text
 * would have had. Arguments are taken in order and by the sizes the format names, so a wrong
 * specifier can also misread those after it.
 */
#include "platform/windows_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "os/code_pages.h"

namespace hlx::platform {

namespace {

// The argument size that a length modifier selects.
enum class Size { Default, Char, Short, Long32, Long64, Pointer, WideText };

struct Spec {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = 0;
    int precision = -1;  // -1: none
    Size size = Size::Default;
    char type = 0;
};

// The conversions take 32-bit lengths; no argument text of the library comes near this.
constexpr size_t kMaxConverted = 0x3FFFFFFF;

// Text of the other width, converted with the ANSI code page; a failed conversion gives nothing.
std::u16string widen(const char* text, size_t length) {
    if (length == 0 || length > kMaxConverted) return {};
    const auto n = static_cast<int32_t>(length);
    // The first call has no buffer and returns the units needed; the second fills a string of that
    // size.
    int32_t units = hlx::os::multiByteToWideChar(hlx::os::kCpAcp, 0, text, n, nullptr, 0);
    if (units <= 0) return {};
    std::u16string out(static_cast<size_t>(units), u'\0');
    units = hlx::os::multiByteToWideChar(hlx::os::kCpAcp, 0, text, n, out.data(), units);
    out.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return out;
}

std::string narrow(const char16_t* text, size_t length) {
    if (length == 0 || length > kMaxConverted) return {};
    const auto n = static_cast<int32_t>(length);
    int32_t bytes = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    bytes = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, n, out.data(), bytes, nullptr, nullptr);
    out.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    return out;
}

template <typename CharT>
std::basic_string<CharT> fromAscii(const std::string& text) {
    return std::basic_string<CharT>(text.begin(), text.end());
}

// Text of the other width (wide text for narrow output, narrow text for wide output), at most limit
// units of the output.
template <typename CharT>
std::basic_string<CharT> otherText(const void* text, size_t limit) {
    if constexpr (std::is_same_v<CharT, char>) {
        const auto* wide = static_cast<const char16_t*>(text);
        // Measured up to its NUL whatever the limit, so the text must be terminated even when a
        // precision is given; the limit then counts units after conversion.
        size_t n = 0;
        while (wide[n] != u'\0') ++n;
        return narrow(wide, n).substr(0, limit);
    } else {
        const auto* bytes = static_cast<const char*>(text);
        return widen(bytes, std::strlen(bytes)).substr(0, limit);
    }
}

// The output, bounded: units beyond capacity - 1 are dropped.
template <typename CharT>
class Sink {
public:
    Sink(CharT* target, size_t capacity) : target_(target), capacity_(capacity) {}

    void put(CharT unit) {
        // Adding 1 to stored_ avoids capacity_ - 1, which would wrap for a capacity of 0. With
        // capacity 4, three units are stored and a fourth sets truncated_.
        if (stored_ + 1 < capacity_) {
            target_[stored_++] = unit;
        } else {
            truncated_ = true;
        }
    }
    void put(const std::basic_string<CharT>& text) {
        for (CharT unit : text) put(unit);
    }
    void repeat(CharT unit, int count) {
        for (int i = 0; i < count; ++i) put(unit);
    }
    size_t finish() {
        if (capacity_ == 0) return 0;
        if constexpr (std::is_same_v<CharT, char16_t>) {
            // A cut behind the first half of a surrogate pair drops that half.
            const bool cutAfterHighHalf = stored_ > 0 && target_[stored_ - 1] >= 0xD800 && target_[stored_ - 1] <= 0xDBFF;
            // Both conditions are needed: a high half that ends the full text by itself stays when
            // nothing was dropped.
            if (truncated_ && cutAfterHighHalf) --stored_;
        }
        target_[stored_] = CharT(0);
        return stored_;
    }

private:
    CharT* target_;
    size_t capacity_;
    size_t stored_ = 0;
    bool truncated_ = false;
};

// A converted piece, padded to the width: with zeros after its prefix (sign, 0x) or with blanks.
template <typename CharT>
void emit(Sink<CharT>& out, const Spec& spec, const std::basic_string<CharT>& prefix,
          const std::basic_string<CharT>& body, bool zeroPadding) {
    const int length = static_cast<int>(prefix.size() + body.size());
    // For -42, %5d puts two blanks before the sign, %05d gives -0042 and %-5d puts the blanks
    // behind.
    const int pad = spec.width > length ? spec.width - length : 0;
    if (spec.left) {
        out.put(prefix);
        out.put(body);
        out.repeat(CharT(' '), pad);
    } else if (zeroPadding) {
        out.put(prefix);
        out.repeat(CharT('0'), pad);
        out.put(body);
    } else {
        out.repeat(CharT(' '), pad);
        out.put(prefix);
        out.put(body);
    }
}

// Builds the digits from the lowest up, adds the zeros the precision asks for, then the sign or
// base prefix, and leaves the width to emit(). For 255, %#06x gives 0x00ff and %.4x gives 00ff.
template <typename CharT>
void emitInteger(Sink<CharT>& out, const Spec& spec, uint64_t magnitude, bool negative, bool isSigned) {
    const unsigned base = spec.type == 'o' ? 8 : (spec.type == 'x' || spec.type == 'X' || spec.type == 'p') ? 16 : 10;
    const char* digitSet = spec.type == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string digits;
    for (uint64_t v = magnitude; v != 0; v /= base) digits.insert(digits.begin(), digitSet[v % base]);
    // The loop yields no digits for 0. Without a precision that becomes one 0, a positive
    // precision fills in its zeros below, and %.0d of 0 prints no digit.
    if (spec.precision < 0 && digits.empty()) digits = "0";
    if (spec.precision > 0 && static_cast<int>(digits.size()) < spec.precision) {
        digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
    }
    std::string prefix;
    if (isSigned) {
        if (negative) {
            prefix = "-";
        } else if (spec.plus) {
            prefix = "+";
        } else if (spec.space) {
            prefix = " ";
        }
    }
    if (spec.alternate) {
        // The octal mark is a leading digit, so a zero from the precision already serves: 8 gives
        // 010 with %#o and with %#.3o.
        if (spec.type == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
        if ((spec.type == 'x' || spec.type == 'X') && magnitude != 0) prefix = spec.type == 'x' ? "0x" : "0X";
    }
    // A precision already sets the number of digits, so it turns zero padding off: %06.3d of 7 is
    // 007 after three blanks.
    emit(out, spec, fromAscii<CharT>(prefix), fromAscii<CharT>(digits), spec.zero && !spec.left && spec.precision < 0);
}

template <typename CharT>
void emitFloat(Sink<CharT>& out, const Spec& spec, double value) {
    // Rebuilds the specifier without its length modifier and leaves the digits to snprintf. Width
    // and precision travel as arguments: %-8.2f becomes %-*.*f with 8 and 2.
    std::string format = "%";
    if (spec.left) format += '-';
    if (spec.plus) format += '+';
    if (spec.space) format += ' ';
    if (spec.alternate) format += '#';
    if (spec.zero) format += '0';
    format += '*';
    if (spec.precision >= 0) format += ".*";
    format += spec.type;
    const auto print = [&](char* target, size_t size) {
        return spec.precision >= 0 ? std::snprintf(target, size, format.c_str(), spec.width, spec.precision, value)
                                   : std::snprintf(target, size, format.c_str(), spec.width, value);
    };
    // With no buffer snprintf just returns the length needed; on failure or an empty result
    // nothing is written.
    const int needed = print(nullptr, 0);
    if (needed <= 0) return;
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    print(text.data(), text.size());
    text.resize(static_cast<size_t>(needed));
    out.put(fromAscii<CharT>(text));
}

// Widths and precisions beyond any capacity the library uses are cut, so that padding stays bounded
// in time as the output is in space.
constexpr int kMaxField = 1 << 20;

int clampField(int value) { return value > kMaxField ? kMaxField : value; }

template <typename CharT>
const CharT* readNumber(const CharT* p, int* value) {
    int n = 0;
    // Clamped at each digit, so the value before the cut stays below about 10.5 million and a long
    // run of digits cannot overflow an int. Without digits the result is 0, which gives %.f a
    // precision of 0.
    for (; *p >= CharT('0') && *p <= CharT('9'); ++p) n = clampField(n * 10 + static_cast<int>(*p - CharT('0')));
    *value = n;
    return p;
}

// Reads a length modifier; Windows "long" is 32-bit.
template <typename CharT>
const CharT* readSize(const CharT* p, Spec& spec) {
    switch (*p) {
    case 'h':
        if (p[1] == 'h') {
            spec.size = Size::Char;
            return p + 2;
        }
        spec.size = Size::Short;
        return p + 1;
    case 'l':
        if (p[1] == 'l') {
            spec.size = Size::Long64;
            return p + 2;
        }
        // For integers this reads the same 32-bit argument as no modifier; for c and s it selects
        // wide text.
        spec.size = Size::Long32;
        return p + 1;
    case 'w':
        spec.size = Size::WideText;
        return p + 1;
    case 'L':
        return p + 1;  // a long double of Windows is a double
    case 'I':
        // The longer forms come before plain I, which would leave their digits to be taken as the
        // conversion. p[2] is read only after p[1] matched, so not past the NUL.
        if (p[1] == '6' && p[2] == '4') {
            spec.size = Size::Long64;
            return p + 3;
        }
        if (p[1] == '3' && p[2] == '2') {
            spec.size = Size::Long32;
            return p + 3;
        }
        spec.size = Size::Pointer;
        return p + 1;
    case 'j':
        spec.size = Size::Long64;
        return p + 1;
    case 'z':
    case 't':
        spec.size = Size::Pointer;
        return p + 1;
    default:
        return p;
    }
}

template <typename CharT>
size_t formatImpl(CharT* target, size_t capacity, const CharT* format, va_list* args) {
    Sink<CharT> out(target, capacity);
    // A null target stores nothing and gives 0, so the call cannot be used to measure a text.
    if (target == nullptr) return 0;
    const CharT* p = format;
    while (*p != CharT(0)) {
        if (*p != CharT('%')) {
            out.put(*p++);
            continue;
        }
        // Kept so that an unknown conversion can be copied out whole, from its % on.
        const CharT* start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else if (*p == '#') spec.alternate = true;
            else if (*p == '0') spec.zero = true;
            else break;
        }
        if (*p == '*') {
            const int width = va_arg(*args, int);
            // A negative width argument means left alignment: -6 acts like %-6. INT32_MIN has no
            // positive counterpart in an int and is taken as width 0.
            spec.left = spec.left || width < 0;
            spec.width = width == INT32_MIN ? 0 : clampField(width < 0 ? -width : width);
            ++p;
        } else {
            p = readNumber(p, &spec.width);
        }
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                const int precision = va_arg(*args, int);
                spec.precision = precision < 0 ? -1 : clampField(precision);
                ++p;
            } else {
                p = readNumber(p, &spec.precision);
            }
        }
        p = readSize(p, spec);
        const CharT type = *p;
        // A format that ends inside a conversion stops here: the unfinished piece is dropped and
        // the output before it stays.
        if (type == CharT(0)) break;
        ++p;
        // A 16-bit unit such as 0x0164 would narrow to 'd'; the '?' matches no case and goes to
        // default.
        spec.type = type < 128 ? static_cast<char>(type) : '?';
        constexpr bool kWideOutput = std::is_same_v<CharT, char16_t>;
        switch (spec.type) {
        case '%':
            out.put(CharT('%'));
            break;
        case 'd':
        case 'i': {
            int64_t v;
            if (spec.size == Size::Long64 || spec.size == Size::Pointer) {
                v = va_arg(*args, int64_t);
            } else {
                v = va_arg(*args, int);
                // Short and char arguments arrive promoted to int and are cut back here: %hhd of
                // 200 gives -56.
                if (spec.size == Size::Short) v = static_cast<int16_t>(v);
                if (spec.size == Size::Char) v = static_cast<int8_t>(v);
            }
            // Negated as unsigned, because the magnitude of INT64_MIN does not fit int64_t; here
            // it comes out as 2^63.
            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            emitInteger(out, spec, magnitude, v < 0, true);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            uint64_t v;
            if (spec.size == Size::Long64 || spec.size == Size::Pointer) {
                v = va_arg(*args, uint64_t);
            } else {
                v = va_arg(*args, unsigned);
                if (spec.size == Size::Short) v = static_cast<uint16_t>(v);
                if (spec.size == Size::Char) v = static_cast<uint8_t>(v);
            }
            emitInteger(out, spec, v, false, false);
            break;
        }
        case 'p': {
            Spec pointer = spec;
            // Replaces any precision in the format, so the digits fill the pointer's size: with
            // 8-byte pointers 0x1234 prints as 0000000000001234, without 0x.
            pointer.precision = 2 * static_cast<int>(sizeof(void*));
            pointer.alternate = false;
            emitInteger(out, pointer, reinterpret_cast<uintptr_t>(va_arg(*args, void*)), false, false);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            emitFloat(out, spec, va_arg(*args, double));
            break;
        case 'c':
        case 'C': {
            // The character's own width: c is the output's width unless h/l/w say otherwise; C the other.
            bool wide = kWideOutput;
            if (spec.type == 'C') wide = !kWideOutput;
            if (spec.size == Size::Short) wide = false;
            if (spec.size == Size::Long32 || spec.size == Size::WideText) wide = true;
            const int value = va_arg(*args, int);
            std::basic_string<CharT> body;
            if (wide == kWideOutput) {
                // A NUL of the output's own width is stored and counted. In the branches below it
                // gives an empty body, because otherText() stops at a NUL.
                body.assign(1, static_cast<CharT>(value));
            } else if (wide) {
                const char16_t unit = static_cast<char16_t>(value);
                body = otherText<CharT>(std::u16string(1, unit).c_str(), std::string::npos);
            } else {
                const char byte = static_cast<char>(value);
                body = otherText<CharT>(std::string(1, byte).c_str(), std::string::npos);
            }
            emit(out, spec, {}, body, spec.zero && !spec.left);
            break;
        }
        case 's':
        case 'S': {
            bool wide = kWideOutput;
            // S reverses the default and a modifier then overrides both: in narrow output %S, %ls
            // and %ws take 16-bit text, while %hs is narrow in either output.
            if (spec.type == 'S') wide = !kWideOutput;
            if (spec.size == Size::Short) wide = false;
            if (spec.size == Size::Long32 || spec.size == Size::WideText) wide = true;
            const void* text = va_arg(*args, const void*);
            const size_t limit = spec.precision < 0 ? std::string::npos : static_cast<size_t>(spec.precision);
            std::basic_string<CharT> body;
            if (text == nullptr) {
                body = fromAscii<CharT>(std::string("(null)").substr(0, limit));
            } else if (wide == kWideOutput) {
                const auto* own = static_cast<const CharT*>(text);
                // The limit is tested before the unit is read, so %.3s reads at most three units
                // and the text then needs no NUL.
                for (size_t n = 0; n < limit && own[n] != CharT(0); ++n) body.push_back(own[n]);
            } else {
                body = otherText<CharT>(text, limit);
            }
            emit(out, spec, {}, body, spec.zero && !spec.left);
            break;
        }
        // The argument is still taken, so that later conversions read their own.
        case 'n':
            (void)va_arg(*args, void*);  // never written: a format must not write to memory
            break;
        default:
            // Not a conversion: the text stands as it was written.
            for (const CharT* q = start; q != p; ++q) out.put(*q);
            break;
        }
    }
    return out.finish();
}

}  // namespace

size_t formatWindowsV(char* target, size_t capacity, const char* format, va_list args) {
    va_list copy;
    // Formatting advances the copy and leaves the caller's args where it was. The copy also has
    // the plain type va_list, whereas a va_list parameter may have decayed to a pointer, whose
    // address would not fit formatImpl().
    va_copy(copy, args);
    size_t n = formatImpl(target, capacity, format != nullptr ? format : "", &copy);
    va_end(copy);
    return n;
}

size_t formatWindowsV(char16_t* target, size_t capacity, const char16_t* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // A null format counts as empty, so a target with room gets just the NUL.
    size_t n = formatImpl(target, capacity, format != nullptr ? format : u"", &copy);
    va_end(copy);
    return n;
}

size_t formatWindows(char* target, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = formatWindowsV(target, capacity, format, args);
    va_end(args);
    return n;
}

size_t formatWindows(char16_t* target, size_t capacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = formatWindowsV(target, capacity, format, args);
    va_end(args);
    return n;
}

}  // namespace hlx::platform
