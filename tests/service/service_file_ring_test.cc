// A randomized model test of the service-file ring: random record sizes, maximum sizes and batches,
// wrapping on and off, checked after every write against what was written.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "service/service_file.h"
#include "service/service_file_support.h"
#include "support/test_root.h"

namespace {

using hlx::test::dataOf;
using hlx::test::wide;

class ServiceFileRingTest : public hlx::test::TestRoot {};

using hlx::test::payload;

struct Seen {
    uint32_t number;
    uint32_t offset;
    std::vector<uint8_t> data;
};

// Walks the whole list with a reader of its own; the record number travels in the product text.
std::vector<Seen> walk(ServiceFile& reader, bool forward) {
    std::vector<Seen> seen;
    reader.seek(0, forward ? 0 : 2);
    if (reader.isAtEnd()) return seen;
    ServiceRecord record;
    for (int guard = 0; guard < 100000; ++guard) {
        uint32_t offset = reader.getPosition();
        reader.read(record, forward ? ServiceFile::kForward : ServiceFile::kBackward);
        EXPECT_FALSE(reader.hasFailed());
        if (reader.hasFailed()) break;
        seen.push_back({static_cast<uint32_t>(std::stoul(record.getProduct())), offset, dataOf(record)});
        if (reader.isAtEnd()) break;
    }
    return seen;
}

// With wrapping on, `expected` is every record written and the file must hold a suffix of it that ends
// with the last one; with wrapping off it is exactly the records that the file holds.
void checkRing(const std::string& path, const std::vector<uint32_t>& expected, const std::vector<uint32_t>& lengths,
               uint32_t maxUnits, bool wrap) {
    ServiceFile reader(wide(path), u"Dummy", ServiceFile::kModeRead);
    ASSERT_TRUE(reader.isOpen());
    std::vector<Seen> forward = walk(reader, true);
    std::vector<Seen> backward = walk(reader, false);
    std::reverse(backward.begin(), backward.end());

    ASSERT_EQ(forward.size(), backward.size());
    for (size_t i = 0; i < forward.size(); ++i) {
        EXPECT_EQ(forward[i].number, backward[i].number);
        EXPECT_EQ(forward[i].offset, backward[i].offset);
    }
    EXPECT_EQ(reader.getRecordCount(), forward.size());

    std::vector<uint32_t> numbers;
    for (const Seen& s : forward) {
        numbers.push_back(s.number);
        ASSERT_LT(s.number, lengths.size());
        EXPECT_EQ(s.data, payload(s.number, lengths[s.number])) << "record " << s.number;
    }
    if (wrap) {
        ASSERT_FALSE(numbers.empty());
        ASSERT_LE(numbers.size(), expected.size());
        EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), expected.end() - static_cast<long>(numbers.size())));
    } else {
        EXPECT_EQ(numbers, expected);
    }

    // No two records overlap, and all lie inside the file, which never grows past the ring except for
    // a single record larger than the ring.
    uint64_t fileSize = hlx::test::fileBytes(path).size();
    uint32_t largest = 0;
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const Seen& s : forward) spans.push_back({s.offset, s.offset + 105 + s.data.size()});
    for (uint32_t n : expected) largest = std::max(largest, 105 + lengths[n]);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_GE(spans[i].first, 40u);
        EXPECT_LE(spans[i].second, fileSize);
        if (i > 0) {
            EXPECT_LE(spans[i - 1].second, spans[i].first) << "records overlap";
        }
    }
    EXPECT_LE(fileSize, std::max<uint64_t>(uint64_t{maxUnits} * 1024, 40 + largest));
}

