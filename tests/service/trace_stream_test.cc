// Trace streams: component lookup, numbers by mode, the number texts, records reaching the daemon with
// exactly the inserted bytes, the hexadecimal dump in the communications trace (folding, chunking,
// the EBCDIC column against iconv), the sensitive flag, wide text, and two threads at once.
#include "service/trace_stream.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "entry/library_entry.h"
#include "os/trace_seam.h"
#include "platform/shared_word.h"
#include "service/comm_trace_file.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "service/trace_components.h"
#include "support/code_page_scope.h"
#include "support/daemon_receiver.h"
#include "support/test_root.h"
#include "trace_file_reader.h"

namespace {

using hlx::test::DaemonReceiver;
using hlx::test::lineKinds;
using hlx::test::parseTraceFile;
using hlx::test::readWholeFile;

// The service type this program passes to DaemonReceiver, which subtracts one from it to get the
// log number, here 1.
constexpr uint32_t kDetailTrace = 2;

// Guards the appends to gRecords, which come from two threads in the concurrency test; tests read
// the vector without it once the writers are done.
std::mutex gLock;
std::vector<std::pair<std::string, std::string>> gRecords;

void capture(std::string_view component, std::string_view record) {
    std::lock_guard<std::mutex> guard(gLock);
    gRecords.emplace_back(std::string(component), std::string(record));
}

// Records as the test seam sees them.
class TraceStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        gRecords.clear();
        previous_ = hlx::os::setTraceSink(&capture);
    }
    void TearDown() override { hlx::os::setTraceSink(previous_); }
    hlx::os::TraceSink previous_ = nullptr;
};

TEST(TraceStreamInactive, InactiveWithNothingToReceiveRecords) {
    auto previous = hlx::os::setTraceSink(nullptr);
    EXPECT_FALSE(dTraceComm.isActive());
    EXPECT_FALSE(TraceStream::isTraceActive());
    hlx::os::setTraceSink(previous);
}

// The inline test before each statement must see every change at once: the communications trace
// switched on and off through its block (as a trace-control tool does), a sink, the daemon's detail
// trace. Each step is asked twice, so that a second answer from a stale summary shows.
class TraceActivityTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        previous_ = hlx::os::setTraceSink(nullptr);
        // Only the address of token_ is used, as a non-null handle; TearDown stores null again
        // before the fixture and its token_ are destroyed.
        libraryModuleHandle.store(&token_);
    }
    void TearDown() override {
        hlx::test::setTraceOptions(commTraceFile.block(), 0, 10, {0}, path("activity.trc"));
        // The result is dropped; the question comes after the switch-off in the block and before
        // the handle is cleared and the test directory goes.
        commTraceFile.isOn();
        libraryModuleHandle.store(nullptr);
        hlx::os::setTraceSink(previous_);
        TestRoot::TearDown();
    }
    static void expectActive(bool expected, const char* step) {
        for (int ask = 0; ask < 2; ++ask) {
            EXPECT_EQ(dTraceNLS.isActive(), expected) << step;
            EXPECT_EQ(TraceStream::isTraceActive(), expected) << step;
        }
    }
    int token_ = 0;
    hlx::os::TraceSink previous_ = nullptr;
};

// Each source is switched on alone and off again before the next one, so a true answer has a
// single cause and a false one shows that nothing was left over.
TEST_F(TraceActivityTest, FollowsEachChangeOfTheTraceState) {
    expectActive(false, "nothing traces");
    hlx::test::setTraceOptions(commTraceFile.block(), 1, 10, {0}, path("activity.trc"));
    expectActive(true, "the communications trace switched on");
    hlx::test::setTraceOptions(commTraceFile.block(), 0, 10, {0}, path("activity.trc"));
    expectActive(false, "and off again");
    hlx::os::setTraceSink(&capture);
    expectActive(true, "a sink installed");
    hlx::os::setTraceSink(nullptr);
    expectActive(false, "the sink removed");
    // A nonzero window value in the runtime block marks the detail trace as running. The 1 is no
    // window made here; the test only asks and inserts nothing, and it puts the 0 back for
    // whatever uses the block next.
    uint8_t* window = svRuntimeCfgPtr.load()->bytes() + hlx::service::exchange::kDetailTraceWindowAt;
    hlx::platform::storeShared64le(window, 1);
    expectActive(true, "the daemon's detail trace runs");
    hlx::platform::storeShared64le(window, 0);
    expectActive(false, "the detail trace ended");
}

