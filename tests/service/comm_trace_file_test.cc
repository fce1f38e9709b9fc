// The communications trace file: its lines read back by an independent reader, the component filter,
// the date lines, wrapping (in 64 bits), switching off and on, removal, and the file's safety.
#include "service/comm_trace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "config/product_config.h"
#include "entry/library_entry.h"
#include "os/clock.h"
#include "os/process.h"
#include "platform/byte_order.h"
#include "support/test_root.h"
#include "trace_file_reader.h"

namespace {

namespace ct = hlx::service::commtrace;
using hlx::test::lineKinds;
using hlx::test::parseTraceFile;
using hlx::test::readWholeFile;
using hlx::test::TraceLine;

// Holds the local time that testClock hands to the trace. The clock reads it anew at each call, so
// a test moves time on by changing a field between two lines.
hlx::service::TraceLocalTime testNow{2026, 3, 14, 9, 26, 53, 589};
// The wall-clock instant whose local time is testNow.
hlx::os::WallTime testClock() {
    std::tm local{};
    // A std::tm counts years from 1900 and months from 0, so 2026 becomes 126 and March becomes 2.
    local.tm_year = static_cast<int>(testNow.year) - 1900;
    local.tm_mon = static_cast<int>(testNow.month) - 1;
    local.tm_mday = static_cast<int>(testNow.day);
    local.tm_hour = static_cast<int>(testNow.hour);
    local.tm_min = static_cast<int>(testNow.minute);
    local.tm_sec = static_cast<int>(testNow.second);
    // A negative value makes mktime work out daylight saving for the date itself; a fixed 0 or 1
    // could move the hour that comes back as local time.
    local.tm_isdst = -1;
    // The second part is in nanoseconds: 589 ms become 589,000,000.
    return {static_cast<int64_t>(std::mktime(&local)), testNow.millisecond * 1000000};
}

// Only the address is used: a non-null library handle counts as attached, and without one isOn()
// is false.
int token;

// Gives each test a fresh root, a fixed clock and an attached library. Tests set options with
// configure(), which writes the trace's block, then write through line() and read the file back
// with parseTraceFile(), whose line kinds are W for the wrap header, O for options, D for a date
// and R for a record.
class CommTraceFileTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        previousClock_ = hlx::os::setWallClockForTesting(&testClock);
        // Set again for each test, since the date test changes the shared value.
        testNow = {2026, 3, 14, 9, 26, 53, 589};
        libraryModuleHandle.store(&token);
        file_ = path("comm.trc");
        // These four values come back in the wrap header as "vrm=V7.R5.M0 sp=SF12345".
        theProductConfig.setVersion("V7");
        theProductConfig.setRelease("R5");
        theProductConfig.setModificationLevel("M0");
        theProductConfig.setCurrentFixLevel("SF12345");
    }
    // The handle and the clock are process-wide, so both are put back before the next test runs.
    void TearDown() override {
        libraryModuleHandle.store(nullptr);
        hlx::os::setWallClockForTesting(previousClock_);
        TestRoot::TearDown();
    }

    // Can be called again in mid-test: with the file already begun, the next line that passes the
    // filter is then preceded by a new options line.
    void configure(CommTraceFile& trace, uint8_t on, uint32_t wrapSize, std::initializer_list<uint32_t> filter,
                   const std::string& filePath) {
        hlx::test::setTraceOptions(trace.block(), on, wrapSize, filter, filePath);
    }
    // Adds one to the little-endian counter in the first four bytes of the block. A test that has
    // written a field of the block by itself needs this to announce the change.
    void bump(CommTraceFile& trace) {
        uint8_t* block = trace.block();
        hlx::platform::put32le(block, hlx::platform::get32le(block) + 1);
    }
    // The default index 6 is the filter row of "Communication", and the fixed 3 shows up as
    // instance "03". A failed ASSERT here leaves only this helper, so the calling test runs on.
    void line(CommTraceFile& trace, const std::string& text, const char* component = "Communication",
              uint32_t index = 6) {
        ASSERT_TRUE(trace.isOn());
        trace.writeLine(text.data(), static_cast<uint32_t>(text.size()), 3, component, index);
    }

    std::string file_;
    hlx::os::WallClock previousClock_ = nullptr;
};

