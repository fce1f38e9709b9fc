// The byte tables behind the code-page stand-in: one table per single- or double-byte Windows code
// page, built from glibc iconv the first time the page is used and kept, read-only, for the life of
// the process (so that any number of threads may read it without a lock).
//
// A table holds the Windows mapping where Windows and glibc differ (for example the bytes 0x81, 0x8D,
// 0x8F, 0x90 and 0x9D of 1252, which Windows maps to the C1 controls of the same value and glibc
// rejects), and only round-trip pairs in the wide-to-multi-byte direction: a character that glibc
// maps one way only (a "best fit", such as U+00A5 to 0x5C in 932) has no mapping here.
#pragma once

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace hlx::os::cp {

inline constexpr char16_t kNoChar = 0xFFFF;   // a byte (sequence) with no character
inline constexpr uint16_t kNoBytes = 0xFFFF;  // a character with no byte (sequence)

struct PageTable {
    uint32_t codePage = 0;
    // The character that replaces an undecodable byte sequence when invalid input is not rejected.
    char16_t unicodeDefault = u'?';
    // The code page's own default character (the one Windows reports in CPINFO).
    char defaultChar = '?';
    std::array<bool, 256> lead{};             // true for the lead bytes of a double-byte page
    std::array<char16_t, 256> single{};       // the character of each single byte, or kNoChar
    std::array<uint8_t, 256> leadSlot{};      // index into doubles for each lead byte
    std::vector<std::array<char16_t, 256>> doubles;  // the characters of (lead, trail), or kNoChar
    // Character -> bytes: a value below 0x100 is one byte, any other the lead byte in the high and the
    // trail byte in the low half; kNoBytes where the page lacks the character.
    std::vector<uint16_t> encode;
    // The bytes 0x00 to 0x7F are the characters U+0000 to U+007F in both directions (runs of them are
    // converted many at a time).
    bool asciiSame = false;

    bool doubleByte() const { return !doubles.empty(); }
    char16_t decodePair(uint8_t leadByte, uint8_t trailByte) const {
        return doubles[leadSlot[leadByte]][trailByte];
    }
};

// An iconv descriptor, closed with the object. A descriptor holds conversion state: one thread at a time.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (ok()) iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// True when the code page is one that the stand-in converts with a table (every supported page but
// UTF-8), whether or not its table could be built.
bool isTablePage(uint32_t codePage);

// The table of a code page, built on first use; null when the page has no table or glibc lacks it.
const PageTable* findPageTable(uint32_t codePage);

}  // namespace hlx::os::cp
