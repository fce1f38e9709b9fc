// PiString::convert.
//
// Every conversion goes through UTF-16: the source is decoded (a Windows code page through the
// code-page stand-in, UTF-8 as code page 65001, the UTF-16 CCSIDs by their byte order), then encoded
// into the target. Characters the target lacks become its default character, unreported, as the
// Windows calls without flags give them. EBCDIC and the other host CCSIDs have no conversion here:
// they give the empty result of "no converter".
#include <cstring>

#include "os/code_pages.h"
#include "platform/client_code_pages.h"
#include "platform/pi_string.h"

namespace {

constexpr uint32_t kCcsidUtf16Be = 1200;
constexpr uint32_t kCcsidUtf16Le = 1202;
constexpr uint32_t kCcsidUtf8 = 1208;
constexpr uint32_t kCcsidUcs2 = 13488;

enum class FormKind { None, Utf16Be, Utf16Le, CodePage };

struct Form {
    FormKind kind = FormKind::None;
    uint32_t codePage = 0;  // the Windows code page for CodePage
};

Form formOf(uint32_t ccsid) {
    switch (ccsid) {
    case kCcsidUtf16Be:
    case kCcsidUcs2:
        return {FormKind::Utf16Be, 0};
    case kCcsidUtf16Le:
        return {FormKind::Utf16Le, 0};
    case kCcsidUtf8:
        return {FormKind::CodePage, hlx::os::kCpUtf8};
    default:
        break;
    }
    // 0 to 3 stand for placeholders, never for a code page of their own.
    if (ccsid > hlx::os::kCpThreadAcp && hlx::os::isValidCodePage(ccsid)) return {FormKind::CodePage, ccsid};
    return {};
}

// The byte order of UTF-16 bytes: 1202 is always low byte first; 1200 and 13488 are high byte
// first unless bigEndian says 0 (what swapBytes leaves after swapping them).
bool sourceIsLittleEndian(FormKind kind, uint32_t bigEndian) {
    return kind == FormKind::Utf16Le || bigEndian == 0;
}

bool decode(const Form& form, bool littleEndian, const std::string& bytes, std::u16string* wide) {
    if (form.kind == FormKind::CodePage) {
        const int32_t length = static_cast<int32_t>(bytes.size());
        const int32_t units = hlx::os::multiByteToWideChar(form.codePage, 0, bytes.data(), length, nullptr, 0);
        if (units <= 0) return false;
        wide->resize(static_cast<size_t>(units));
        return hlx::os::multiByteToWideChar(form.codePage, 0, bytes.data(), length, wide->data(), units) == units;
    }
    wide->resize(bytes.size() / 2);
    for (size_t i = 0; i < wide->size(); ++i) {
        const auto first = static_cast<uint8_t>(bytes[2 * i]);
        const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
        (*wide)[i] = littleEndian ? static_cast<char16_t>(first | (second << 8))
                                  : static_cast<char16_t>((first << 8) | second);
    }
    return true;
}

bool encode(const Form& form, const std::u16string& wide, std::string* bytes) {
    if (form.kind == FormKind::CodePage) {
        const int32_t length = static_cast<int32_t>(wide.size());
        const int32_t needed =
            hlx::os::wideCharToMultiByte(form.codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
        if (needed <= 0) return false;
        bytes->resize(static_cast<size_t>(needed));
        return hlx::os::wideCharToMultiByte(form.codePage, 0, wide.data(), length, bytes->data(), needed, nullptr,
                                            nullptr) == needed;
    }
    const bool littleEndian = form.kind == FormKind::Utf16Le;
    bytes->resize(wide.size() * 2);
    for (size_t i = 0; i < wide.size(); ++i) {
        const auto high = static_cast<char>(wide[i] >> 8);
        const auto low = static_cast<char>(wide[i] & 0xFF);
        (*bytes)[2 * i] = littleEndian ? low : high;
        (*bytes)[2 * i + 1] = littleEndian ? high : low;
    }
    return true;
}

}  // namespace

PiString PiString::convert(uint32_t targetCcsid) const {
    const uint32_t current = hlx::platform::clientCurrentCodePage();
    const uint32_t source = codePage != 0 ? codePage : current;
    const uint32_t target = targetCcsid != 0 ? targetCcsid : current;
    if (source == target) return *this;

    const Form from = formOf(source);
    const Form to = formOf(target);
    if (from.kind == FormKind::None || to.kind == FormKind::None) return PiString();

    PiString result;
    result.codePage = target;
    result.bigEndian = target == kCcsidUtf16Le ? 0 : 1;
    if (empty()) return result;
    // The Windows calls take 32-bit lengths; a longer text is out of their reach.
    if (size() > 0x3FFFFFFF) return PiString();

    std::u16string wide;
    if (!decode(from, sourceIsLittleEndian(from.kind, bigEndian), *this, &wide)) return PiString();
    if (!wide.empty() && !encode(to, wide, &result)) return PiString();
    return result;
}