TEST_F(CommTraceFileTest, ANewFileStartsWithTheWrapHeaderOptionsAndDate) {
    CommTraceFile trace;
    configure(trace, 1, 10, {6, 7}, file_);
    line(trace, "first record");
    line(trace, "second record");

    hlx::test::TraceFile parsed = parseTraceFile(readWholeFile(file_));
    ASSERT_EQ(lineKinds(parsed), "WODRR");
    EXPECT_TRUE(parsed.hasEndMarker);
    EXPECT_EQ(parsed.afterMarker, "");
    const TraceLine& wrap = parsed.lines[0];
    EXPECT_EQ(wrap.time, "09:26:53.589");
    EXPECT_EQ(wrap.instance, "03");
    EXPECT_EQ(wrap.component, "Communication");
    std::string pid = std::to_string(hlx::os::currentProcessId());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The leading 0 is the wrap count of a new file.
    EXPECT_EQ(wrap.body.rfind("0 hlxtrace-" + pid + " user=", 0), 0u) << wrap.body;
    EXPECT_NE(wrap.body.find(" vrm=V7.R5.M0 sp=SF12345 major=10 minor=0 build="), std::string::npos) << wrap.body;
    EXPECT_NE(wrap.body.find(" platform=2 csd= exe=/"), std::string::npos) << wrap.body;
    EXPECT_EQ(parsed.lines[1].body, "wrapSize=10 ssl=0 filter=Communication, Comm-API");
    EXPECT_EQ(parsed.lines[2].body, "2026-03-14");
    EXPECT_EQ(parsed.lines[3].body, "first record");
    EXPECT_EQ(parsed.lines[4].body, "second record");
    // The write position stands in front of the five bytes of "<EOF>", so the next line overwrites
    // the marker and a new one follows it.
    EXPECT_EQ(trace.writePosition() + 5, readWholeFile(file_).size());

    struct stat info {};
    ASSERT_EQ(stat(file_.c_str(), &info), 0);
    // Only the owner may read or write the file, whatever other bits the mode could carry.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CommTraceFileTest, TheFilterPassesItsComponentsOrAllOfThem) {
    CommTraceFile trace;
    configure(trace, 1, 10, {6}, file_);
    line(trace, "configuration", "Configuration", 5);
    line(trace, "out of range", "X", 4000);
    // Neither line passed: row 5 is not in the filter and 4000 lies beyond its rows. The file is
    // made by the first line that passes, not by switching on.
    EXPECT_FALSE(std::ifstream(file_).good()) << "nothing written, nothing opened";
    line(trace, "communication");
    // Row 0 stands for all components, so row 5 now passes. The open file gets a second options
    // line but no new wrap header or date.
    configure(trace, 1, 10, {0}, file_);
    line(trace, "configuration", "Configuration", 5);

    hlx::test::TraceFile parsed = parseTraceFile(readWholeFile(file_));
    ASSERT_EQ(lineKinds(parsed), "WODROR");
    EXPECT_EQ(parsed.lines[3].body, "communication");
    EXPECT_EQ(parsed.lines[4].body, "wrapSize=10 ssl=0 filter=ALL");
    EXPECT_EQ(parsed.lines[5].body, "configuration");
    EXPECT_EQ(parsed.lines[5].component, "Configuration");
}

TEST_F(CommTraceFileTest, ADateLineComesWithEachNewHourAndDay) {
    CommTraceFile trace;
    configure(trace, 1, 10, {0}, file_);
    line(trace, "a");
    testNow.minute = 59;
    line(trace, "b");  // same hour: no date line
    testNow.hour = 10;
    line(trace, "c");  // new hour, same day
    testNow.day = 15;
    line(trace, "d");  // exactly a day later: the same hour, another date
    hlx::test::TraceFile parsed = parseTraceFile(readWholeFile(file_));
    // Traced: header, options and date come before "a"; "b" follows directly; "c" and "d" each
    // bring a date line first.
    ASSERT_EQ(lineKinds(parsed), "WODRRDRDR");
    EXPECT_EQ(parsed.lines[5].body, "2026-03-14");
    EXPECT_EQ(parsed.lines[7].body, "2026-03-15");
}

