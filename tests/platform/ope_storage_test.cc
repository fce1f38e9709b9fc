/*
 * Checks block storage in a pool shared by name, and shared storage outside a pool, by comparing
 * raw bytes, addresses and status codes. The pool is a row of 16-byte units; a block starts with a
 * one-unit header, and a storage location is the unit after that header. A typical test allocates,
 * turns the location into an address with opeConvertHandle, reads the headers back through the
 * view, and frees. Later tests run the same calls against a second process, which opens the pool
 * by name or is given a duplicated handle. A pool must be created or attached before it is used.
 */
#include "platform/ope_storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "os/little_endian.h"
#include "os/named_objects.h"
#include "os/window_messages.h"
#include "platform/ope_layer.h"
#include "platform/ope_pool_allocator.h"
#include "platform/ope_fixture.h"

namespace {

using namespace hlx::platform::ope;

// A block header as the pool holds it: tag, size, next, previous, little-endian.
std::vector<unsigned char> header(const char* tag, uint32_t size, uint32_t next, uint32_t previous) {
    // Size and both links count units, not bytes, and 0xFFFFFFFF stands where there is no
    // neighbour. The tag is copied as four letters without a terminator.
    std::vector<unsigned char> bytes(16);
    std::memcpy(bytes.data(), tag, 4);
    hlx::os::put32le(bytes.data() + 4, size);
    hlx::os::put32le(bytes.data() + 8, next);
    hlx::os::put32le(bytes.data() + 12, previous);
    return bytes;
}

// The bytes are copied out of the view, so a result does not change when the pool does.
std::vector<unsigned char> unitBytes(const opePool& pool, uint32_t unit) {
    return std::vector<unsigned char>(pool.view + unit * 16, pool.view + unit * 16 + 16);
}

class OpeStorageTest : public hlx::test::OpeFixture {
protected:
    // Returns the first data unit, so the block's header is at the result minus one. In a fresh
    // pool of 64 units, 20 bytes give 62 and the header is at 61.
    uint32_t allocate(const opePool& pool, uint32_t bytes) {
        opeSharedStorage storage;
        void* address = nullptr;
        // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function that
        // returns void.
        EXPECT_EQ(opeGetPoolStorage(self, pool, bytes, &storage, &address), 0u);
        return static_cast<uint32_t>(storage.location);
    }
    // Only the location is filled in, as a free needs no more to find the block. A successful free
    // clears the location in the record it is given, so working on a local record keeps the
    // caller's unit number usable.
    opeStatus release(const opePool& pool, uint32_t unit) {
        opeSharedStorage storage;
        storage.location = unit;
        return opeFreePoolStorage(self, pool, &storage);
    }
};

// ---- the pool's blocks ----

TEST_F(OpeStorageTest, PoolOf1000BytesIsOneFreeBlockOf63Units) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "SvDTracePool", 1000, &pool), 0u);
    // 1000 / 16 is 62.5, rounded up to 63 units, and 63 * 16 = 1008. The free block's size counts
    // its own header unit.
    EXPECT_EQ(pool.size, 1008u);
    EXPECT_NE(pool.lock.handle, 0u);
    EXPECT_NE(pool.mapping.handle, 0u);
    EXPECT_EQ(unitBytes(pool, 0), header("FREE", 63, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(opeDetachPool(self, &pool), 0u);
    // Detach has to clear the record, not just close what it names: a later detach of the same
    // record is expected to fail.
    EXPECT_EQ(pool.lock.handle, 0u);
    EXPECT_EQ(pool.mapping.handle, 0u);
    EXPECT_EQ(pool.view, nullptr);
    EXPECT_EQ(pool.size, 0u);
}

TEST_F(OpeStorageTest, AllocationCarvesFromTheTopOfTheFirstFreeBlock) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "p", 64 * 16, &pool), 0u);
    opeSharedStorage storage;
    // Nonzero handles are put in first, so that the zeros checked below must have been written by
    // the allocation.
    storage.mapping.handle = 99;
    storage.duplicate.handle = 98;
    void* address = nullptr;
    ASSERT_EQ(opeGetPoolStorage(self, pool, 20, &storage, &address), 0u);
    EXPECT_EQ(storage.location, 62u);  // 20 bytes: two data units and the header
    EXPECT_EQ(storage.size, 20u);
    EXPECT_EQ(storage.mapping.handle, 0u);
    EXPECT_EQ(storage.duplicate.handle, 0u);
    EXPECT_EQ(address, pool.view + 62 * 16);
    // Block 0 shrinks in place from 64 to 61 units. It starts at unit 0, so its new size is also
    // the unit of the block behind it.
    EXPECT_EQ(unitBytes(pool, 0), header("FREE", 61, 61, 0xFFFFFFFF));
    EXPECT_EQ(unitBytes(pool, 61), header("USED", 3, 0xFFFFFFFF, 0));
    void* converted = nullptr;
    ASSERT_EQ(opeConvertHandle(self, &pool, storage, &converted), 0u);
    EXPECT_EQ(converted, address);

    // The next allocation comes from below it, and the links stay whole.
    EXPECT_EQ(allocate(pool, 16), 60u);
    // 16 bytes take one data unit and a header, so the new block starts at 61 - 2 = 59 and its
    // data at 60. Inserting it changes both neighbours: block 0 points forward to 59, and block 61
    // points back to 59 instead of 0.
    EXPECT_EQ(unitBytes(pool, 0), header("FREE", 59, 59, 0xFFFFFFFF));
    EXPECT_EQ(unitBytes(pool, 59), header("USED", 2, 61, 0));
    EXPECT_EQ(unitBytes(pool, 61), header("USED", 3, 0xFFFFFFFF, 59));
}

