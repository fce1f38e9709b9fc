/*
 * Moves text and binary data between client and host representations in buffers the caller owns.
 * Three kinds of routine share the code: byte-by-byte conversion through the two fixed tables,
 * hexadecimal digits to and from bytes, and full CCSID conversion handed to a converter object.
 * The paired public entry points are thin: both hexadecimal parsers end in hexToBinary and both
 * CCSID conversions in convertText. Table and hexadecimal writers first limit the count to what
 * the target holds, then write, then fill or end the rest. A cut is therefore reported, if at all,
 * after the part that fits has been stored.
 */
#include "database/character_forms.h"

#include <cstring>

#include "database/conversion_frame.h"
#include "nls/convert/pi_nl_converter.h"

// Client text (ISO-8859-1) to host EBCDIC, and its inverse.
const uint8_t kTextToEbcdic[256] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x4F, 0x7F, 0x4A, 0x67, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x80, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x9E, 0xE0, 0x9F, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0x9C, 0xBB, 0x47, 0xDC, 0x07,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x15, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,
    0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xFF,
    0x41, 0xAA, 0xB0, 0xB1, 0x5A, 0xB2, 0x70, 0xB5, 0xBD, 0xB4, 0x9A, 0x8A, 0xBA, 0xCA, 0xAF, 0xBC,
    0x90, 0x8F, 0xEA, 0xFA, 0xBE, 0xA0, 0xB6, 0xB3, 0x9D, 0xDA, 0x9B, 0x8B, 0xB7, 0xB8, 0xB9, 0xAB,
    0x64, 0x65, 0x62, 0x66, 0x63, 0x5B, 0x7B, 0x68, 0x74, 0x71, 0x72, 0x73, 0x78, 0x75, 0x76, 0x77,
    0xAC, 0x69, 0xED, 0xEE, 0xEB, 0xEF, 0xEC, 0xBF, 0x7C, 0xFD, 0xFE, 0xFB, 0xFC, 0xAD, 0xAE, 0x59,
    0x44, 0x45, 0x42, 0x46, 0x43, 0xD0, 0xC0, 0x48, 0x54, 0x51, 0x52, 0x53, 0x58, 0x55, 0x56, 0x57,
    0x8C, 0x49, 0xCD, 0xCE, 0xCB, 0xCF, 0xCC, 0xE1, 0x6A, 0xDD, 0xDE, 0xDB, 0xA1, 0x8D, 0x8E, 0xDF,
};
const uint8_t kEbcdicToText[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x9D, 0x85, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x0A, 0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A,
    0x20, 0xA0, 0xE2, 0xE4, 0xE0, 0xE1, 0xE3, 0x7D, 0xE7, 0xF1, 0x23, 0x2E, 0x3C, 0x28, 0x2B, 0x21,
    0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0xA4, 0xC5, 0x2A, 0x29, 0x3B, 0x5E,
    0x2D, 0x2F, 0xC2, 0xC4, 0xC0, 0xC1, 0xC3, 0x24, 0xC7, 0xD1, 0xF8, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0xA6, 0xC9, 0xCA, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0x60, 0x3A, 0xC6, 0xD8, 0x27, 0x3D, 0x22,
    0x40, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0xF0, 0xFD, 0xFE, 0xB1,
    0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xAA, 0xBA, 0x7B, 0xB8, 0x5B, 0x5D,
    0xB5, 0xFC, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1, 0xBF, 0xD0, 0xDD, 0xDE, 0xAE,
    0xA2, 0xA3, 0xA5, 0xB7, 0xA9, 0xA7, 0xB6, 0xBC, 0xBD, 0xBE, 0xAC, 0x7C, 0xAF, 0xA8, 0xB4, 0xD7,
    0xE6, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xAD, 0xF4, 0xF6, 0xF2, 0xF3, 0xF5,
    0xE5, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xB9, 0xFB, 0x7E, 0xF9, 0xFA, 0xFF,
    0x5C, 0xF7, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0xD4, 0xD6, 0xD2, 0xD3, 0xD5,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xB3, 0xDB, 0xDC, 0xD9, 0xDA, 0x9F,
};