TEST_F(CommTraceFileTest, TheFileWrapsOnceItHasGrownBeyondTheWrapSize) {
    CommTraceFile trace;
    configure(trace, 1, 1, {0}, file_);
    std::string text(1000, 'x');
    uint32_t written = 0;
    while (trace.wrapCount() == 0) {
        // The running number takes the place of the first eight characters, so each record keeps
        // its 1,000 characters and can be told apart.
        text.replace(0, 8, std::to_string(10000000 + written));
        line(trace, text);
        ++written;
        // Ends the loop if the file never wraps. One unit is 1 MiB, which takes fewer than 1,050
        // such lines, so 2,000 leaves ample room.
        ASSERT_LT(written, 2000u);
    }
    std::string content = readWholeFile(file_);
    EXPECT_GT(content.size(), ct::kWrapUnit);
    // The size is tested line by line, so the file passes the limit by no more than about one line
    // and its marker.
    EXPECT_LT(content.size(), ct::kWrapUnit + 2000);
    hlx::test::TraceFile parsed = parseTraceFile(content);
    // The newest lines at the start: the new wrap header, a date (the start of the file always has
    // one, even in the same hour), the record, the marker, then older bytes.
    ASSERT_EQ(lineKinds(parsed), "WDR");
    EXPECT_EQ(parsed.lines[0].body.substr(0, 2), "1 ");
    // The counter was raised after the last write, so the record that caused the wrap carries
    // written - 1.
    EXPECT_EQ(parsed.lines[2].body.substr(0, 8), std::to_string(10000000 + written - 1));
    ASSERT_TRUE(parsed.hasEndMarker);
    // Wrapping goes back to the start without cutting the file: all but the few new lines is still
    // the older content.
    EXPECT_GT(parsed.afterMarker.size(), ct::kWrapUnit - 2000);
    EXPECT_EQ(content.substr(content.size() - 5), "<EOF>") << "the old marker stays at the old end";
}

TEST_F(CommTraceFileTest, WrapSizesBeyondFourGigabytesAreComputedInSixtyFourBits) {
    // A sparse file of 5 GiB: 4,096 MiB (0 in 32 bits) lets it wrap, 8,191 MiB does not.
    struct Case {
        uint32_t wrapSize;
        // For 8,191 the 32-bit product would be that of 4,095, just under 4 GiB, and the 5 GiB
        // file would wrap wrongly. 4,095 itself fits in 32 bits and serves as the comparison.
        uint32_t wraps;
    } cases[] = {{4096, 1}, {8191, 0}, {4095, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrapSize);
        unlink(file_.c_str());
        {
            std::ofstream create(file_);
        }
        // Extending the file this way sets its length without writing 5 GiB of data.
        ASSERT_EQ(truncate(file_.c_str(), 5ull << 30), 0);
        CommTraceFile trace;
        configure(trace, 1, c.wrapSize, {0}, file_);
        line(trace, "record");
        EXPECT_EQ(trace.wrapCount(), c.wraps);
    }
}

TEST_F(CommTraceFileTest, SwitchingOffClosesAndOnAgainContinuesAtTheWritePosition) {
    CommTraceFile trace;
    configure(trace, 1, 10, {0}, file_);
    line(trace, "one");
    uint64_t position = trace.writePosition();
    configure(trace, 0, 10, {0}, file_);
    EXPECT_FALSE(trace.isOn());
    // Calls writeLine directly, because line() would fail on its own isOn() test. The text has to
    // be dropped and the position kept.
    trace.writeLine("lost", 4, 0, "Communication", 6);
    EXPECT_EQ(trace.writePosition(), position);
    configure(trace, 1, 10, {0}, file_);
    line(trace, "two");
    hlx::test::TraceFile parsed = parseTraceFile(readWholeFile(file_));
    // Reopening adds an options line only: the file is not new and the hour is the same. The empty
    // rest after the marker shows that the old marker was overwritten.
    ASSERT_EQ(lineKinds(parsed), "WODROR");
    EXPECT_EQ(parsed.lines[5].body, "two");
    EXPECT_EQ(parsed.afterMarker, "");
}