TEST_F(OpeStorageTest, ExactFitIsTaggedUsedWithoutASplit) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "p", 64 * 16, &pool), 0u);
    uint32_t top = allocate(pool, 20);         // units 61..63
    // 60 data units and the header make 61, the whole of block 0. With nothing left over no new
    // header is written; only the tag changes, and the data starts at unit 1.
    EXPECT_EQ(allocate(pool, 60 * 16), 1u);    // exactly block 0's 61 units
    EXPECT_EQ(unitBytes(pool, 0), header("USED", 61, 61, 0xFFFFFFFF));
    // The lower neighbour is in use and there is none above, so the freed block stays as it is,
    // with 3 units.
    ASSERT_EQ(release(pool, top), 0u);         // [0 USED 61][61 FREE 3]
    EXPECT_EQ(allocate(pool, 32), top);        // the free block of exactly 3 units, as it is
    EXPECT_EQ(unitBytes(pool, 61), header("USED", 3, 0xFFFFFFFF, 0));
}

TEST_F(OpeStorageTest, FreeingTheMiddleOfThreeFreeNeighboursLeavesOneBlock) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "p", 64 * 16, &pool), 0u);
    uint32_t a = allocate(pool, 16);  // blocks of 2 units from the top: 62, 60, 58
    uint32_t b = allocate(pool, 16);
    uint32_t c = allocate(pool, 16);
    uint32_t guard = allocate(pool, 16);  // keeps block 0 apart from them
    // The headers are at 62, 60 and 58, the data one unit higher. a and c do not touch, so each
    // first stays a block of its own; freeing b between them must then join both sides in one
    // call, giving 2 + 2 + 2 = 6 units from 58.
    ASSERT_EQ(release(pool, a), 0u);
    ASSERT_EQ(release(pool, c), 0u);
    ASSERT_EQ(release(pool, b), 0u);
    EXPECT_EQ(unitBytes(pool, c - 1), header("FREE", 6, 0xFFFFFFFF, guard - 1));
    // The guard's 2 units join the 56 below and the 6 above, which makes the 64 units of the fresh
    // pool again.
    ASSERT_EQ(release(pool, guard), 0u);
    EXPECT_EQ(unitBytes(pool, 0), header("FREE", 64, 0xFFFFFFFF, 0xFFFFFFFF));
}

TEST_F(OpeStorageTest, RequestThatFitsNowhereLeavesThePoolUnchanged) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "p", 64 * 16, &pool), 0u);
    allocate(pool, 100);
    std::vector<unsigned char> before(pool.view, pool.view + pool.size);
    opeSharedStorage storage;
    void* address = nullptr;
    // 64 data units and a header would need 65 units, one more than the pool has even when empty.
    EXPECT_EQ(opeGetPoolStorage(self, pool, 64 * 16, &storage, &address), makeStatus(kOutOfResources, 0));
    // Rounding this size up to whole units must not wrap: in 32 bits 0xFFFFFFFF + 15 is 14, which
    // would look like a request that fits.
    EXPECT_EQ(opeGetPoolStorage(self, pool, 0xFFFFFFFFu, &storage, &address), makeStatus(kOutOfResources, 0));
    // A failed allocation leaves kNoBlock in the record, so the location cannot be taken for a
    // real unit.
    EXPECT_EQ(storage.location, kNoBlock);
    EXPECT_EQ(std::vector<unsigned char>(pool.view, pool.view + pool.size), before);
}

