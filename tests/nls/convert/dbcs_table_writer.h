// Double-byte conversion-table files for the routine tests, written from the file layout and glibc
// iconv alone (not from the library's generator): each double-byte character of the source is
// converted by iconv on its own, and the related single-byte table byte by byte. The routines over
// such a table must then convert whole texts exactly as iconv converts them, shift states included.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/pi_nl_converter.h"
#include "nls/convert/nl_table_file_layout.h"
#include "platform/byte_order.h"

namespace hlx::test {

using Bytes = std::vector<uint8_t>;

// A converted text from iconv, or nullopt when iconv refuses it (flushed: a closing shift-in is
// written).
inline std::optional<Bytes> iconvBytes(const char* from, const char* to, const Bytes& input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    Bytes out(input.size() * 4 + 16);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    size_t inLeft = input.size();
    char* o = reinterpret_cast<char*>(out.data());
    size_t left = out.size();
    bool ok = iconv(cd, &in, &inLeft, &o, &left) != static_cast<size_t>(-1) && inLeft == 0 &&
              iconv(cd, nullptr, nullptr, &o, &left) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - left);
    return out;
}

// Every (lead, trail) pair of a record's ranges, in the order of the table's array.
inline std::vector<std::pair<uint8_t, uint8_t>> rangePairs(const NlCcsidDesc* d) {
    auto bytes = [](const uint8_t* list) {
        std::vector<uint8_t> all;
        for (uint32_t r = 0; r < list[0]; ++r) {
            for (uint32_t b = list[1 + 2 * r]; b <= list[2 + 2 * r]; ++b)
                all.push_back(static_cast<uint8_t>(b));
        }
        return all;
    };
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    for (uint8_t lead : bytes(d->leadRanges)) {
        for (uint8_t trail : bytes(d->trailRanges)) pairs.emplace_back(lead, trail);
    }
    return pairs;
}

// The whole image of the pair's double-byte table: the entry of each pair of the source's ranges
// (nullopt: the target's substitute) and the related single-byte map (256 entries of 1 or 2 bytes;
// empty for none).
inline Bytes dbcsTableImage(uint32_t source, uint32_t target,
                            const std::function<std::optional<uint16_t>(uint8_t, uint8_t)>& entryOf,
                            const Bytes& relatedMap) {
    namespace t = hlx::nls::table;
    using hlx::platform::put16be;
    using hlx::platform::put16le;
    using hlx::platform::put32le;
    const NlCcsidDesc* from = nlCcsidDescriptor(source);
    const NlCcsidDesc* to = nlCcsidDescriptor(target);
    const uint32_t length = t::kDbcsArray + from->tableSize;
    Bytes image(length, 0);
    put32le(&image[t::kLengthWord], length);
    put16le(&image[t::kHdrSourcePad], from->pad);
    put16le(&image[t::kHdrSourceSubstitute], from->substitute);
    put16le(&image[t::kHdrSourceSubstitute2], from->secondSubstitute);
    put16le(&image[t::kHdrTrailCount], static_cast<uint16_t>(from->trailCount));
    put16le(&image[t::kHdrLeadCount], from->leadCount);
    put16le(&image[t::kHdrTargetPad], to->pad);
    put16le(&image[t::kHdrTargetSubstitute], to->substitute);
    put16le(&image[t::kHdrTargetSubstitute2], to->secondSubstitute);
    for (uint32_t i = 0; i < 5; ++i) put32le(&image[t::kHdrOffsets + 4 * i], t::kHdrOffsetValues[i]);
    if (!relatedMap.empty()) {
        put32le(&image[t::kHdrRelatedTable], static_cast<uint32_t>(relatedMap.size() + 6));
        put16be(&image[t::kHdrRelatedTable + 4], 0x0004);
        std::copy(relatedMap.begin(), relatedMap.end(), image.begin() + t::kHdrSbcsMap);
    }
    std::fill(image.begin() + t::kHdrLeadIndex, image.begin() + t::kHdrSize, 0xFF);
    const auto pairs = rangePairs(from);
    uint32_t leadNumber = 0, trailNumber = 0;
    for (const auto& [lead, trail] : pairs) {
        if (image[t::kHdrLeadIndex + lead] == 0xFF)
            image[t::kHdrLeadIndex + lead] = static_cast<uint8_t>(leadNumber++);
        if (leadNumber == 1) image[t::kHdrTrailIndex + trail] = static_cast<uint8_t>(trailNumber++);
    }
    put32le(&image[t::kDbcsParamLength], length - t::kHdrSize);
    put16be(&image[t::kDbcsCodePoint], 0x0004);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const std::optional<uint16_t> value = entryOf(pairs[i].first, pairs[i].second);
        put16be(&image[t::kDbcsArray + 2 * i], value.value_or(to->substitute));
    }
    return image;
}

