// The connection parameters: the service table's columns, the service-name override, the send
// buffer clamps, the stored tuning's precedence, the dump line, the end-of-connection datastreams
// and the FIPS mode word.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "os/trace_seam.h"
#include "platform/byte_order.h"
#include "platform/pi_data_stream_header.h"
#include "service/trace_stream.h"
#include "transport/fips_mode.h"
#include "transport/pi_co_parms.h"
#include "transport/transport_fixture.h"

namespace {

using hlx::test::TransportTest;

class ParmsTest : public TransportTest {};

// One service can differ by the secure-sockets flag in port and name: service 8 gives 8476 and
// "vq-signon" without it, 9476 and "vq-signon-s" with it. Flags, server id and message id stay the
// same for both. Numbers outside the table, here 19 and 0xFFFFFFFF, give the same values as
// service 0.
TEST_F(ParmsTest, EachServiceTakesItsRowInTheColumnThatSecureSocketsSelect) {
    struct Row {
        uint32_t service;
        uint32_t ssl;
        uint32_t port;
        const char* name;
        uint32_t nameLength;
        uint32_t perfType;
        uint32_t flags;
        uint32_t serverId;
        uint32_t displayId;
    };
    // The name length counts the terminating null: "vq-signon" has 9 characters and length 10. An
    // empty name occurs with length 0 and with length 1, so the length cannot be derived from the
    // text alone.
    const Row rows[] = {
        {0, 0, 0, "", 0, 0, 0x00, 0, 1111},
        {1, 0, 8470, "vq-central", 11, 0, 0x02, 0xE000, 1112},
        {4, 1, 9471, "vq-database-s", 14, 2, 0x06, 0xE004, 1115},
        {6, 0, 8472, "vq-dtaq", 8, 1, 0x07, 0xE007, 1117},
        {8, 0, 8476, "vq-signon", 10, 0, 0x00, 0xE009, 1119},
        {8, 1, 9476, "vq-signon-s", 12, 0, 0x00, 0xE009, 1119},
        {9, 1, 448, "ddm-ssl", 8, 1, 0x00, 0, 1120},
        {10, 1, 0, "", 0, 0, 0x02, 0, 1121},
        {14, 1, 5566, "vq-kestrane-ss", 15, 0, 0x00, 0, 1125},
        {17, 0, 0, "", 1, 0, 0x18, 0, 1161},
        {18, 0, 4402, "vq-edrsql", 10, 7, 0x00, 0, 1162},
        {18, 1, 0, "", 1, 7, 0x00, 0, 1162},
        {19, 0, 0, "", 0, 0, 0x00, 0, 1111},
        {0xFFFFFFFF, 1, 0, "", 0, 0, 0x00, 0, 1111},
    };
    for (const Row& row : rows) {
        attrs_.sslEnabled = row.ssl;
        PiCoParms parms(row.service, &attrs_);
        SCOPED_TRACE(testing::Message() << "service " << row.service << " ssl " << row.ssl);
        EXPECT_EQ(parms.getRemotePort(), row.port);
        EXPECT_STREQ(parms.getServiceName(), row.name);
        EXPECT_EQ(parms.getServiceNameLength(), row.nameLength);
        EXPECT_EQ(parms.perfType, row.perfType);
        EXPECT_EQ(parms.serviceRecord->flags, row.flags);
        EXPECT_EQ(parms.serviceRecord->serverId, row.serverId);
        EXPECT_EQ(parms.getServiceNameMsgId(), row.displayId);
        // The static lookup takes no properties, so it has to agree with the object for either
        // setting of sslEnabled.
        EXPECT_EQ(PiCoParms::serviceNameMsgId(row.service), row.displayId);
        EXPECT_EQ(parms.portOverride, 0u);
    }
}

// A non-zero portOverride beats the port of the table. A name of 40 characters is cut to 32, and
// its length is then 33 with the null. Setting "abc" afterwards gives length 4, which shows that
// nothing of the longer name remains.
TEST_F(ParmsTest, OverridesOfPortAndServiceNameWinAndTheNameIsCut) {
    PiCoParms parms(8, &attrs_);
    parms.portOverride = 1234;
    EXPECT_EQ(parms.getRemotePort(), 1234);
    parms.setServiceName(std::string(40, 'n').c_str());
    EXPECT_EQ(std::string(parms.getServiceName()), std::string(32, 'n'));
    EXPECT_EQ(parms.getServiceNameLength(), 33u);
    parms.setServiceName("abc");
    EXPECT_STREQ(parms.getServiceName(), "abc");
    EXPECT_EQ(parms.getServiceNameLength(), 4u);
}

TEST_F(ParmsTest, TheSystemNameComesFromTheNamesOfTheProperties) {
    PiCoParms parms(1, &attrs_);
    EXPECT_STREQ(parms.getSystemName(), "127.0.0.1");
    EXPECT_EQ(std::u16string(parms.getSystemNameW()), u"");
    // The system object points both names at the security object's texts after each accepted name.
    PiSySec security;
    ASSERT_EQ(security.setSystemName("HOSTA"), 0u);
    attrs_.systemName = security.getSystemName();
    attrs_.systemNameW = security.getSystemNameW();
    // The same parms object, built before the change, now gives the new names: it reads them
    // through the properties at the call and keeps no copy from its construction.
    EXPECT_STREQ(parms.getSystemName(), "HOSTA");
    EXPECT_EQ(std::u16string(parms.getSystemNameW()), u"HOSTA");
    // Without properties the system name is empty, not null, and the object falls back on its own
    // callback member.
    PiCoParms alone(1, nullptr);
    EXPECT_STREQ(alone.getSystemName(), "");
    EXPECT_EQ(alone.callbackInForce(), &alone.callback);
    EXPECT_EQ(parms.callbackInForce(), &callback_);
}

TEST_F(ParmsTest, SendBufferSizeAndThresholdAreClampedAndOrdered) {
    PiCoParms parms(7, &attrs_);
    // Each case holds the size and threshold passed in, then the two expected. Both are capped at
    // 65536, and a size below the threshold is raised to it: 1024 with 8192 becomes 8192 and 8192.
    // Zeros pass through unchanged.
    const uint32_t cases[][4] = {
        {100000, 4096, 65536, 4096}, {1024, 8192, 8192, 8192}, {70000, 70000, 65536, 65536}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        parms.setSendBufSizeAndThold(c[0], c[1]);
        EXPECT_EQ(parms.tuning.sendCacheSize, c[2]) << c[0] << "," << c[1];
        EXPECT_EQ(parms.tuning.sendThreshHold, c[3]) << c[0] << "," << c[1];
    }
}

TEST_F(ParmsTest, AStoredTuningOfTheSystemWinsOverTheGeneralOneAndTheBuiltInRow) {
    setSystemName("TUNED");
    configureSystem();
    {
        PiCoParms parms(7, &attrs_);  // nothing stored: the row of perfType 1
        EXPECT_EQ(parms.tuning.sendCacheSize, 8192u);
        EXPECT_EQ(parms.tuning.sendMaxCount, 999u);
        EXPECT_EQ(parms.perfType, 1u);
    }
    // Starts from a complete built-in row and changes one word, so the send cache size tells which
    // stored block was loaded.
    auto stored = [](uint32_t sendCache) {
        PiCoTuning t = PiCoTuning::fromWords(hlx::tuning::builtInRow(0));
        t.sendCacheSize = sendCache;
        std::array<uint8_t, 60> block{};
        hlx::tuning::encode(t.toWords(), block.data());
        return block;
    };
    PiCoSCfg config;
    // A null system name stores the general value, used by systems that have none of their own.
    ASSERT_EQ(config.setBinaryAttribute("7", nullptr, stored(111).data(), 60), 0u);
    EXPECT_EQ(PiCoParms(7, &attrs_).tuning.sendCacheSize, 111u);
    // The general 111 is still stored here, so reading 222 proves the precedence and not just the
    // latest write. New objects are built after each store because the tuning is loaded during
    // construction.
    ASSERT_EQ(config.setBinaryAttribute("7", "TUNED", stored(222).data(), 60), 0u);
    EXPECT_EQ(PiCoParms(7, &attrs_).tuning.sendCacheSize, 222u);
    EXPECT_EQ(PiCoParms(6, &attrs_).tuning.sendCacheSize, 8192u);  // another service's value

    PiCoParms parms(7, &attrs_);
    // The number picks the built-in row, but the stored value still wins: perfType becomes 1 while
    // the cache size stays 222 and not that row's 8192.
    parms.loadTuning(12);  // 8 and above become 1
    EXPECT_EQ(parms.perfType, 1u);
    EXPECT_EQ(parms.tuning.sendCacheSize, 222u);
}

// The sink function gets no context argument, so it finds the test's vector through this pointer,
// which has to be set before collect is installed.
std::vector<std::string>* gRecords = nullptr;
void collect(std::string_view, std::string_view record) { gRecords->emplace_back(record); }

TEST_F(ParmsTest, TheDumpIsOneLineWithEveryLabelInOrder) {
    attrs_.timeout = 7;
    PiCoParms parms(4, &attrs_);
    std::vector<std::string> records;
    gRecords = &records;
    hlx::os::TraceSink previous = hlx::os::setTraceSink(collect);
    parms.dump(dTraceComm);
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // collect installed with a pointer to a dead vector.
    hlx::os::setTraceSink(previous);
    ASSERT_EQ(records.size(), 1u);
    const std::string& line = records[0];
    // The callback and security addresses change from run to run, so these labels stop at "0x".
    // 4294967295 is a word with all bits set, printed as unsigned.
    const char* labels[] = {"PiCoParms Dump: systemName: 127.0.0.1", " ipAddressLookupMode: 0", " portLookupMode: 2",
                            " sslEnabled: 0", " ipAddrOverride: ", " callback: 0x", " pSecurity: 0x", " timeout: 7",
                            " rcvThread: 0", " flowStartServer: 1", " workQ: 1", " serverID: 0xE004",
                            " remotePort: 8471", " perfType: 2", " service: 4", " serviceName: vq-database",
                            " recvCacheSize: 0", " sendCacheSize: 16384", " sendThreshHold: 16384",
                            " sendMaxCount: 999", " flushSendsAll: 1", " wsSendBufferSize: 16384",
                            " wsRecvBufferSize: 4294967295", " nagleEnabled: 0", " keepAlivesEnabled: 0",
                            " bindRandom:  0", " sendTimeout: 0", " recvTimeout: 0", " sendMaxSize: 2147483647"};
    size_t at = 0;
    // Searching on from the end of the last match is what checks the order; a label that appears
    // too early in the line is not found.
    for (const char* label : labels) {
        size_t found = line.find(label, at);
        ASSERT_NE(found, std::string::npos) << label << " in " << line;
        at = found + std::strlen(label);
    }
}

// Checks the stored bytes field by field, all big-endian: total length at offset 0, server id at
// 6, template length at 16, request id at 18. The total is the 20-byte header plus the template,
// so services 4 and 5 have 20 + 20 = 40.
TEST(EndRequests, AreValidHeadersOfTheirServers) {
    struct Row {
        uint32_t service, length, serverId, templateLength, requestId;
    };
    const Row rows[] = {{1, 20, 0xE000, 0, 0x1400}, {2, 20, 0xE002, 0, 0}, {3, 20, 0xE003, 0, 0},
                        {4, 40, 0xE004, 20, 0x1FFF}, {5, 40, 0xE004, 20, 0x1FFF}, {7, 20, 0xE008, 0, 0x1004},
                        {8, 20, 0xE009, 0, 0x7006}};
    for (const Row& row : rows) {
        const PiCoServiceRecord* record = hlx::transport::serviceRow(row.service).record;
        // Has to stop the test on a mismatch, because the reads below rely on this length.
        ASSERT_EQ(record->endRequestLength, row.length) << row.service;
        const uint8_t* b = record->endRequest;
        ASSERT_TRUE(PiDataStreamHeader::isValidHeader(b));
        EXPECT_EQ(hlx::platform::get32be(b), row.length);
        EXPECT_EQ(hlx::platform::get16be(b + 6), row.serverId);
        EXPECT_EQ(hlx::platform::get16be(b + 16), row.templateLength);
        EXPECT_EQ(hlx::platform::get16be(b + 18), row.requestId);
        // Runs for the 40-byte requests alone, whose template is all zeros.
        for (uint32_t i = 20; i < row.length; ++i) EXPECT_EQ(b[i], 0) << row.service;
    }
    // For a service without an end request the length is 0 and the pointer null, so the two fields
    // agree.
    for (uint32_t service : {0u, 6u, 9u, 10u, 18u}) {
        EXPECT_EQ(hlx::transport::serviceRow(service).record->endRequestLength, 0u) << service;
        EXPECT_EQ(hlx::transport::serviceRow(service).record->endRequest, nullptr) << service;
    }
}

// message and stepDone return the cancel word, which is how a caller of the connection code stops
// it: 0 goes on, 8013 comes back as the error. step returns 0 even after the cancel.
TEST(Callback, AnswersWithItsCancelWord) {
    PiCoCallback callback;
    EXPECT_EQ(callback.steps.load(), 0u);
    EXPECT_EQ(callback.setSteps(5), 0u);
    EXPECT_EQ(callback.steps.load(), 5u);
    EXPECT_EQ(callback.message(1, nullptr), 0u);
    callback.cancel.store(8013);
    EXPECT_EQ(callback.message(1, nullptr), 8013u);
    EXPECT_EQ(callback.stepDone(1, nullptr), 8013u);
    EXPECT_EQ(callback.step(), 0u);
}

// The FIPS word belongs to the process, so it is reset on both sides of a test; otherwise a value
// locked by one test would decide the next one.
class FipsTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        fipsModeReset();
    }
    void TearDown() override {
        fipsModeReset();
        TransportTest::TearDown();
    }
    void storeSetting(uint32_t value) {
        PiConfigKey key("", "Security", 0, 2, 1);
        ASSERT_EQ(key.setAttributeDwordEx("FIPS Mode", value, 2, "", "Security", nullptr, nullptr, 1, 1), 0u);
    }  // as stored by another tool: SecuritySettings::setFIPSMode stores only 1 or 0
};