TEST_F(OpeStorageTest, FreeRefusesWhatIsNoUsedBlockOfThePool) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "p", 64 * 16, &pool), 0u);
    uint32_t unit = allocate(pool, 20);
    ASSERT_EQ(release(pool, unit), 0u);
    std::vector<unsigned char> before(pool.view, pool.view + pool.size);
    // After the free the pool is one free block again. 62 was freed already, 0 has no header unit
    // before it, 1 is the data of a free block, and 64 would put the header at 63, inside that
    // block. The rest lie beyond the pool; 1 << 40 is also zero in its low 32 bits, so it must be
    // checked before it is narrowed.
    for (uint64_t location : {uint64_t{unit}, uint64_t{0}, uint64_t{1}, uint64_t{64}, uint64_t{65}, uint64_t{0xFFFFFFFF},
                              uint64_t{1} << 40}) {
        SCOPED_TRACE(location);
        opeSharedStorage storage;
        storage.location = location;
        EXPECT_EQ(opeFreePoolStorage(self, pool, &storage), makeStatus(kInvalidParameter, 87));
    }
    EXPECT_EQ(std::vector<unsigned char>(pool.view, pool.view + pool.size), before);
}

TEST_F(OpeStorageTest, ChainThatDoesNotHoldIsReportedNotFollowed) {
    // One damaged header: the label for the trace, the unit to overwrite and the 16 bytes to put
    // there.
    struct Corruption {
        const char* what;
        uint32_t unit;
        std::vector<unsigned char> bytes;
    };
    // A pool of 64 units holding [0: FREE 60][60: USED 2][62: USED 2], then one header spoilt.
    const Corruption cases[] = {
        {"next points back (a loop)", 60, header("USED", 2, 0, 0)},
        {"size zero", 60, header("USED", 0, 62, 0)},
        {"size beyond the pool", 62, header("USED", 0x10000000, 0xFFFFFFFF, 60)},
        {"next beyond the pool", 62, header("USED", 2, 5000, 60)},
        {"unknown tag", 60, header("BUSY", 2, 62, 0)},
        {"previous link wrong", 62, header("USED", 2, 0xFFFFFFFF, 7)},
        {"last block short of the end", 62, header("USED", 1, 0xFFFFFFFF, 60)},
        {"first block says the pool is larger", 0, header("FREE", 0xFFFFFFF0, 60, 0xFFFFFFFF)},
    };
    // Each case builds its own pool under the same name. That works because the detach at the end
    // of the loop gives the name free again; a name still in use would be refused.
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.what);
        opePool pool;
        ASSERT_EQ(opeCreatePool(self, "p", 64 * 16, &pool), 0u);
        uint32_t last = allocate(pool, 16);  // 62..63
        uint32_t before = allocate(pool, 16);  // 60..61
        (void)last;
        // Fill block 0 so that every allocation must walk past the spoilt header.
        std::memcpy(pool.view, header("USED", 60, 60, 0xFFFFFFFF).data(), 16);
        // The damage is written after block 0 is filled, since the last case spoils unit 0 itself
        // and would otherwise be overwritten.
        std::memcpy(pool.view + c.unit * 16, c.bytes.data(), 16);
        std::vector<unsigned char> spoilt(pool.view, pool.view + pool.size);
        opeSharedStorage storage;
        void* address = nullptr;
        EXPECT_EQ(opeGetPoolStorage(self, pool, 16, &storage, &address), makeStatus(kOtherError, 13));
        opeStatus freed = release(pool, before);
        // The exact status is left open here; what counts is that the free fails too, and that
        // neither call has written to the damaged pool.
        EXPECT_NE(freed, 0u);
        EXPECT_EQ(std::vector<unsigned char>(pool.view, pool.view + pool.size), spoilt);
        ASSERT_EQ(opeDetachPool(self, &pool), 0u);
    }
}

