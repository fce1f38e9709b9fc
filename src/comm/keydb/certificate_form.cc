/*
 * Tells PEM from other data by its first bytes alone and reduces it to base64 text without
 * decoding or validating it.
 */
#include "comm/keydb/certificate_form.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kHeader = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kTrailer = "-----END CERTIFICATE-----";
constexpr char kEndOfFile = 26;

}  // namespace

bool pemCertificateBody(const uint8_t* data, size_t length, std::string* base64) {
    if (data == nullptr || length <= kHeader.size() ||
        std::memcmp(data, kHeader.data(), kHeader.size()) != 0) {
        return false;
    }
    base64->clear();
    for (size_t i = kHeader.size(); i < length; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c != '\n' && c != '\r' && c != kEndOfFile) base64->push_back(c);
    }
    // Line ends are already gone, so the trailer directly follows the base64; a space after it
    // would leave it in the text.
    if (base64->size() > kTrailer.size() &&
        std::string_view(*base64).substr(base64->size() - kTrailer.size()) == kTrailer) {
        base64->resize(base64->size() - kTrailer.size());
    }
    return true;
}