// An unknown, null or empty name falls to row 0, while a default-constructed stream gets row 1.
// The empty name has its own check because a plain comparison would match the nameless row 15.
TEST(TraceComponents, StreamsFindTheirRowIgnoringCase) {
    EXPECT_EQ(TraceStream("Velmora", "comm-api", 64).getComponentIndex(), 7u);
    EXPECT_EQ(TraceStream("Velmora", "KESTRANE", 64).getComponentIndex(), 31u);
    EXPECT_EQ(TraceStream("Velmora", "No Such Part", 64).getComponentIndex(), 0u);
    EXPECT_EQ(TraceStream("Velmora", nullptr, 64).getComponentIndex(), 0u);
    EXPECT_EQ(TraceStream("Velmora", "", 64).getComponentIndex(), 0u) << "row 15 has no name";
    EXPECT_EQ(TraceStream().getComponentIndex(), 1u);
    TraceStream socket("Comm-Base", 4);
    EXPECT_STREQ(socket.getProduct(), "Velmora");
    EXPECT_EQ(socket.getComponentIndex(), 10u);
    EXPECT_EQ(socket.getInstance(), 4u);
    EXPECT_EQ(dTraceConfig.getComponentIndex(), 5u);
    EXPECT_EQ(dTraceConfig.getBufferSize(), 500u);
}

// The flags are indexed by component row and the names are joined in row order. Row 15 is set but
// has no name, so it adds neither text nor a separator; row 0 stands for all components and
// replaces the list, whatever else is set.
TEST(TraceComponents, TheFilterTextNamesTheSetRows) {
    uint8_t flags[hlx::service::kTraceComponentCount] = {};
    EXPECT_EQ(componentFilterText(flags), u"");
    flags[6] = flags[7] = flags[15] = 1;
    EXPECT_EQ(componentFilterText(flags), u"Communication, Comm-API");
    flags[39] = 1;
    EXPECT_EQ(componentFilterText(flags), u"Communication, Comm-API, Reserved8");
    flags[0] = 1;
    EXPECT_EQ(componentFilterText(flags), u"ALL");
}

TEST_F(TraceStreamTest, ARecordEndsWithEndlAndCarriesItsComponent) {
    ASSERT_TRUE(dTraceNLS.isActive());
    dTraceNLS << "picoos: wait rc=" << uint32_t{258} << ' ' << int32_t{-5} << std::endl;
    ASSERT_EQ(gRecords.size(), 1u);
    EXPECT_EQ(gRecords[0].first, "NLS");
    EXPECT_EQ(gRecords[0].second, "picoos: wait rc=258 -5");
}

TEST_F(TraceStreamTest, NumbersAreInsertedByMode) {
    // In hex mode a short is widened with its sign, so -1 gives eight F digits, while an unsigned
    // short 65535 stays 0xFFFF. 32-bit values use upper-case digits and 64-bit ones lower-case,
    // without leading zeros. Raw mode copies the value's own bytes in little-endian order and at
    // its own width: short 0x4142 gives 0x42, 0x41, the text BA. The mode 7, which has no
    // manipulator here, prints as decimal.
    struct Case {
        std::function<void(TraceStream&)> insert;
        std::string expected;
    } cases[] = {
        {[](TraceStream& s) { s << trcHex << short{-1}; }, "0xFFFFFFFF"},
        {[](TraceStream& s) { s << trcHex << static_cast<unsigned short>(65535); }, "0xFFFF"},
        {[](TraceStream& s) { s << trcHex << int64_t{255}; }, "0xff"},
        {[](TraceStream& s) { s << trcHex << 255; }, "0xFF"},
        {[](TraceStream& s) { s << trcHex << 0u; }, "0x0"},
        {[](TraceStream& s) { s << trcHex << uint64_t{0xABCDEF0123}; }, "0xabcdef0123"},
        {[](TraceStream& s) { s << trcRaw << 1; }, std::string("\x01\x00\x00\x00", 4)},
        {[](TraceStream& s) { s << trcRaw << short{0x4142}; }, "BA"},
        {[](TraceStream& s) { s << trcRaw << uint64_t{0x0102030405060708}; }, "\x08\x07\x06\x05\x04\x03\x02\x01"},
        {[](TraceStream& s) { s << -7 << ' ' << static_cast<unsigned short>(7); }, "-7 7"},
        // A Linux long is 64-bit: never cut to 32 bits.
        {[](TraceStream& s) { s << (long{1} << 40) << ' ' << static_cast<size_t>(1) * 5000000000u; },
         "1099511627776 5000000000"},
        {[](TraceStream& s) { s.setMode(7); s << 12; }, "12"},
    };
    for (const Case& c : cases) {
        // Each case gets a new stream, so a mode set by one cannot affect the next.
        TraceStream stream("Velmora", "Communication", 64);
        gRecords.clear();
        c.insert(stream);
        stream << std::endl;
        ASSERT_EQ(gRecords.size(), 1u);
        EXPECT_EQ(gRecords[0].second, c.expected);
    }
}