TEST_F(OpeStorageTest, ConvertHandleBoundsTheLocationByThePool) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "p", 64 * 16, &pool), 0u);
    struct Case {
        uint64_t location;
        uint32_t size;
        bool inside;
    };
    // A location is inside when it is at least 1 and location * 16 + size is at most 1024. For
    // example 1 * 16 + 1008 = 1024 fits and one byte more does not. 65 * 16 = 1040 is outside even
    // with no bytes, and unit 0 is refused because it can only hold a header.
    const Case cases[] = {{1, 1008, true},  {1, 1009, false},  {63, 16, true}, {63, 17, false}, {0, 0, false},
                          {64, 0, true},    // the data of a block of one unit, at the end: no bytes
                          {64, 1, false}, {65, 0, false}, {1ull << 40, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        opeSharedStorage storage;
        storage.location = c.location;
        storage.size = c.size;
        void* address = nullptr;
        EXPECT_EQ(opeConvertHandle(self, &pool, storage, &address) == 0, c.inside);
        if (c.inside) {
            EXPECT_EQ(address, pool.view + c.location * 16);
        }
    }
    // Without a pool the location is itself an address in this process and comes back unchanged.
    opeSharedStorage plain;
    plain.location = reinterpret_cast<uintptr_t>(&plain);
    void* address = nullptr;
    EXPECT_EQ(opeConvertHandle(self, nullptr, plain, &address), 0u);
    EXPECT_EQ(address, &plain);
}

TEST_F(OpeStorageTest, PoolIsCreatedOnceAndAttachedByName) {
    opePool pool, twice, attached, missing;
    ASSERT_EQ(opeCreatePool(self, "SvHstLogPool", 1000, &pool), 0u);
    // The name is taken, so the second create fails and must leave no handle in its record.
    EXPECT_EQ(opeCreatePool(self, "SvHstLogPool", 1000, &twice), makeStatus(kAlreadyExists, 183));
    EXPECT_EQ(twice.lock.handle, 0u);
    EXPECT_EQ(twice.mapping.handle, 0u);
    EXPECT_EQ(opeAttachPool(self, "nothing", &missing), makeStatus(kOtherError, 2));
    EXPECT_EQ(missing.lock.handle, 0u);
    ASSERT_EQ(opeAttachPool(self, "SvHstLogPool", &attached), 0u);
    EXPECT_EQ(attached.size, 1008u);
    uint32_t unit = allocate(pool, 24);
    opePool again;
    ASSERT_EQ(opeAttachPool(self, "SvHstLogPool", &again), 0u);
    // The attached size is taken from the first block at that moment. 24 bytes took 3 of the 63
    // units, so this attach sees 60 * 16 = 960, while the one made before the allocation keeps
    // 1008. That covers the record, which ends at 61 * 16 + 24 = 1000.
    EXPECT_EQ(again.size, (63u - 3u) * 16u);  // 16 x the first block, as the record says
    opeSharedStorage storage;
    storage.location = unit;
    storage.size = 24;
    void* here = nullptr;
    void* there = nullptr;
    ASSERT_EQ(opeConvertHandle(self, &pool, storage, &here), 0u);
    // A location is a unit number and not a pointer, so each attachment adds its own view's base
    // and both reach the same bytes.
    ASSERT_EQ(opeConvertHandle(self, &attached, storage, &there), 0u);
    std::strcpy(static_cast<char*>(here), "one record");
    EXPECT_STREQ(static_cast<char*>(there), "one record");
    // The block may be freed through another attachment than the one it was allocated with.
    EXPECT_EQ(opeFreePoolStorage(self, attached, &storage), 0u);
    EXPECT_EQ(storage.location, 0u);
    EXPECT_EQ(opeDetachPool(self, &attached), 0u);
    EXPECT_EQ(opeDetachPool(self, &again), 0u);
    // The first detach cleared the record, so the second has no handle to close and reports 6.
    EXPECT_EQ(opeDetachPool(self, &attached), makeStatus(kOtherError, 6));
}

// ---- shared storage ----