// Indexed by a four-bit value. The array has exactly 16 elements and no terminating zero, so it
// must not be passed where a C string is expected.
const char kHexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
// Same order as kHexDigits, so binaryToHostHex takes the host digit straight from the four-bit
// value without a second table lookup.
const uint8_t kEbcdicHexDigits[16] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                                      0xF8, 0xF9, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};

namespace {

// Lies outside the digit values 0 to 15, so one table entry can hold either a value or this mark.
constexpr uint8_t kNotHex = 0xFF;

// Built at compile time, so the lookup needs no initialisation at run time and is ready for other
// static initialisers.
constexpr auto makeHexValues() {
    struct Values { uint8_t v[256]; } values{};
    // The mark must be set everywhere before the digits are entered; in the reverse order it would
    // erase them.
    for (int i = 0; i < 256; ++i) values.v[i] = kNotHex;
    for (int d = 0; d < 10; ++d) values.v[0x30 + d] = values.v[0xB0 + d] = values.v[0xF0 + d] = static_cast<uint8_t>(d);
    for (int d = 0; d < 6; ++d) values.v[0x41 + d] = values.v[0x61 + d] = static_cast<uint8_t>(10 + d);
    return values;
}
constexpr auto kHexValues = makeHexValues();


// The index counts characters, not bytes. The copy goes through memcpy because the target is a
// plain byte buffer that may not be aligned for char16_t; the character keeps the machine's byte
// order.
void putWide(uint8_t* target, uint32_t index, char16_t c) { std::memcpy(target + 2 * index, &c, sizeof c); }

char16_t getWide(const uint8_t* source, uint32_t index) {
    char16_t c;
    std::memcpy(&c, source + 2 * index, sizeof c);
    return c;
}

// Only CCSID 1208 is told apart; every other CCSID goes through the same fixed table.
uint8_t toText(uint8_t byte, uint16_t ccsid) { return ccsid == kUtf8Ccsid ? byte : kEbcdicToText[byte]; }

// The pairs of digits of a hexadecimal text, read through `digitAt`.
template <typename DigitAt>
uint32_t hexToBinary(uint32_t characters, DigitAt digitAt, uint8_t* target, uint32_t targetLength,
                     uint32_t* outLength, uint8_t pad) {
    uint32_t code = 0;
    uint32_t produced = 0;
    // Testing i + 1 rather than characters - 1 keeps the unsigned arithmetic from wrapping when
    // there are no characters. Five characters "1A2B3" give the two bytes 1A 2B, and the 3 is
    // dropped.
    for (uint32_t i = 0; i + 1 < characters && produced < targetLength; i += 2) {
        uint8_t high = kHexValues.v[digitAt(i)];
        uint8_t low = kHexValues.v[digitAt(i + 1)];
        // The code is remembered and the loop goes on, so later pairs are still converted. For
        // "1G" the byte written is 10 hexadecimal and the result is kConvInvalidData.
        if (high == kNotHex || low == kNotHex) code = kConvInvalidData;
        // A character that is not a digit counts as 0 in the byte written.
        target[produced++] = static_cast<uint8_t>((high == kNotHex ? 0 : high) << 4 | (low == kNotHex ? 0 : low));
    }
    // The pad bytes are not counted in the out-length. Digits left over when the target is full do
    // not change the code either: eight valid digits into two bytes give out-length 2 and code 0.
    if (produced < targetLength) std::memset(target + produced, pad, targetLength - produced);
    *outLength = produced;
    return code;
}

uint32_t convertText(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                     uint16_t sourceCcsid, uint16_t targetCcsid, uint32_t* outLength, uint32_t padCode,
                     int32_t shiftFlag, NlConvertResult* result, uint32_t noConverter) {
    // A pad code of 8 or more falls back to record 0, which keeps the index inside the eight
    // values accepted here.
    NlPadRecord pad = nlPadRecords[padCode < 8 ? padCode : 0];
    PiNlConverter* converter =
        PiNlConverter::getConverter(sourceCcsid, targetCcsid, shiftFlag == 1 ? 1 : 0, pad, nullptr, 0);
    // This return comes before any store, so the out-length and the caller's result record keep
    // their earlier contents.
    if (converter == nullptr) return noConverter;
    // The out-length is read from a result record, so a local one stands in when the caller passes
    // null.
    NlConvertResult own{};
    NlConvertResult* record = result != nullptr ? result : &own;
    uint32_t code = converter->convert(source, target, sourceLength, targetLength, record);
    *outLength = record->targetLength;
    return code;
}

}  // namespace