TEST_F(ServiceFileRingTest, RandomWritesKeepTheRingSound) {
    const uint32_t seed = static_cast<uint32_t>(testing::UnitTest::GetInstance()->random_seed()) + 20240601u;
    std::mt19937 gen(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int trial = 0; trial < 30; ++trial) {
        std::string file = path("ring" + std::to_string(trial) + ".dtl");
        uint32_t maxUnits = 1 + gen() % 6;
        bool wrap = trial % 3 != 0;
        SCOPED_TRACE("trial " + std::to_string(trial) + " max " + std::to_string(maxUnits) +
                     (wrap ? " wrap" : " no wrap"));
        ServiceFile writer(wide(file), u"Dummy", ServiceFile::kModeWrite);
        writer.setMaxFileSize(maxUnits);
        if (!wrap) writer.setWrapOff();

        std::vector<uint32_t> lengths{0};  // by record number, from 1
        std::vector<uint32_t> expected;
        uint64_t writePos = 40;  // the model of the writer with wrapping off
        for (int batch = 0; batch < 80; ++batch) {
            std::vector<ServiceRecord> records(1 + gen() % 3);
            std::vector<ServiceRecord*> list;
            bool dropping = false;
            for (ServiceRecord& r : records) {
                uint32_t n = static_cast<uint32_t>(lengths.size());
                // Mostly small records, now and then one larger than the whole ring.
                uint32_t length = gen() % 10 == 0 ? gen() % 7000 : gen() % 400;
                lengths.push_back(length);
                r.setProduct(std::to_string(n).c_str());
                r.setServiceType("SVTRCD");
                hlx::test::setData(r, payload(n, length));
                list.push_back(&r);
                if (wrap) {
                    expected.push_back(n);
                } else if (!dropping && (expected.empty() || ((writePos + 105 + length) >> 10) < maxUnits)) {
                    expected.push_back(n);
                    writePos += 105 + length;
                } else {
                    dropping = true;
                }
            }
            writer.write(list);
            ASSERT_FALSE(writer.hasFailed());
            checkRing(file, expected, lengths, maxUnits, wrap);
            if (HasFailure()) return;
        }
    }
}

// A writer killed at random points of a wrapped file, restarted each time: after each kill the file,
// once a writer has opened it again, holds every record acknowledged before the kill, after a run of
// older ones as long as the ring allows, walked the same both ways.
TEST_F(ServiceFileRingTest, AWriterKilledAnywhereLosesNoAcknowledgedRecord) {
    const std::string file = path("History.hst");
    const std::string acks = path("acks");
    std::mt19937 gen(static_cast<uint32_t>(testing::UnitTest::GetInstance()->random_seed()) + 7u);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    uint32_t wrappedRounds = 0;
    uint32_t kept = 0;  // the newest record found after the last round
    {
        // Made first: a kill while the file is being created would leave an empty file, which no
        // writer opens.
        ServiceFile made(wide(file), u"Dummy", ServiceFile::kModeCreate);
        ASSERT_FALSE(made.hasFailed());
    }
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        unlink(acks.c_str()); system(("cp " + file + " /tmp/start.hst").c_str());
        int pid = hlx::test::startHelper("service_file_writer", {file, acks});
        ASSERT_GT(pid, 0);
        // Killed once it writes (its first acknowledgement), at a random point after.
        for (int wait = 0; wait < 25000 && hlx::test::fileBytes(acks).size() < 8; ++wait) usleep(200);
        usleep(static_cast<useconds_t>(delayUs(gen)));
        kill(pid, SIGKILL);
        ASSERT_EQ(hlx::test::waitHelper(pid), 128 + SIGKILL) << "the writer ended by itself";
        std::vector<uint8_t> ack = hlx::test::fileBytes(acks);
        const uint32_t acknowledged = ack.size() >= 8 ? hlx::test::word(ack, 0) : 0;

        {
            ServiceFile restarted(wide(file), u"Dummy", ServiceFile::kModeWrite);
            ASSERT_FALSE(restarted.hasFailed());
        }
        ServiceFile reader(wide(file), u"Dummy", ServiceFile::kModeRead);
        std::vector<Seen> forward = walk(reader, true);
        std::vector<Seen> backward = walk(reader, false);
        std::reverse(backward.begin(), backward.end());
        ASSERT_EQ(forward.size(), backward.size());
        ASSERT_EQ(reader.getRecordCount(), forward.size());
        ASSERT_FALSE(forward.empty());
        for (size_t i = 0; i < forward.size(); ++i) {
            EXPECT_EQ(forward[i].offset, backward[i].offset);
            EXPECT_EQ(forward[i].data, payload(forward[i].number, forward[i].number % 61));
            if (i > 0) {
                EXPECT_EQ(forward[i].number, forward[i - 1].number + 1);
            }
        }
        // Every record acknowledged, and every record that a restarted writer found, is still there;
        // beyond them at most the record being written at the kill.
        const uint32_t newest = forward.back().number;
        EXPECT_GE(newest, std::max(acknowledged, kept));
        if (acknowledged != 0) {
            EXPECT_LE(newest, acknowledged + 1);
        }
        kept = newest;
        // 4 KiB hold at least 24 records of at most 165 bytes; making room for one more frees at most
        // the space of two.
        if (forward.front().number > 1) {
            ++wrappedRounds;
            EXPECT_GE(forward.size(), 22u);
        }
    }
    EXPECT_GT(wrappedRounds, 30u);
}

}  // namespace
