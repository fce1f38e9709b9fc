// Arbitrary bytes through the code-page stand-in: decoding and encoding in every kind of page, into
// buffers of exactly the size measured and into short ones, and the in-place OEM calls. The
// sanitizers catch any write past a buffer; the checks catch a conversion that disagrees with its
// own measurement.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/code_pages.h"

namespace {

constexpr uint32_t kPages[] = {1252, 437, 850, 932, 936, 949, 950, 1255, 1258, 65001};

void check(bool condition) {
    if (!condition) std::abort();
}

void decodeAll(uint32_t page, uint32_t flags, const char* bytes, int32_t n) {
    const int32_t needed = hlx::os::multiByteToWideChar(page, flags, bytes, n, nullptr, 0);
    if (needed == 0) return;
    std::vector<char16_t> exact(static_cast<size_t>(needed));
    check(hlx::os::multiByteToWideChar(page, flags, bytes, n, exact.data(), needed) == needed);
    if (needed > 1) {
        std::vector<char16_t> shortBuffer(static_cast<size_t>(needed - 1));
        check(hlx::os::multiByteToWideChar(page, flags, bytes, n, shortBuffer.data(), needed - 1) == 0);
    }
    if (page == hlx::os::kCpUtf8 && (flags & hlx::os::kMbErrInvalidChars) != 0) {
        // Valid UTF-8 comes back byte for byte.
        std::vector<char> back(static_cast<size_t>(n));
        check(hlx::os::wideCharToMultiByte(page, 0, exact.data(), needed, back.data(), n, nullptr, nullptr) == n);
        check(std::memcmp(back.data(), bytes, static_cast<size_t>(n)) == 0);
    }
}

void encodeAll(uint32_t page, const char16_t* units, int32_t n) {
    hlx::os::BOOL used = hlx::os::kFalse;
    hlx::os::BOOL* usedPointer = page == hlx::os::kCpUtf8 ? nullptr : &used;
    const int32_t needed = hlx::os::wideCharToMultiByte(page, 0, units, n, nullptr, 0, nullptr, usedPointer);
    if (needed == 0) return;
    std::vector<char> exact(static_cast<size_t>(needed));
    check(hlx::os::wideCharToMultiByte(page, 0, units, n, exact.data(), needed, nullptr, usedPointer) == needed);
    if (needed > 1) {
        std::vector<char> shortBuffer(static_cast<size_t>(needed - 1));
        check(hlx::os::wideCharToMultiByte(page, 0, units, n, shortBuffer.data(), needed - 1, nullptr, usedPointer) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t page = kPages[data[0] % std::size(kPages)];
    const uint32_t flags = (data[1] & 1) != 0 ? hlx::os::kMbErrInvalidChars : 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    if (bytes.empty()) return 0;
    const auto n = static_cast<int32_t>(bytes.size());

    decodeAll(page, flags, bytes.data(), n);
    std::vector<char16_t> units(bytes.size() / 2);
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    if (!units.empty()) encodeAll(page, units.data(), static_cast<int32_t>(units.size()));

    // The OEM calls, in place, never write beyond the source.
    hlx::os::setProcessCodePagesForTest(kPages[data[1] % std::size(kPages)], page);
    std::vector<char> buffer(bytes.begin(), bytes.end());
    hlx::os::charToOemBuffA(buffer.data(), buffer.data(), static_cast<uint32_t>(buffer.size()));
    hlx::os::oemToCharBuffA(buffer.data(), buffer.data(), static_cast<uint32_t>(buffer.size()));
    buffer.push_back('\0');
    hlx::os::charToOemA(buffer.data(), buffer.data());
    hlx::os::oemToCharA(buffer.data(), buffer.data());
    hlx::os::setProcessCodePagesForTest(0, 0);
    return 0;
}