TEST_F(CommTraceFileTest, RemovalDeletesTheFileAndTheNextLineStartsANewOneKeepingTheWrapCount) {
    CommTraceFile trace;
    configure(trace, 1, 0, {0}, file_);  // wrap size 0: every line after the first wraps
    line(trace, "one");
    line(trace, "two");
    EXPECT_EQ(trace.wrapCount(), 1u);
    trace.closeAndRemove();
    EXPECT_FALSE(std::ifstream(file_).good());
    line(trace, "three");
    hlx::test::TraceFile parsed = parseTraceFile(readWholeFile(file_));
    ASSERT_EQ(lineKinds(parsed), "WODR");
    // The new file starts with a full set of header lines, but its header carries on with count 1
    // instead of 0.
    EXPECT_EQ(parsed.lines[0].body.substr(0, 2), "1 ");
}

TEST_F(CommTraceFileTest, NothingIsWrittenWhileTheLibraryIsNotAttached) {
    CommTraceFile trace;
    configure(trace, 1, 10, {0}, file_);
    libraryModuleHandle.store(nullptr);
    EXPECT_FALSE(trace.isOn());
    trace.writeLine("x", 1, 0, "Communication", 6);
    // The removal also has to cope with a trace that never opened its file.
    trace.closeAndRemove();
    EXPECT_FALSE(std::ifstream(file_).good());
}

TEST_F(CommTraceFileTest, ASymbolicLinkAtThePathIsNotFollowed) {
    std::string target = path("target");
    {
        std::ofstream create(target);
        create << "keep";
    }
    ASSERT_EQ(symlink(target.c_str(), file_.c_str()), 0);
    CommTraceFile trace;
    configure(trace, 1, 10, {0}, file_);
    line(trace, "x");
    // The trace counts as on, so line() passes its test, yet nothing may reach the file behind the
    // link.
    EXPECT_EQ(readWholeFile(target), "keep");
}

TEST_F(CommTraceFileTest, AnotherProcessBlockIsOpenedNeverCreated) {
    CommTraceFile missing(hlx::os::currentProcessId() + 100000u);
    EXPECT_EQ(missing.block(), nullptr);
    CommTraceFile own;
    configure(own, 1, 3, {0}, file_);
    // Built from the process ID, this object reaches the same block as "own": it sees the switch
    // set there, and a filter set here takes effect on the next line written there.
    CommTraceFile byId(hlx::os::currentProcessId());
    ASSERT_NE(byId.block(), nullptr);
    EXPECT_EQ(byId.block()[ct::kOnFlag], 1);
    uint8_t flags[ct::kFilterSize] = {};
    flags[27] = 1;
    byId.setFilter(flags);
    line(own, "security", "Security", 27);
    // Row 6 is no longer in the filter, so only the "Security" record reaches the file.
    line(own, "dropped", "Communication", 6);
    hlx::test::TraceFile parsed = parseTraceFile(readWholeFile(file_));
    ASSERT_EQ(lineKinds(parsed), "WODR");
    EXPECT_EQ(parsed.lines[1].body, "wrapSize=3 ssl=0 filter=Security");
}

TEST_F(CommTraceFileTest, APathWithoutTerminatorEndsWithinItsField) {
    CommTraceFile trace;
    configure(trace, 1, 10, {0}, file_);
    // 261 units and no terminator: the last unit is never part of the path.
    std::string full = path("p") + std::string(ct::kPathUnits, 'a');
    full.resize(ct::kPathUnits);
    uint8_t* block = trace.block();
    for (uint32_t i = 0; i < ct::kPathUnits; ++i) hlx::platform::put16le(block + ct::kPath + 2 * i, full[i]);
    bump(trace);
    line(trace, "x");
    // The name in use is the first 260 of the 261 units; the full name must not exist as a file.
    std::string used = full.substr(0, ct::kPathUnits - 1);
    EXPECT_EQ(lineKinds(parseTraceFile(readWholeFile(used))), "WODR");
    EXPECT_FALSE(std::ifstream(full).good());
}

}  // namespace
