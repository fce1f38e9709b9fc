// Arbitrary text, lengths and layout options through the host bidirectional transform and the layout
// object's 16-bit and byte transforms.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nls/bidi/layout_object.h"
#include "nls/bidi/nl_host_bidi_transform.h"

namespace {

// Indexed modulo the table size, so every input selects a valid entry.
constexpr int32_t kCcsids[] = {420,   424,   425,   856,   862,   864,   916,   1046,  1089,  1255,
                               1256,  8612,  12708, 13488, 61952, 62209, 62211, 62218, 62224, 62234,
                               62240, 62245, 62248, 62251, 37};
constexpr const char* kObjects[] = {"Arabic.420", "Hebrew.424", "Arabic.864", "Arabic.1046",
                                    "Hebrew.862", "Unicode.13488", "Arabic.1256"};

// Reads up to four bytes, high byte first, and moves data and size past them. A short input gives
// a smaller number: 01 02 alone yields 0x0102.
uint32_t take32(const uint8_t*& data, size_t& size) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) v = (v << 8) | *data;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three words of four bytes are taken below, so none of them is cut short.
    if (size < 12) return 0;
    uint32_t choice = take32(data, size);
    uint32_t options = take32(data, size);
    // Ranges from 1 to 512, so the target buffers are never empty.
    uint32_t targetLength = take32(data, size) % 512 + 1;

    int32_t from = kCcsids[choice % std::size(kCcsids)];
    int32_t to = kCcsids[(choice >> 8) % std::size(kCcsids)];
    std::vector<uint8_t> source(data, data + size);
    std::vector<uint8_t> target(targetLength);
    uint32_t a = 0, b = 0, length = 0, reserved = 0, rc = 0;
    // Exactly 12 input bytes leave no text, and this call is skipped.
    if (!source.empty())
        nlHostBidiTransform(from, &a, source.data(), static_cast<uint32_t>(source.size()), to, &b,
                            targetLength, target.data(), &length, &reserved, &rc);

    LayoutObject* object = layoutCreate(kObjects[(choice >> 16) % std::size(kObjects)]);
    if (!object) return 0;
    static constexpr uint32_t kMasks[] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x4000000, 0x8000000, 0x10000000,
                                          0x20000000};
    for (int i = 0; i < 4; ++i) {
        // Gives each round other values from the same word: round 0 passes options twice, round 1
        // twice options and options with the constant mixed in. The unsigned products simply wrap.
        uint32_t pair[2] = {options * (i + 1), options ^ (0x9E3779B9u * static_cast<uint32_t>(i))};
        // Each round picks its mask from options shifted by four more bits. The entry with mask 0
        // ends the list.
        LayoutValue list[] = {{kMasks[(options >> (i * 4)) % std::size(kMasks)], pair}, {0, nullptr}};
        int32_t index = 0;
        layoutSetValues(object, list, &index);
    }
    if (options & 1) {
        char name[] = "13488";
        // This value is a character string, where the masks above were given a pair of numbers.
        LayoutValue list[] = {{0x40000, name}, {0, nullptr}};
        int32_t index = 0;
        layoutSetValues(object, list, &index);
    }
    // An odd last byte is dropped. The bytes are copied because data need not be aligned for
    // char16_t.
    std::vector<char16_t> wide(size / 2);
    if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * 2);
    uint32_t outSize = targetLength;
    std::vector<char16_t> out(targetLength);
    // One element more than the text, so the arrays exist even when it is empty.
    std::vector<uint32_t> first(wide.size() + 1), second(wide.size() + 1);
    std::vector<uint8_t> levels(wide.size() + 1);
    // Runs from 0 to one past the text length: with 5 units, 0 to 6, so positions at and beyond
    // the end are tried too.
    uint32_t index = (options >> 24) % (wide.size() + 2);
    layoutWTransform(object, wide.data(), static_cast<int32_t>(wide.size()), out.data(), &outSize, first.data(),
                     second.data(), levels.data(), (options & 2) ? &index : nullptr);
    // The size is passed by pointer and may have been changed by the first transform, so it is set
    // again.
    outSize = targetLength;
    std::vector<uint8_t> bytesOut(targetLength * 2);
    // Levels are passed only if the array has more entries than there are bytes. It has size / 2 +
    // 1, which is enough for an empty text but not for one byte or more.
    layoutTransform(object, data, static_cast<int32_t>(size), bytesOut.data(), &outSize, nullptr, nullptr,
                    levels.size() > size ? levels.data() : nullptr, nullptr);
    layoutDestroy(object);
    return 0;
}