TEST_F(OpeStorageTest, SharedStorageIsAllocatedAttachedAndFreed) {
    opeSharedStorage storage, twice, attached, missing;
    void* address = nullptr;
    void* seen = nullptr;
    ASSERT_EQ(opeAllocSharedStorage(self, "SvRuntimeCfg", 1632, &storage, &address), 0u);
    EXPECT_EQ(storage.location, reinterpret_cast<uintptr_t>(address));
    EXPECT_EQ(storage.size, 1632u);
    EXPECT_EQ(opeAllocSharedStorage(self, "SvRuntimeCfg", 1632, &twice, &seen), makeStatus(kAlreadyExists, 183));
    EXPECT_EQ(twice.mapping.handle, 0u);
    // A marker value: the caller has to know the size, because an attach leaves the field alone.
    attached.size = 77;
    ASSERT_EQ(opeAttachSharedStorate(self, "SvRuntimeCfg", &attached, &seen), 0u);
    EXPECT_EQ(attached.size, 77u);  // not set by an attach
    // The last of the 1632 bytes is written through one view and read through the other, so both
    // must map the full length.
    static_cast<char*>(address)[1631] = 'z';
    EXPECT_EQ(static_cast<char*>(seen)[1631], 'z');
    EXPECT_EQ(opeAttachSharedStorate(self, "none", &missing, &seen), makeStatus(kNotFound, 2));

    // The copy has the same mapping handle but an address where no view starts. The refused free
    // must not close that handle, since the right record is freed with it on the next line.
    opeSharedStorage wrong = attached;
    wrong.location += 16;
    EXPECT_EQ(opeFreeSharedStorate(self, &wrong), makeStatus(kUnmapRefused, 487));
    EXPECT_EQ(opeFreeSharedStorate(self, &attached), 0u);
    EXPECT_EQ(attached.mapping.handle, 0u);
    EXPECT_EQ(attached.location, 0u);
    EXPECT_EQ(attached.size, 0u);
    EXPECT_EQ(opeFreeSharedStorate(self, &storage), 0u);
    // The name lasts only while someone holds the storage: with both records freed, it is not
    // found.
    EXPECT_EQ(opeAttachSharedStorate(self, "SvRuntimeCfg", &missing, &seen), makeStatus(kNotFound, 2));

    opeSharedStorage unnamed;
    ASSERT_EQ(opeAllocSharedStorage(self, "", 152, &unnamed, &address), 0u);
    EXPECT_EQ(opeFreeSharedStorate(self, &unnamed), 0u);
    // A size of zero is refused with 87.
    EXPECT_EQ(opeAllocSharedStorage(self, "", 0, &unnamed, &address), makeStatus(kInvalidParameter, 87));
}

// ---- across processes ----

TEST_F(OpeStorageTest, PoolCreatedHereIsAllocatedAndReadInAnotherProcess) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "SvDTracePool", 4096, &pool), 0u);
    std::string out;
    ASSERT_EQ(hlx::test::runHelper("ope_peer", {"pool-write", "SvDTracePool", "written there"}, &out), 0);
    opeSharedStorage storage;
    // The helper prints the location it allocated. The unit number means the same block here,
    // although the view may lie elsewhere.
    storage.location = std::stoull(out);
    // 13 characters and the terminator.
    storage.size = 14;
    void* address = nullptr;
    ASSERT_EQ(opeConvertHandle(self, &pool, storage, &address), 0u);
    EXPECT_STREQ(static_cast<char*>(address), "written there");
    EXPECT_EQ(opeFreePoolStorage(self, pool, &storage), 0u);

    void* mine = nullptr;
    ASSERT_EQ(opeGetPoolStorage(self, pool, 12, &storage, &mine), 0u);
    std::strcpy(static_cast<char*>(mine), "written here");
    out.clear();
    ASSERT_EQ(hlx::test::runHelper("ope_peer", {"pool-read", "SvDTracePool", std::to_string(storage.location), "12"}, &out), 0);
    EXPECT_EQ(out, "written here\n");
    // 4096 / 16 = 256 units in one free block: the blocks allocated on either side were both freed
    // by the other process and joined again.
    EXPECT_EQ(unitBytes(pool, 0), header("FREE", 256, 0xFFFFFFFF, 0xFFFFFFFF));  // the peer freed it
}

TEST_F(OpeStorageTest, PoolLockOfAHolderThatDiedIsTakenAndReleased) {
    opePool pool;
    ASSERT_EQ(opeCreatePool(self, "SvETracePool", 4096, &pool), 0u);
    ASSERT_EQ(hlx::test::runHelper("ope_peer", {"poollock-die", "SvETracePool"}), 0);
    opeSharedStorage storage;
    void* address = nullptr;
    // This succeeds only if the lock can be taken over after its holder has ended.
    EXPECT_EQ(opeGetPoolStorage(self, pool, 32, &storage, &address), 0u);
    // Released again: another process gets it.
    std::string out;
    // A lock taken over but not given back would pass the call above and hold up the helper here.
    EXPECT_EQ(hlx::test::runHelper("ope_peer", {"pool-write", "SvETracePool", "after"}, &out), 0);
    EXPECT_EQ(opeFreePoolStorage(self, pool, &storage), 0u);
    EXPECT_EQ(opeDetachPool(self, &pool), 0u);
}

