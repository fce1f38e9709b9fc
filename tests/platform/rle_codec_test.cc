// The run-length codec: the format's vectors, refusals that keep what was done, and round trips.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/rle_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The outcome of one codec call. consumed and out come from the lengths the codec wrote back, so a
// refused call still shows how far it got.
struct Result {
    uint32_t rc;
    uint32_t consumed;
    Bytes out;
    uint32_t needed;
};

// Runs either codec on the same terms: both lengths go in as the sizes available and come back as
// the sizes used.
template <typename Codec>
Result code(Codec codec, const Bytes& in, uint32_t capacity, uint8_t escape = 0xFF) {
    // A guard region behind the target shows any byte written past it.
    Bytes target(capacity + 16, 0xA5);
    uint32_t sourceLength = static_cast<uint32_t>(in.size());
    uint32_t targetLength = capacity;
    uint32_t needed = 0xDEAD;
    uint8_t dummy = 0;
    // data() of an empty vector may be null, and a null source is refused with 87, so an empty
    // input passes the address of dummy with a length of 0.
    uint32_t rc = codec(in.empty() ? &dummy : in.data(), &sourceLength, target.data(), &targetLength, &needed, escape);
    for (uint32_t i = capacity; i < target.size(); ++i) EXPECT_EQ(target[i], 0xA5) << "written past the target";
    EXPECT_LE(targetLength, capacity);
    EXPECT_LE(sourceLength, in.size());
    return {rc, sourceLength, Bytes(target.begin(), target.begin() + targetLength), needed};
}

Result compress(const Bytes& in, uint32_t capacity, uint8_t escape = 0xFF) {
    return code(rleCompress, in, capacity, escape);
}
Result decompress(const Bytes& in, uint32_t capacity, uint8_t escape = 0xFF) {
    return code(rleDecompress, in, capacity, escape);
}