uint8_t hexDigitValue(uint8_t byte) { return kHexValues.v[byte]; }

uint32_t textToHostChar(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                        uint16_t ccsid) {
    uint32_t copied = sourceLength < targetLength ? sourceLength : targetLength;
    for (uint32_t i = 0; i < copied; ++i) target[i] = ccsid == kUtf8Ccsid ? source[i] : kTextToEbcdic[source[i]];
    // The fill is a blank in the field's own encoding, and no terminating zero is added. Three
    // source bytes in a five-byte field leave two blanks; a full field makes the fill length zero.
    std::memset(target + copied, ccsid == kUtf8Ccsid ? 0x20 : 0x40, targetLength - copied);
    return sourceLength > targetLength ? kConvValueCut : 0;
}

uint32_t textToUcs2Be(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength) {
    // With an odd target length the last byte belongs to no character and is left untouched.
    uint32_t characters = targetLength / 2;
    uint32_t copied = sourceLength < characters ? sourceLength : characters;
    for (uint32_t i = 0; i < characters; ++i) {
        // High byte first, written byte by byte, so the result is big-endian on any machine. A
        // zero high byte suffices because ISO-8859-1 codes equal the first 256 Unicode codes.
        target[2 * i] = 0;
        target[2 * i + 1] = i < copied ? source[i] : 0x20;
    }
    return sourceLength > characters ? kConvValueCut : 0;
}

uint32_t ucs2BeToText(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength) {
    uint32_t characters = sourceLength / 2;
    uint32_t copied = characters < targetLength ? characters : targetLength;
    for (uint32_t i = 0; i < copied; ++i) target[i] = source[2 * i + 1];
    std::memset(target + copied, 0, targetLength - copied);
    // Equality counts as truncated too: four characters into four bytes are all copied, but no
    // zero follows them. A caller that needs zero-ended text must offer one byte more than the
    // number of characters.
    return characters >= targetLength ? kConvTextTruncated : 0;
}

uint32_t hostCharToText(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                        uint16_t ccsid) {
    // Without this return, targetLength - 1 would wrap to the largest unsigned value and the copy
    // would run past the target.
    if (targetLength == 0) return kConvTextTruncated;
    uint32_t copied = sourceLength < targetLength - 1 ? sourceLength : targetLength - 1;
    for (uint32_t i = 0; i < copied; ++i) target[i] = toText(source[i], ccsid);
    target[copied] = 0;
    // One byte is reserved for the zero, so five source bytes into a five-byte target store four
    // and report the cut.
    return sourceLength >= targetLength ? kConvTextTruncated : 0;
}

uint32_t hostCharToWide(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                        uint16_t ccsid) {
    uint32_t characters = targetLength / 2;
    // Covers targets of 0 and 1 byte, for which characters - 1 below would wrap.
    if (characters == 0) return kConvTextTruncated;
    uint32_t copied = sourceLength < characters - 1 ? sourceLength : characters - 1;
    for (uint32_t i = 0; i < copied; ++i) putWide(target, i, toText(source[i], ccsid));
    putWide(target, copied, 0);
    return sourceLength >= characters ? kConvTextTruncated : 0;
}