TEST(TraceNumberTexts, DecimalHexadecimalAndByteTexts) {
    EXPECT_STREQ(toDec(short{-32768}), "-32768");
    EXPECT_STREQ(toDec(-2147483647 - 1), "-2147483648");
    EXPECT_STREQ(toDec(4294967295u), "4294967295");
    EXPECT_STREQ(toDec(int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
    EXPECT_STREQ(toDec(uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_STREQ(toHex(-1), "0xFFFFFFFF");
    EXPECT_STREQ(toHex(int64_t{-1}), "0xffffffffffffffff");
    EXPECT_STREQ(toHex(reinterpret_cast<const void*>(0xBEEF0)), "0xBEEF0");

    std::vector<unsigned char> bytes(201);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    std::string all(toHexBytes(bytes.data(), 200));
    EXPECT_EQ(all.size(), 400u);
    EXPECT_EQ(all.substr(0, 8), "00010203");
    // 201 bytes exceed the limit of 200, so the middle is cut: bytes 0 to 183 give 368 digits,
    // then come three dots, then the last 16 bytes, 185 to 200, give 32 more, 403 in all. Offset
    // 366 is byte 183 (b7) and offset 371 is byte 185 (b9); only byte 184 is left out.
    std::string cut(toHexBytes(bytes.data(), 201));
    ASSERT_EQ(cut.size(), 403u);
    EXPECT_EQ(cut.substr(366, 5), "b7...");
    EXPECT_EQ(cut.substr(371), "b9babbbcbdbebfc0c1c2c3c4c5c6c7c8");
    EXPECT_STREQ(toHexBytes(nullptr, 5), "*");
    EXPECT_STREQ(toHexBytes(bytes.data(), 0), "*");
}

TEST_F(TraceStreamTest, WideTextIsMeasuredBeforeItIsConverted) {
    // Code page 65001 is UTF-8, where the seven characters inserted below take 13 bytes; room
    // counted in characters would cut the text.
    hlx::test::CodePageScope pages(65001, 437);
    TraceStream stream("Velmora", "NLS", 64);
    stream << u"gr\u00fc\u00df " << u"\u4e2d\u6587" << std::endl;  // more bytes than characters
    // writeText makes a complete record by itself: no std::endl follows, yet two records are
    // expected.
    stream.writeText(u"x");
    ASSERT_EQ(gRecords.size(), 2u);
    EXPECT_EQ(gRecords[0].second, "gr\xc3\xbc\xc3\x9f \xe4\xb8\xad\xe6\x96\x87");
    EXPECT_EQ(gRecords[1].second, "x");
}

// Both threads insert into the one global dTraceComm, so their text must be kept apart until
// std::endl. Each thread writes 200 records of 41 characters: the tag, then twenty pairs, a0 to a9
// twice over for the first thread.
TEST_F(TraceStreamTest, TwoThreadsTracingAtOnceGiveTwoWholeRecordsEach) {
    auto writer = [](char tag) {
        for (int record = 0; record < 200; ++record) {
            dTraceComm << tag;
            for (int i = 0; i < 20; ++i) dTraceComm << tag << i % 10;
            dTraceComm << std::endl;
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    ASSERT_EQ(gRecords.size(), 400u);
    for (const auto& [component, record] : gRecords) {
        // The expected text is rebuilt from the record's first character, so a single character
        // from the other thread fails the comparison. The order of the two threads' records is
        // left open.
        std::string expected(1, record[0]);
        for (int i = 0; i < 20; ++i) expected += record[0] + std::to_string(i % 10);
        EXPECT_EQ(record, expected);
    }
}

// The daemon's receiving side of the detail trace.
class TraceStreamDaemonTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        attachRuntimeCfg();
        // The receiver announces its window through the runtime configuration, so the block must
        // be attached, and not be the default one, before the receiver is made.
        ASSERT_NE(svRuntimeCfgPtr.load(), &svRuntimeCfgDefault);
        daemon_ = std::make_unique<DaemonReceiver>(kDetailTrace, "SvDTracePool", 65536);
        ASSERT_TRUE(daemon_->ready());
    }
    void TearDown() override {
        // The receiver goes first: its destructor deactivates the service and detaches its pool,
        // which must happen while the runtime block and the test directory still exist.
        daemon_.reset();
        detachRuntimeCfg();
        closeSvOpeEnv();
        TestRoot::TearDown();
    }
    std::unique_ptr<DaemonReceiver> daemon_;
};

TEST_F(TraceStreamDaemonTest, RecordsReachTheDaemonWithExactlyTheInsertedBytes) {
    ASSERT_TRUE(dTraceComm.isActive());
    // The text is 12 bytes and the raw int adds 01 00 00 00, hence the length of 16 in the
    // expectation. trcDec sets the mode back because dTraceComm is shared with other tests.
    dTraceComm << "picoos: rc=" << 5 << trcRaw << 1 << trcDec << std::endl;
    std::string data("\x00\xff\x10", 3);
    // This form opens the record with three given bytes. The first is zero, so the record must go
    // by the length and not stop at a terminator.
    TraceStream withData("Velmora", "Security", data.data(), 3, 16);
    withData << "!" << std::endl;
    auto records = daemon_->waitFor(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes, std::string("picoos: rc=5\x01\x00\x00\x00", 16));
    EXPECT_EQ(records[0].element.serviceType(), "SVTRCD");
    EXPECT_EQ(records[1].element.componentId(), "Security");
    EXPECT_EQ(records[1].bytes, data + "!");
    EXPECT_EQ(daemon_->refused(), 0u);
}

TEST_F(TraceStreamDaemonTest, ADumpGivesTheDaemonItsHeaderAndAtMost96Bytes) {
    std::string data;
    for (int i = 0; i < 200; ++i) data += static_cast<char>(i);
    TraceStream stream("Velmora", "Communication", 64);
    // The header gives the full length, 200, though only the first 96 bytes follow it,
    // unconverted.
    stream.hexDump("send", data.data(), 200, 0);
    stream.hexDump("received", data.data(), 10, 1);  // SSL data: the header only
    stream.hexDump("signon", data.data(), 20, 0, true);  // credentials: the header only
    auto records = daemon_->waitFor(3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].bytes, "send:200 " + data.substr(0, 96));
    EXPECT_EQ(records[1].bytes, "<SSL>received:10 ");
    EXPECT_EQ(records[2].bytes, "signon:20 ");
}

// Dumps as the communications trace file shows them.
class TraceDumpFileTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        previous_ = hlx::os::setTraceSink(nullptr);
        libraryModuleHandle.store(&token_);
        file_ = path("dump.trc");
        hlx::test::setTraceOptions(commTraceFile.block(), 1, 10, {0}, file_);
        ASSERT_TRUE(TraceStream::isTraceActive());
    }
    void TearDown() override {
        libraryModuleHandle.store(nullptr);
        hlx::os::setTraceSink(previous_);
        TestRoot::TearDown();
    }
    // The dump lines of the file (the lines of dump records).
    std::vector<std::string> dumpLines() {
        std::vector<std::string> lines;
        for (const auto& line : parseTraceFile(readWholeFile(file_)).lines) {
            if (line.kind == hlx::test::TraceLine::kDump) lines.push_back(line.body);
        }
        return lines;
    }
    int token_ = 0;
    std::string file_;
    hlx::os::TraceSink previous_ = nullptr;
};

// Multiplying by 7, an odd number, runs through all 256 byte values before one repeats, and i /
// 256 shifts each further run by one. Neighbouring 32-byte lines therefore differ (by 32 * 7 = 224
// within a run), so no line is folded.
std::string distinctBytes(size_t count) {
    std::string data;
    for (size_t i = 0; i < count; ++i) data += static_cast<char>((i * 7 + i / 256) & 0xFF);
    return data;
}

TEST_F(TraceDumpFileTest, AShortLastLineIsPaddedWithBlanks) {
    // 100 bytes make three full lines of 32 and one of 4. Its 8 hex digits leave 56 of the 64 hex
    // positions blank, and the padding keeps the line at 143 characters.
    std::string data = distinctBytes(100);
    dTraceComm.hexDump("send", data.data(), 100, 0);
    auto parsed = parseTraceFile(readWholeFile(file_));
    ASSERT_EQ(lineKinds(parsed), "WODRXXXX");
    EXPECT_EQ(parsed.lines[3].body, "send:100 ");
    EXPECT_EQ(parsed.lines[3].component, "Communication");
    std::vector<std::string> lines = dumpLines();
    EXPECT_EQ(lines[0].substr(0, 8), "[00001] ");
    EXPECT_EQ(lines[3].substr(0, 8), "[00004] ");
    EXPECT_EQ(lines[3].substr(8, 64), std::string(toHexBytes(reinterpret_cast<const unsigned char*>(data.data()) + 96, 4)) +
                                          std::string(56, ' '));
    EXPECT_EQ(lines[3].size(), 143u);
}

TEST_F(TraceDumpFileTest, RunsOfEqualLinesAreFolded) {
    // 160 bytes are five equal lines: the first is shown and the other four, 4 * 32 = 128 bytes,
    // become one note. With 64 bytes there is a single repeat, which is shown as it stands.
    struct Case {
        size_t bytes;
        std::vector<std::string> heads;
    } cases[] = {
        {160, {"[00001] ", " +++++    4 identical lines omitted -- 128 bytes"}},
        {64, {"[00001] ", "[00002] "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // dumpLines reads the whole file, so each case starts from a removed one.
        commTraceFile.closeAndRemove();
        std::string data(c.bytes, 'Z');
        data += "tail";
        dTraceComm.hexDump("received", data.data(), static_cast<uint32_t>(c.bytes), 0);
        std::vector<std::string> lines = dumpLines();
        ASSERT_EQ(lines.size(), c.heads.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, c.heads[i].size()), c.heads[i]);
    }
    // The numbering continues past the omitted lines.
    commTraceFile.closeAndRemove();
    std::string data = std::string(128, 'Z') + "different";
    dTraceComm.hexDump("x", data.data(), static_cast<uint32_t>(data.size()), 0);
    std::vector<std::string> lines = dumpLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(0, 8), "[00005] ");
}

TEST_F(TraceDumpFileTest, LongDumpsAreWrittenInChunks) {
    // The header has 10 characters, so 50 lines make 7,210, still below the limit, and the 51st
    // brings it to 7,354. The remaining 9 of the 60 lines go to the second chunk.
    std::string data = distinctBytes(60 * 32);
    dTraceComm.hexDump("send", data.data(), static_cast<uint32_t>(data.size()), 0);
    auto parsed = parseTraceFile(readWholeFile(file_));
    // A chunk ends once its text reaches 7,250 characters: the header and 51 lines of 144; the second
    // chunk starts on a line of its own after an empty record text.
    std::string kinds = lineKinds(parsed);
    ASSERT_EQ(kinds.substr(0, 4), "WODR");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'X'), 60);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'R'), 2);
    size_t second = kinds.find('R', 4);
    EXPECT_EQ(parsed.lines[second].body, "");
    EXPECT_EQ(second - 4, 51u);
}