Bytes repeat(const Bytes& unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TEST(RunLength, CompressesByTheFormatsTable) {
    struct Case {
        const char* what;
        Bytes in, out;
    };
    // Input is taken in units of two bytes. A run becomes the escape, the unit and a 16-bit count
    // with the high byte first, so six units of 41 00 shrink from 12 bytes to FF 41 00 00 06. Runs
    // start at five units. An escape byte outside a run is doubled, which is how the decoder tells
    // it from a record. A count ends at 65535, so the 65536th unit is written out plainly.
    const Case cases[] = {
        {"six equal units", repeat({0x41, 0x00}, 6), {0xFF, 0x41, 0x00, 0x00, 0x06}},
        {"five equal units", repeat({0x41, 0x00}, 5), {0xFF, 0x41, 0x00, 0x00, 0x05}},
        {"four equal units stay", repeat({0x41, 0x00}, 4), repeat({0x41, 0x00}, 4)},
        {"one escape byte", {0xFF}, {0xFF, 0xFF}},
        {"a unit ending in the escape", {0x41, 0xFF}, {0x41, 0xFF, 0xFF}},
        {"a last single byte", {0x41, 0x00, 0x42}, {0x41, 0x00, 0x42}},
        {"a run and a last byte", Bytes(11, 0x20), {0xFF, 0x20, 0x20, 0x00, 0x05, 0x20}},
        {"units with an escape in front", {0xFF, 0x41, 0x00, 0x41}, {0xFF, 0xFF, 0x41, 0x00, 0x41}},
        {"the longest run, then one more unit", repeat({0x41, 0x00}, 65536),
         {0xFF, 0x41, 0x00, 0xFF, 0xFF, 0x41, 0x00}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        // The capacity of 262144 exceeds the longest case, 131072 bytes, so no row can end for
        // want of room.
        Result r = compress(c.in, 1 << 18);
        EXPECT_EQ(r.rc, 0u) << c.what;
        EXPECT_EQ(r.consumed, c.in.size()) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        Result back = decompress(c.out, 1 << 18);
        EXPECT_EQ(back.rc, 0u) << c.what;
        EXPECT_EQ(back.out, c.in) << c.what;
    }
}

TEST(RunLength, APieceThatDoesNotFitEndsTheCallWithItsSize) {
    // The five units form a single record of five bytes. With room for four, nothing is written,
    // as a record is not split.
    Result r = compress(repeat({0x41, 0x00}, 5), 4);
    EXPECT_EQ(r.rc, 111u);
    EXPECT_EQ(r.needed, 5u);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_TRUE(r.out.empty());

    Bytes in = {0x01, 0x02, 0xFF};  // two copied bytes, then an escape needing two
    // needed gives the size of the piece that did not fit, not of the whole output: one byte is
    // still free, but the doubled escape takes two.
    r = compress(in, 3);
    EXPECT_EQ(r.rc, 111u);
    EXPECT_EQ(r.needed, 2u);
    EXPECT_EQ(r.consumed, 2u);
    EXPECT_EQ(r.out, (Bytes{0x01, 0x02}));

    Bytes packed = {0x01, 0x02, 0x03, 0xFF, 0x41, 0x00, 0x00, 0x06};
    // The decoder treats the three literals as one piece, so with room for two it copies none of
    // them.
    r = decompress(packed, 2);  // the literal bytes do not fit
    EXPECT_EQ(r.rc, 111u);
    EXPECT_EQ(r.needed, 3u);
    EXPECT_EQ(r.consumed, 0u);
    // After the three literals 7 of the 10 bytes are free, and the run of six units unpacks to 12.
    // consumed stops in front of the escape, so the record is left whole.
    r = decompress(packed, 10);  // the run does not
    EXPECT_EQ(r.rc, 111u);
    EXPECT_EQ(r.needed, 12u);
    EXPECT_EQ(r.consumed, 3u);
    EXPECT_EQ(r.out, (Bytes{0x01, 0x02, 0x03}));
    // A doubled escape unpacks to one byte, and 0x07 has already filled the target.
    r = decompress({0x07, 0xFF, 0xFF}, 1);
    EXPECT_EQ(r.rc, 111u);
    EXPECT_EQ(r.needed, 1u);
    EXPECT_EQ(r.consumed, 1u);
}

TEST(RunLength, TruncatedInputIs38AndKeepsWhatWasDone) {
    // Each input is a literal 0x41 followed by something cut short: after the escape, after half
    // the unit, and after the first count byte. The literal is delivered and consumed stays at 1,
    // in front of the escape.
    const Bytes cases[] = {{0x41, 0xFF}, {0x41, 0xFF, 0x42}, {0x41, 0xFF, 0x42, 0x43, 0x00}};
    for (const Bytes& in : cases) {
        Result r = decompress(in, 64);
        EXPECT_EQ(r.rc, 38u) << in.size();
        EXPECT_EQ(r.consumed, 1u);
        EXPECT_EQ(r.out, Bytes{0x41});
    }
    // A count of zero uses up the five bytes of the record and produces nothing, so even a
    // capacity of 0 is enough.
    Result zero = decompress({0xFF, 0x41, 0x00, 0x00, 0x00}, 0);  // a record of no units
    EXPECT_EQ(zero.rc, 0u);
    EXPECT_EQ(zero.consumed, 5u);
}

TEST(RunLength, RefusesNullArguments) {
    uint8_t byte = 0;
    uint32_t length = 1;
    EXPECT_EQ(rleCompress(nullptr, &length, &byte, &length, nullptr, 0xFF), 87u);
    EXPECT_EQ(rleDecompress(&byte, &length, nullptr, &length, nullptr, 0xFF), 87u);
    EXPECT_EQ(rleDecompress(&byte, nullptr, &byte, &length, nullptr, 0xFF), 87u);
    EXPECT_EQ(rleCompress(&byte, &length, &byte, &length, nullptr, 0xFF), 0u);  // needed may be null
}

TEST(RunLength, RoundTripsAnyInputWithAnyEscape) {
    std::mt19937 random(42);
    for (int round = 0; round < 2000; ++round) {
        // Few distinct bytes, so that runs and escapes are common.
        const uint32_t alphabet = 1 + random() % 4;
        // The escape is 0 to 3 and the data bytes lie below alphabet, so some rounds have an
        // escape that is frequent in the data and others one that does not occur in it.
        const uint8_t escape = static_cast<uint8_t>(random() % 4);
        Bytes in(random() % 300);
        for (uint8_t& b : in) b = static_cast<uint8_t>(random() % alphabet);
        // About one round in eight gets 70000 equal units, more than a 16-bit count can hold.
        if (random() % 8 == 0) in = repeat({in.empty() ? uint8_t{9} : in[0], 7}, 70000);
        const uint32_t worst = static_cast<uint32_t>(in.size() * 2 + 2);  // every byte an escape
        Result packed = compress(in, worst, escape);
        ASSERT_EQ(packed.rc, 0u);
        // The capacity is exactly the original size, so the decoder has to manage without spare
        // room.
        Result back = decompress(packed.out, static_cast<uint32_t>(in.size()), escape);
        ASSERT_EQ(back.rc, 0u);
        ASSERT_EQ(back.out, in) << "round " << round;
        EXPECT_EQ(back.consumed, packed.out.size());
    }
}

}  // namespace
