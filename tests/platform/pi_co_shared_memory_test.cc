/*
 * Tests shared memory blocks, named and unnamed: creation, opening, size, error codes, access
 * rights and lifetime. The picoos_peer helper process works on the same names, so content and
 * error codes are also seen from another process. Scopes matter here, because a block lives as
 * long as a handle to it is open.
 */
#include "platform/pi_co_shared_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/test_root.h"

namespace {

using PiCoSharedMemoryTest = hlx::test::TestRoot;

// The access rights of the mapping that holds the address, as /proc/self/maps shows them.
std::string rightsOf(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    auto at = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        // A line begins with "start-end rights", the addresses in hex. strtoull stops at the dash
        // for the first number and at the space for the second. For "1000-3000 r--s" the address
        // 0x1fff lies inside and gives "r--s", while 0x3000 does not, as the end is exclusive. An
        // address in no mapping gives the empty string.
        uintptr_t start = std::strtoull(line.c_str(), nullptr, 16);
        uintptr_t end = std::strtoull(line.c_str() + line.find('-') + 1, nullptr, 16);
        if (at >= start && at < end) return line.substr(line.find(' ') + 1, 4);
    }
    return "";
}

TEST_F(PiCoSharedMemoryTest, ABlockIsCreatedOnceAndSeenByAnotherProcess) {
    // Stays open to the end of the test, which keeps the name alive between the peer's runs.
    PiCoSharedMemory block(PiCoSharedMemory::kCreate, "hlxtrace-4242", 572);
    ASSERT_NE(block.view(), nullptr);
    EXPECT_EQ(block.lastError(), 0u);
    EXPECT_TRUE(block.created());
    EXPECT_EQ(block.size(), 572u);
    auto* bytes = static_cast<char*>(block.view());
    EXPECT_EQ(bytes[0], 0);  // zero-filled
    std::strcpy(bytes, "from the test");

    std::string output;
    ASSERT_EQ(hlx::test::runHelper("picoos_peer", {"memory-read", "hlxtrace-4242"}, &output), 0);
    // The leading 0 matches the lastError of a successful open; for a missing block the peer
    // prints 2.
    EXPECT_EQ(output, "0 from the test\n");
    // The peer wrote this at offset 64 while it ran, and the existing view shows it without
    // reopening.
    EXPECT_STREQ(bytes + 64, "peer");

    // Created again while it exists: the existing block, 183, not created.
    output.clear();
    ASSERT_EQ(hlx::test::runHelper("picoos_peer", {"memory-create", "hlxtrace-4242", "100"}, &output), 0);
    EXPECT_EQ(output, "183 0\n");
    PiCoSharedMemory again(PiCoSharedMemory::kCreate, "hlxtrace-4242", 100);
    ASSERT_NE(again.view(), nullptr);
    EXPECT_EQ(again.lastError(), 183u);
    EXPECT_FALSE(again.created());
    EXPECT_EQ(again.size(), 572u);  // the block keeps its own size
    EXPECT_STREQ(static_cast<char*>(again.view()), "from the test");
}

TEST_F(PiCoSharedMemoryTest, OpeningNeedsAnExistingBlockAndTheBlockGoesWithItsLastHandle) {
    {
        PiCoSharedMemory missing(PiCoSharedMemory::kOpenForWriting, "hlxtrace-1", 0);
        EXPECT_EQ(missing.view(), nullptr);
        EXPECT_EQ(missing.lastError(), 2u);
        EXPECT_FALSE(missing.created());
        // Opening needs a name, so null is refused with 87, whereas creating an unnamed block
        // succeeds.
        PiCoSharedMemory unnamedOpen(PiCoSharedMemory::kOpenForReading, nullptr, 0);
        EXPECT_EQ(unnamedOpen.view(), nullptr);
        EXPECT_EQ(unnamedOpen.lastError(), 87u);
        // A new block needs a size above zero, even when it has a name.
        PiCoSharedMemory empty(PiCoSharedMemory::kCreate, "hlxtrace-empty", 0);
        EXPECT_EQ(empty.view(), nullptr);
        EXPECT_EQ(empty.lastError(), 87u);
    }
    {
        PiCoSharedMemory block(PiCoSharedMemory::kCreate, "hlxtrace-2", 4096);
        ASSERT_TRUE(block.created());
    }
    // The only handle is gone, so the block is too: a new one is created (and zero-filled).
    PiCoSharedMemory fresh(PiCoSharedMemory::kCreate, "hlxtrace-2", 4096);
    EXPECT_TRUE(fresh.created());
    std::string output;
    ASSERT_EQ(hlx::test::runHelper("picoos_peer", {"memory-read", "hlxtrace-nothing"}, &output), 0);
    EXPECT_EQ(output, "2 (none)\n");
}

TEST_F(PiCoSharedMemoryTest, AnUnnamedBlockAndAReadOnlyView) {
    PiCoSharedMemory unnamed(PiCoSharedMemory::kCreate, nullptr, 64);
    ASSERT_NE(unnamed.view(), nullptr);
    EXPECT_TRUE(unnamed.created());

    PiCoSharedMemory block(PiCoSharedMemory::kCreate, "hlxtrace-ro", 8192);
    std::strcpy(static_cast<char*>(block.view()), "shared");
    // Size 0 is enough for opening, because the block already exists.
    PiCoSharedMemory reader(PiCoSharedMemory::kOpenForReading, "hlxtrace-ro", 0);
    ASSERT_NE(reader.view(), nullptr);
    EXPECT_STREQ(static_cast<char*>(reader.view()), "shared");
    // The final s marks a shared mapping; a private one would show p.
    EXPECT_EQ(rightsOf(reader.view()), "r--s");  // the reader's view cannot be written
    EXPECT_EQ(rightsOf(block.view()), "rw-s");
}

}  // namespace