TEST_F(OpeStorageTest, SharedStorageGivenToAPeerOverAWindowIsReadThere) {
    // Eight bytes: the peer's process id in the first four and its window in the last four, both
    // little-endian.
    auto rendezvous = hlx::os::NamedMapping::create("rendezvous", 8);
    auto ready = hlx::os::NamedEvent::create("ready", true, false);
    ASSERT_NE(rendezvous, nullptr);
    ASSERT_NE(ready, nullptr);
    std::string out;
    // runHelper returns only when the helper has ended, so it runs on its own thread while this
    // one sends messages. The future is declared after out and is destroyed first; its destructor
    // waits for the thread, so out is still there if an ASSERT leaves early.
    std::future<int> peer = std::async(std::launch::async, [&] {
        return hlx::test::runHelper("ope_peer", {"receive", "rendezvous", "ready"}, &out);
    });
    // The mapping is read only after this event, as its two numbers are not valid before the peer
    // has filled them in.
    ASSERT_EQ(ready->wait(20000), hlx::os::kWaitObject0);
    opeProcessInfo target;
    target.processId = hlx::os::get32le(static_cast<unsigned char*>(rendezvous->data()));
    uint32_t window = hlx::os::get32le(static_cast<unsigned char*>(rendezvous->data()) + 4);

    uint64_t previousDuplicate = 0;
    for (const char* text : {"first record", "second record"}) {
        opeSharedStorage element;
        void* address = nullptr;
        ASSERT_EQ(opeAllocSharedStorage(self, "", 152, &element, &address), 0u);
        std::strcpy(static_cast<char*>(address), text);
        ASSERT_EQ(opeGiveSharedStorage(self, target, &element), 0u);
        EXPECT_NE(element.duplicate.handle, 0u);
        // The second record gets a handle number of its own, so it does not take the place of the
        // first one in the peer.
        EXPECT_NE(element.duplicate.handle, previousDuplicate);
        previousDuplicate = element.duplicate.handle;
        ASSERT_TRUE(hlx::os::postMessage(window, 0x812C, static_cast<uint32_t>(element.duplicate.handle), 0));
        EXPECT_EQ(opeFreeSharedStorate(self, &element), 0u);  // the peer's duplicate stays
    }
    // The reply is the return value, so this call waits until the peer has handled it.
    EXPECT_EQ(hlx::os::sendMessage(window, 5, 2, 3), 5u);
    ASSERT_TRUE(hlx::os::postMessage(window, 0x8001, 0, 0));
    ASSERT_EQ(peer.get(), 0);
    // out belongs to the other thread until peer.get() returns. The two lines stand in the order
    // of the posts.
    EXPECT_EQ(out, "first record\nsecond record\n");
    // The peer is gone: its window and its inbox with it.
    EXPECT_FALSE(hlx::os::postMessage(window, 0x812C, 0, 0));
    opeSharedStorage late;
    void* address = nullptr;
    ASSERT_EQ(opeAllocSharedStorage(self, "", 152, &late, &address), 0u);
    // target still holds the id of the ended peer. The give fails with 87 and leaves no duplicate
    // in the record.
    EXPECT_EQ(opeGiveSharedStorage(self, target, &late), makeStatus(kOtherError, 87));
    EXPECT_EQ(late.duplicate.handle, 0u);
    EXPECT_EQ(opeFreeSharedStorate(self, &late), 0u);
}

TEST_F(OpeStorageTest, GiveToAProcessThatCannotTakeHandlesFails) {
    opeSharedStorage element;
    void* address = nullptr;
    ASSERT_EQ(opeAllocSharedStorage(self, "", 152, &element, &address), 0u);
    opeProcessInfo unknown;
    // A number no running process is expected to have. 87 reports that there is no such process,
    // while 6 below reports one that cannot take a handle.
    unknown.processId = 0x7FFFFFF0u;
    EXPECT_EQ(opeGiveSharedStorage(self, unknown, &element), makeStatus(kOtherError, 87));
    opeProcessInfo parent;  // a process of this user without a handle inbox
    parent.processId = static_cast<uint32_t>(getppid());
    EXPECT_EQ(opeGiveSharedStorage(self, parent, &element), makeStatus(kOtherError, 6));
    EXPECT_EQ(element.duplicate.handle, 0u);
    // Copied before the free, which clears only element, so this record keeps the number of a
    // closed handle.
    opeSharedStorage closed = element;
    EXPECT_EQ(opeFreeSharedStorate(self, &element), 0u);
    EXPECT_EQ(opeGiveSharedStorage(self, self, &closed), makeStatus(kOtherError, 6));  // this process has no inbox
}

}  // namespace
