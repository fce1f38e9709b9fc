// The scope trace of a traced call: its entry and exit records for each kind of result, prefixes and
// object addresses, and the frame that writes each record only when its stream is active then.
#include "service/scope_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "nls/nl_language.h"
#include "service/call_frame.h"
#include "os/trace_seam.h"
#include "platform/nl_trn.h"
#include "service/settings/comm_trace_control.h"
#include "service/settings/error_handle_calls.h"
#include "service/settings/service_file_calls.h"
#include "service/settings/trace_handle_calls.h"
#include "support/test_root.h"

namespace {

// Taken only in capture(). The tests read and clear gRecords without it, so no traced call may be
// running on another thread while they do.
std::mutex gLock;
// Component first, record text second, in order of arrival.
std::vector<std::pair<std::string, std::string>> gRecords;

// The views do not own their text, so both are copied into strings that stay valid after the
// traced call has gone on.
void capture(std::string_view component, std::string_view record) {
    std::lock_guard<std::mutex> guard(gLock);
    gRecords.emplace_back(std::string(component), std::string(record));
}

// A stream whose activity the test switches.
class SwitchedStream : public TraceStream {
public:
    SwitchedStream() : TraceStream("Velmora", "Comm-API", 200) {}
    // Reads the flag afresh on each call, so a test can flip it between the entry and the exit of
    // one traced call.
    bool isActive() const override { return active; }
    bool active = true;
};

class ScopeTraceTest : public hlx::test::TestRoot {
protected:
    // The list is emptied before the sink goes in, so each test starts without records from the
    // one before.
    void SetUp() override {
        TestRoot::SetUp();
        gRecords.clear();
        previous_ = hlx::os::setTraceSink(&capture);
    }
    // Puts the former sink back before the base class tears down, so nothing traced from there on
    // lands in gRecords.
    void TearDown() override {
        hlx::os::setTraceSink(previous_);
        TestRoot::TearDown();
    }
    // Drops the component and keeps the order, so a test can compare the whole sequence at once;
    // the component has to be checked on gRecords itself.
    std::vector<std::string> records() {
        std::vector<std::string> texts;
        for (const auto& record : gRecords) texts.push_back(record.second);
        return texts;
    }
    // A trace with neither prefix nor object, hence the prefix length 0. The last number is the
    // length of the name, 10 for "hlxCO_Call", and must change with it. The result is held by
    // address, so the caller's variable must outlive the trace.
    ScopeTrace record(uint32_t kind, const void* result) {
        return ScopeTrace{&stream_, kind, result, nullptr, nullptr, {}, 0, "hlxCO_Call", 10};
    }
    SwitchedStream stream_;
    hlx::os::TraceSink previous_ = nullptr;
};

TEST_F(ScopeTraceTest, ExitRecordsPrintEachKindOfResult) {
    // The largest value shows that the number is printed unsigned: a signed reading would give -1.
    const uint32_t rc0 = 0, rc4014 = 4014, rcMax = 4294967295u;
    // 7 is there to show that a byte other than 1 also prints as true.
    const uint8_t yes = 1, yes2 = 7, no = 0;
    // The case passes the address of this variable, so the result is present and its value is
    // null, which prints "ptr=NULL". A null result address, as in the last case, prints no value.
    const void* nullPointer = nullptr;
    const void* pointer = reinterpret_cast<const void*>(uintptr_t{0x7ffd12ab00c0});
    const int16_t minus1 = -1, zero16 = 0, min16 = -32768;
    // -9000000000 does not fit in 32 bits, so reading or printing only half of it would show.
    const int64_t big = -9000000000LL, zero64 = 0;
    const int32_t minus5 = -5, zero32 = 0;
    struct Case {
        uint32_t kind;
        const void* result;
        const char* expected;
    };
    // "true " ends in a blank and so is as wide as "false". The kinds 0 and 7 print a bare "Exit"
    // although a result is given.
    const Case cases[] = {
        {ScopeTrace::kUnsigned32, &rc0, "hlxCO_Call Exit rc=0"},
        {ScopeTrace::kUnsigned32, &rc4014, "hlxCO_Call Exit rc=4014"},
        {ScopeTrace::kUnsigned32, &rcMax, "hlxCO_Call Exit rc=4294967295"},
        {ScopeTrace::kBoolByte, &yes, "hlxCO_Call Exit rc=true "},
        {ScopeTrace::kBoolByte, &yes2, "hlxCO_Call Exit rc=true "},
        {ScopeTrace::kBoolByte, &no, "hlxCO_Call Exit rc=false"},
        {ScopeTrace::kPointer, &nullPointer, "hlxCO_Call Exit ptr=NULL"},
        {ScopeTrace::kPointer, &pointer, "hlxCO_Call Exit ptr=0x7FFD12AB00C0"},
        {ScopeTrace::kSigned16, &minus1, "hlxCO_Call Exit rc=-1"},
        {ScopeTrace::kSigned16, &zero16, "hlxCO_Call Exit rc=0"},
        {ScopeTrace::kSigned16, &min16, "hlxCO_Call Exit rc=-32768"},
        {ScopeTrace::kSigned64, &big, "hlxCO_Call Exit rc=-9000000000"},
        {ScopeTrace::kSigned64, &zero64, "hlxCO_Call Exit rc=0"},
        {0, &rc4014, "hlxCO_Call Exit"},
        {ScopeTrace::kSigned32, &minus5, "hlxCO_Call Exit rc=-5"},
        {ScopeTrace::kSigned32, &zero32, "hlxCO_Call Exit rc=0"},
        {7, &rc4014, "hlxCO_Call Exit"},
        {ScopeTrace::kUnsigned32, nullptr, "hlxCO_Call Exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        gRecords.clear();
        ScopeTrace trace = record(c.kind, c.result);
        trace.traceExit();
        // Asserted rather than expected, because the next lines index the first record.
        ASSERT_EQ(gRecords.size(), 1u);
        EXPECT_EQ(gRecords[0].first, "Comm-API");
        EXPECT_EQ(gRecords[0].second, c.expected);
    }
}

TEST_F(ScopeTraceTest, EntryRecordsCarryThePrefixOrTheObjectsAddress) {
    const uint32_t rc = 0;
    ScopeTrace plain = record(ScopeTrace::kUnsigned32, &rc);
    plain.traceEntry();

    // The length 7 cuts "SYSTEM1xx" down to "SYSTEM1". The kind reads a single byte of rc, which
    // is 0 and gives "rc=false".
    ScopeTrace prefixed{&stream_, ScopeTrace::kBoolByte, &rc, "SYSTEM1xx", nullptr, {},
                        7, "sysobj connect (by service)", 27};
    prefixed.traceEntry();
    prefixed.traceExit();

    // The full 64-bit address, 16 digits wide, also for a small one.
    int object = 0;
    char expected[40];
    std::snprintf(expected, sizeof expected, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&object)));
    ScopeTrace ofObject{&stream_, ScopeTrace::kUnsigned32, &rc, nullptr, &object, {}, 0, "XA:start", 8};
    ofObject.traceEntry();
    // The trace was built with prefix length 0; writing the entry turned the object's address into
    // a prefix of 16 digits.
    EXPECT_EQ(ofObject.prefixLength, 16u);
    // No object lives at 0xAB, so the address may be printed but not followed. Only the exit is
    // written here, which shows that the address prefix does not depend on an earlier entry
    // record.
    ScopeTrace ofSmallObject{&stream_, 0, nullptr, nullptr, reinterpret_cast<const void*>(uintptr_t{0xAB}),
                             {}, 0, "XA:end", 6};
    ofSmallObject.traceExit();