TEST_F(TraceDumpFileTest, TheEbcdicColumnMatchesIconvForEveryByte) {
    std::string data;
    for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
    dTraceComm.hexDump("tgt", data.data(), 256, 0);
    std::vector<std::string> lines = dumpLines();
    ASSERT_EQ(lines.size(), 8u);

    // The byte order is named so that iconv puts no byte-order mark in front, which would use up
    // the four bytes of out.
    iconv_t cd = iconv_open("UTF-32LE", "CP037");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char* inPtr = &in;
        size_t inLeft = 1;
        uint8_t out[4] = {};
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = 4;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
        uint32_t code = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
        char expected = code >= 0x20 && code <= 0x7E ? static_cast<char>(code) : '.';
        char expectedAscii = byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
        const std::string& line = lines[static_cast<size_t>(byte / 32)];
        EXPECT_EQ(line[110 + byte % 32], expected) << byte;
        EXPECT_EQ(line[75 + byte % 32], expectedAscii) << byte;
    }
    iconv_close(cd);
}

TEST_F(TraceDumpFileTest, SslDataNeedsItsOptionAndSensitiveDataIsNeverDumped) {
    std::string data = "USERID01password";
    // Without the SSL option this dump leaves nothing in the file, not even a header, so the first
    // R line is the signon header.
    dTraceComm.hexDump("send", data.data(), 16, 1);
    dTraceComm.hexDump("signon", data.data(), 16, 0, true);
    hlx::test::setTraceOptions(commTraceFile.block(), 1, 10, {0}, file_, 1);
    dTraceComm.hexDump("send", data.data(), 16, 1);
    dTraceComm.hexDump("signon", data.data(), 16, 1, true);
    std::string content = readWholeFile(file_);
    auto parsed = parseTraceFile(content);
    ASSERT_EQ(lineKinds(parsed), "WODRORXR");
    EXPECT_EQ(parsed.lines[3].body, "signon:16 ");
    EXPECT_EQ(parsed.lines[5].body, "<SSL>send:16 ");
    EXPECT_EQ(parsed.lines[7].body, "<SSL>signon:16 ");
    // Equal first and last positions mean one occurrence, as the X line has shown that the data
    // was dumped.
    EXPECT_EQ(content.find("password"), content.rfind("password")) << "dumped once, with the SSL option";
}

}  // namespace
