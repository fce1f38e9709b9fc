// The character forms that the conversion cells of both directions write and read: a fixed
// single-byte table between client text and host EBCDIC text (for the digits, signs, separators and
// letters of numbers, dates and hexadecimal text; a host field of CCSID 1208 takes the client bytes
// unchanged and its blank is 20), big-endian UCS-2 host graphic text, hexadecimal text of binary
// data, and character data converted between CCSIDs by the shared converter objects.
//
// Every routine takes its lengths in bytes, never reads past the source length nor writes past the
// target length, keeps no state and writes no trace.
#ifndef HLX_DATABASE_CHARACTER_FORMS_H
#define HLX_DATABASE_CHARACTER_FORMS_H

#include <cstdint>

#include "nls/convert/nl_convert_result.h"

// The CCSID of UTF-8 host fields, which bypass the fixed table.
constexpr uint16_t kUtf8Ccsid = 1208;
// The host CCSID of binary data (hexadecimal text on the client).
constexpr uint16_t kBinaryCcsid = 65535;

// The fixed tables, indexed by the source byte.
extern const uint8_t kTextToEbcdic[256];
extern const uint8_t kEbcdicToText[256];
// "0123456789ABCDEF" in client text and in EBCDIC.
extern const char kHexDigits[16];
extern const uint8_t kEbcdicHexDigits[16];
// The value of a hexadecimal digit byte (30-39, B0-B9, F0-F9, 41-46, 61-66), 0xFF for any other.
uint8_t hexDigitValue(uint8_t byte);

// Client text into a fixed host character field: min(source, target) bytes through the table, the
// rest of the field blank; 31011 when the source is longer than the field.
uint32_t textToHostChar(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                        uint16_t ccsid);
// Client text into a big-endian UCS-2 field: each byte becomes 00 xx, the rest of the field 00 20;
// 31011 when the source has more bytes than the field has characters.
uint32_t textToUcs2Be(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength);
// Big-endian UCS-2 into client text, keeping the low byte of each character: min(source / 2, target)
// bytes, the rest of the target zero; 31003 when no zero byte is left after the text.
uint32_t ucs2BeToText(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength);
// Host character text into zero-ended client text: min(source, target - 1) bytes through the table
// and a zero byte (target 0: nothing); 31003 when the source is as long as the target or longer.
uint32_t hostCharToText(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                        uint16_t ccsid);
// The same into zero-ended wide text of min(source, target / 2 - 1) characters (target below 2
// bytes: nothing); 31003 when the source has target / 2 characters or more.
uint32_t hostCharToWide(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                        uint16_t ccsid);

// Two upper-case digits per byte for min(source, target / 2) bytes and a zero byte when it fits;
// the number of digits written.
uint32_t binaryToHexText(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength);
// Two wide digits per byte while a zero character still fits after them, then the zero character
// when it fits; the bytes of digits written.
uint32_t binaryToHexWide(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength);
// Two EBCDIC digits per byte while both fit, the rest of the field 40.
void binaryToHostHex(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength);
// Pairs of digits into bytes while a whole pair is left and the target is not full (an odd last
// digit is ignored), the rest of the target the pad byte; *outLength the bytes produced. 31005 when
// a character read is not a digit (its byte is written all the same, the character counting as 0),
// else 0.
uint32_t hexTextToBinary(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                         uint32_t* outLength, uint8_t pad);
// The same for wide text (the source length in bytes, the low 8 bits of each character looked up).
uint32_t hexWideToBinary(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                         uint32_t* outLength, uint8_t pad);

// Character data through the shared converter of (source, target, shift-code flag 1 when
// `shiftFlag` is 1 else 0, the predefined pad record of `padCode`), asked for without a system
// object; the converter's code, and *outLength its target length (bytes written, or needed with
// 111). Without a converter: 31005 client to host, 31002 host to client.
uint32_t convertTextToHost(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                           uint16_t sourceCcsid, uint16_t targetCcsid, uint32_t* outLength, uint32_t padCode,
                           int32_t shiftFlag, NlConvertResult* result);
uint32_t convertTextFromHost(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                             uint16_t sourceCcsid, uint16_t targetCcsid, uint32_t* outLength, uint32_t padCode,
                             int32_t shiftFlag, NlConvertResult* result);

#endif