    EXPECT_EQ(records(), (std::vector<std::string>{
                             "hlxCO_Call Entry",
                             "SYSTEM1: sysobj connect (by service) Entry",
                             "SYSTEM1: sysobj connect (by service) Exit rc=false",
                             std::string(expected) + ": XA:start Entry",
                             "00000000000000AB: XA:end Exit",
                         }));
}

// The frame is given the address of rc, not its value, so its exit record shows what rc holds when
// the frame is destroyed. rc is declared first because locals are destroyed in reverse order and
// it must outlive the frame.
uint32_t tracedCall(SwitchedStream& stream, bool activeAtExit, uint32_t result) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceRc frame(stream, "hlxCO_Traced", &rc);
    // Switched after the entry record was decided and before the exit record is, so the two can
    // differ.
    stream.active = activeAtExit;
    rc = result;
    return rc;
}

TEST_F(ScopeTraceTest, TheFrameAsksForActivityAtEntryAndAtExitSeparately) {
    struct Case {
        bool entry, exit;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, {"hlxCO_Traced Entry", "hlxCO_Traced Exit rc=8"}},
        {true, false, {"hlxCO_Traced Entry"}},
        {false, true, {"hlxCO_Traced Exit rc=8"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        gRecords.clear();
        stream_.active = c.entry;
        // The result must be 8 in all four cases: tracing does not alter what the call returns.
        EXPECT_EQ(tracedCall(stream_, c.exit, 8), 8u);
        EXPECT_EQ(records(), c.expected);
    }
}

TEST_F(ScopeTraceTest, AnExportedCallTracesOnItsFamilysStream) {
    char buffer[261];
    uint32_t rc = hlxNL_LangPathGet(nullptr, buffer, sizeof buffer);
    std::vector<std::string> nls;
    // Other calls may trace while this one runs, so only NLS records that start with its name are
    // kept.
    for (const auto& record : gRecords) {
        if (record.first == "NLS" && record.second.rfind("hlxNL_LangPathGet", 0) == 0) nls.push_back(record.second);
    }
    // Built from the rc actually returned, so the test holds whether or not the call succeeds.
    const std::string exit = rc == 0 ? "hlxNL_LangPathGet Exit rc=0" : "hlxNL_LangPathGet Exit rc=" + std::to_string(rc);
    EXPECT_EQ(nls, (std::vector<std::string>{"hlxNL_LangPathGet Entry", exit}));

    // Without a sink nothing is written.
    hlx::os::setTraceSink(nullptr);
    gRecords.clear();
    hlxNL_LangPathGet(nullptr, buffer, sizeof buffer);
    EXPECT_TRUE(gRecords.empty());
}

// A call written with the call frame: each way out of the body is the result that the exit record shows.
uint32_t framedCall(TraceStream& stream, uint32_t way) {
    hlx::service::CallFrameRc frame(stream, "hlxCO_Framed");
    // The return type is spelled out because the body returns both int literals and a uint32_t,
    // from which it could not be deduced.
    return traced(frame, [&]() -> uint32_t {
        if (way == 0) return 4014;
        if (way == 1) return 0;
        // Way 5 gives 6005, a result returned from a local variable rather than a literal.
        const uint32_t rc = 6000 + way;
        return rc;
    });
}

TEST_F(ScopeTraceTest, TheCallFrameTracesWhatEveryWayOutReturns) {
    const struct {
        uint32_t way;
        uint32_t rc;
    } cases[] = {{0, 4014}, {1, 0}, {5, 6005}};
    for (const auto& c : cases) {
        gRecords.clear();
        EXPECT_EQ(framedCall(stream_, c.way), c.rc);
        EXPECT_EQ(records(), (std::vector<std::string>{"hlxCO_Framed Entry",
                                                       "hlxCO_Framed Exit rc=" + std::to_string(c.rc)}));
    }
}

TEST_F(ScopeTraceTest, ServiceTraceControlAndTextConversionCallsTraceTheirResult) {
    struct Case {
        const char* name;
        const char* component;
        std::function<uint32_t()> call;
    };
    uint32_t word = 0;
    // The calls get null pointers or made-up handles; the test needs no particular result, only
    // that the exit record shows the same one.
    const Case cases[] = {
        {"hlxSV_GetErrCount", "Comm-API", [&] { return hlxSV_GetErrCount(0x7FFF, &word); }},
        {"hlxSV_CreateErrHandle", "Comm-API", [] { return hlxSV_CreateErrHandle(nullptr); }},
        {"hlxSV_IsLogActive", "Comm-API", [] { return hlxSV_IsLogActive(0, nullptr); }},
        {"hlxSV_LogMessageText", "Comm-API", [] { return hlxSV_LogMessageText(0x7FFF, "x", 1); }},
        {"getCommTrace", "Communication", [] { return getCommTrace(nullptr); }},
        {"NlTrnCharToOem", "NLS", [] { return NlTrnCharToOem(nullptr, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gRecords.clear();
        const uint32_t rc = c.call();
        std::vector<std::string> own;
        for (const auto& [component, text] : gRecords) {
            // The blank after the name keeps out calls whose longer names merely begin with it.
            if (text.rfind(std::string(c.name) + " ", 0) != 0) continue;
            own.push_back(text);
            EXPECT_EQ(component, c.component);
        }
        // Exactly two records in this order, so a second frame under the same name would fail the
        // test too.
        EXPECT_EQ(own, (std::vector<std::string>{std::string(c.name) + " Entry",
                                                 std::string(c.name) + " Exit rc=" + std::to_string(rc)}));
    }
    // The service-file and record calls and the trace-data handle calls open none.
    gRecords.clear();
    hlxSV_GetRecordCount(0x7FFF, &word);
    hlxSV_DeleteServiceRecHandle(0x7FFF);
    hlxSV_DeleteTraceDataHandle(0x7FFF);
    // rfind with position 0 looks only at the start of the text and returns 0 on a match. Records
    // under other names are therefore allowed here.
    for (const auto& record : gRecords) EXPECT_NE(record.second.rfind("hlxSV_", 0), 0u) << record.second;
}

}  // namespace