inline bool writeTableFile(const std::string& directory, uint32_t source, uint32_t target,
                           const Bytes& image) {
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x.tbl", source, target);
    FILE* f = std::fopen((directory + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && ok;
}

// The one UCS-2 unit (high byte first) of bytes iconv decodes to exactly one BMP unit.
inline std::optional<uint16_t> oneUnit(const char* from, const Bytes& bytes) {
    const auto out = iconvBytes(from, "UTF-16BE", bytes);
    if (!out || out->size() != 2) return std::nullopt;
    const uint16_t unit = static_cast<uint16_t>(((*out)[0] << 8) | (*out)[1]);
    if (unit >= 0xD800 && unit <= 0xDFFF) return std::nullopt;
    return unit;
}

// The bytes of host mixed text for one unit: the single byte, or the pair inside shift codes.
struct HostEncoding {
    bool dbcs;
    uint16_t value;
};
inline std::optional<HostEncoding> hostEncoding(const char* to, uint16_t unit) {
    const auto out =
        iconvBytes("UTF-16BE", to, {static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit)});
    if (!out) return std::nullopt;
    if (out->size() == 1) return HostEncoding{false, (*out)[0]};
    if (out->size() == 4 && (*out)[0] == 0x0E && (*out)[3] == 0x0F) {
        return HostEncoding{true, static_cast<uint16_t>(((*out)[1] << 8) | (*out)[2])};
    }
    return std::nullopt;
}

// The host mixed CCSIDs that glibc iconv knows, with its names.
struct HostCcsid {
    uint32_t ccsid;
    const char* iconvName;
};
inline constexpr HostCcsid kHostMixedCcsids[] = {{930, "IBM930"},   {933, "IBM933"},   {935, "IBM935"},
                                                 {937, "IBM937"},   {939, "IBM939"},   {1364, "IBM1364"},
                                                 {1371, "IBM1371"}, {1388, "IBM1388"}, {1399, "IBM1399"}};

// UCS-2 units as 13488 bytes (high byte first).
inline Bytes ucs2(const std::vector<uint16_t>& units) {
    Bytes out;
    for (uint16_t u : units) out.push_back(static_cast<uint8_t>(u >> 8)), out.push_back(static_cast<uint8_t>(u));
    return out;
}

// Random host mixed text of the given characters: single-byte runs and shift-out runs.
inline Bytes randomHostText(std::mt19937& rng, const std::vector<uint8_t>& singles,
                            const std::vector<std::pair<uint8_t, uint8_t>>& doubles) {
    Bytes text;
    const int runs = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int r = 0; r < runs; ++r) {
        const int n = std::uniform_int_distribution<int>(1, 8)(rng);
        if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
            for (int i = 0; i < n; ++i) text.push_back(singles[rng() % singles.size()]);
        } else {
            text.push_back(0x0E);
            for (int i = 0; i < n; ++i) {
                const auto& p = doubles[rng() % doubles.size()];
                text.push_back(p.first), text.push_back(p.second);
            }
            text.push_back(0x0F);
        }
    }
    return text;
}

// Random UCS-2 text of 1 to 40 of the characters, mostly of the first 96 (single-byte ones) every
// fifth unit, so that shift states change now and then.
inline std::vector<uint16_t> randomUnitText(std::mt19937& rng, const std::vector<uint16_t>& chars) {
    std::vector<uint16_t> text;
    const int n = std::uniform_int_distribution<int>(1, 40)(rng);
    for (int i = 0; i < n; ++i) text.push_back(chars[rng() % (i % 5 == 0 ? 96 : chars.size())]);
    return text;
}

// Converts into a target of room bytes (0: room for any text, the target then cut to what was
// written on success or substitution).
inline uint32_t convertInto(const PiNlConverter* c, const Bytes& in, Bytes* out, NlConvertResult* r,
                            uint32_t room = 0) {
    out->assign(room != 0 ? room : in.size() * 4 + 8, 0xEE);
    *r = NlConvertResult{};
    const uint32_t rc = c->convert(in.data(), out->data(), static_cast<uint32_t>(in.size()),
                                   static_cast<uint32_t>(out->size()), r);
    if (room == 0 && (rc == 0 || rc == kNlSubstituted)) out->resize(r->targetLength);
    return rc;
}

}  // namespace hlx::test