// 99 stands for a word not fixed yet. Request 1 fixes it at 1, and a later 0 merely reads it.
// Request 3 turns 1 into 2, and no later request takes that back. From 0, request 3 changes
// nothing.
TEST_F(FipsTest, TheWordIsFixedOnceAndOnlyMarkedUnavailableLater) {
    EXPECT_EQ(fipsModeGet(), 99u);
    storeSetting(0);  // off, but request 1 does not read the setting
    EXPECT_EQ(fipsModeGetAndLock(1), 1u);
    EXPECT_EQ(fipsModeGetAndLock(0), 1u);
    EXPECT_EQ(fipsModeGetAndLock(3), 2u);
    EXPECT_EQ(fipsModeGetAndLock(1), 2u);
    fipsModeReset();
    EXPECT_EQ(fipsModeGet(), 99u);
    EXPECT_EQ(fipsModeGetAndLock(0), 0u);  // read again: off
    EXPECT_EQ(fipsModeGetAndLock(3), 0u);  // 0 stays 0
}

TEST_F(FipsTest, TheSettingDecidesFirstRequestsZeroAndThree) {
    const struct {
        // The cases without a stored setting have to come first: fipsModeReset clears the word but
        // not the setting, which stays for the rest of the loop. Nothing stored counts as on
        // (request 0 gives 1, request 3 gives 2), a stored 5 counts as off, and request 7 gives 0
        // even with the setting on.
        bool store;
        uint32_t value, request, expected;
    } cases[] = {{false, 0, 0, 1}, {false, 0, 3, 2}, {true, 1, 0, 1}, {true, 5, 0, 0}, {true, 0, 3, 0}, {true, 1, 7, 0}};
    for (const auto& c : cases) {
        fipsModeReset();
        if (c.store) storeSetting(c.value);
        EXPECT_EQ(fipsModeGetAndLock(c.request), c.expected) << c.value << " " << c.request;
    }
}

}  // namespace