uint32_t binaryToHexText(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength) {
    uint32_t bytes = sourceLength < targetLength / 2 ? sourceLength : targetLength / 2;
    for (uint32_t i = 0; i < bytes; ++i) {
        target[2 * i] = static_cast<uint8_t>(kHexDigits[source[i] >> 4]);
        target[2 * i + 1] = static_cast<uint8_t>(kHexDigits[source[i] & 0x0F]);
    }
    // A target filled exactly by digits gets no zero: three bytes into six give six digits alone,
    // into seven a zero follows. The return value counts digits written, not digits needed.
    if (2 * bytes < targetLength) target[2 * bytes] = 0;
    return 2 * bytes;
}

uint32_t binaryToHexWide(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength) {
    uint32_t characters = targetLength / 2;
    // Two digits and a zero character after them: 2k + 1 characters for k bytes.
    uint32_t room = characters == 0 ? 0 : (characters - 1) / 2;
    // A 12-byte target has six characters, so room is (6 - 1) / 2 = 2 bytes: four digits, then the
    // zero, and 8 is returned.
    uint32_t bytes = sourceLength < room ? sourceLength : room;
    for (uint32_t i = 0; i < bytes; ++i) {
        putWide(target, 2 * i, static_cast<char16_t>(kHexDigits[source[i] >> 4]));
        putWide(target, 2 * i + 1, static_cast<char16_t>(kHexDigits[source[i] & 0x0F]));
    }
    if (2 * bytes < characters) putWide(target, 2 * bytes, 0);
    // Each source byte yields two characters of two bytes; the zero character is not counted.
    return 4 * bytes;
}

void binaryToHostHex(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength) {
    uint32_t bytes = sourceLength < targetLength / 2 ? sourceLength : targetLength / 2;
    for (uint32_t i = 0; i < bytes; ++i) {
        target[2 * i] = kEbcdicHexDigits[source[i] >> 4];
        target[2 * i + 1] = kEbcdicHexDigits[source[i] & 0x0F];
    }
    // The blanks also cover the odd last byte of a field: two source bytes in a five-byte field
    // give four digits and one blank. Source bytes that do not fit are dropped with no code, as
    // the routine returns nothing.
    std::memset(target + 2 * bytes, 0x40, targetLength - 2 * bytes);
}

uint32_t hexTextToBinary(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                         uint32_t* outLength, uint8_t pad) {
    return hexToBinary(sourceLength, [source](uint32_t i) { return source[i]; }, target, targetLength, outLength, pad);
}

uint32_t hexWideToBinary(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                         uint32_t* outLength, uint8_t pad) {
    // Halving the length turns bytes into characters, which is what hexToBinary counts. The cast
    // to eight bits keeps the lookup inside the 256-entry table.
    return hexToBinary(sourceLength / 2, [source](uint32_t i) { return static_cast<uint8_t>(getWide(source, i)); },
                       target, targetLength, outLength, pad);
}

uint32_t convertTextToHost(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                           uint16_t sourceCcsid, uint16_t targetCcsid, uint32_t* outLength, uint32_t padCode,
                           int32_t shiftFlag, NlConvertResult* result) {
    // The two directions differ only in this last argument, the code returned when no converter is
    // available.
    return convertText(source, target, sourceLength, targetLength, sourceCcsid, targetCcsid, outLength, padCode,
                       shiftFlag, result, kConvInvalidData);
}

uint32_t convertTextFromHost(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                             uint16_t sourceCcsid, uint16_t targetCcsid, uint32_t* outLength, uint32_t padCode,
                             int32_t shiftFlag, NlConvertResult* result) {
    return convertText(source, target, sourceLength, targetLength, sourceCcsid, targetCcsid, outLength, padCode,
                       shiftFlag, result, kConvNotPossible);
}
