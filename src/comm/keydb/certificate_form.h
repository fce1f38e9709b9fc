// The form of a certificate handed to hlxCO_AddSSLCertAuth: PEM (RFC 7468) or DER.
//
// Data longer than 27 bytes that begin with the header line "-----BEGIN CERTIFICATE-----" are PEM:
// the header is skipped, every line feed, carriage return and character 26 (end-of-file mark) is
// removed from the rest, and the trailer "-----END CERTIFICATE-----" is cut off when more than 25
// bytes remain and they end with it. What is left is the base64 text to decode. Any other data
// (exactly 27 bytes included) are taken as DER.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True for PEM, with the base64 text in *base64.
bool pemCertificateBody(const uint8_t* data, size_t length, std::string* base64);
