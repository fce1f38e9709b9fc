// The trace-data and entry/exit trace handles: records at the daemon's receiving side with their
// header bytes and type tags, the results of the handle calls, and the scope trace of sibling modules.
#include "service/settings/trace_handle_calls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/handle_tables.h"
#include "service/entry_exit_trace.h"
#include "service/scope_trace.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "support/daemon_receiver.h"
#include "support/test_root.h"

namespace {

using hlx::test::DaemonReceiver;

constexpr uint32_t kDetailTrace = 2;
constexpr uint32_t kEntryExitTrace = 3;

// Gives each test an attached runtime block, since the log calls learn from it whether a trace
// runs and which window receives its records.
class TraceHandlesTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        attachRuntimeCfg();
        ASSERT_NE(svRuntimeCfgPtr.load(), &svRuntimeCfgDefault);
    }
    // The receiver goes first, while the block and the environment are still there; they are taken
    // down after it in the reverse order of their setup.
    void TearDown() override {
        daemon_.reset();
        detachRuntimeCfg();
        closeSvOpeEnv();
        TestRoot::TearDown();
    }
    // The service type decides which log the receiver stands for, and the pool name has to be the
    // one that belongs to that log: "SvETracePool" for entry/exit, "SvDTracePool" for the detail
    // trace.
    void startDaemon(uint32_t serviceType, const char* pool) {
        daemon_ = std::make_unique<DaemonReceiver>(serviceType, pool, 65536);
        ASSERT_TRUE(daemon_->ready());
    }
    std::unique_ptr<DaemonReceiver> daemon_;
};

// One family of handle calls as function pointers, so that a test body runs unchanged for the API
// and the SPI calls. The rows are filled by position and several members share a signature, so the
// compiler would not notice two swapped entries.
struct Kind {
    const char* tag;
    uint32_t (*create)(const char*, const char*, uint32_t*);
    uint32_t (*createW)(const char16_t*, const char16_t*, uint32_t*);
    uint32_t (*remove)(uint32_t);
    uint32_t (*setProduct)(uint32_t, const char*);
    uint32_t (*setComponent)(uint32_t, const char*);
    uint32_t (*entry)(uint32_t, uint8_t, const void*, uint32_t);
    uint32_t (*entryW)(uint32_t, uint8_t, const void*, uint32_t);
    uint32_t (*exit)(uint32_t, uint8_t, const void*, uint32_t);
    uint32_t (*exitW)(uint32_t, uint8_t, const void*, uint32_t);
};

const Kind kKinds[] = {
    {"SVAPI", hlxSV_CreateTraceAPIHandle, hlxSV_CreateTraceAPIHandleW, hlxSV_DeleteTraceAPIHandle,
     hlxSV_SetAPIProduct, hlxSV_SetAPIComponent, hlxSV_LogAPIEntry, hlxSV_LogAPIEntryW, hlxSV_LogAPIExit,
     hlxSV_LogAPIExitW},
    {"SVSPI", hlxSV_CreateTraceSPIHandle, hlxSV_CreateTraceSPIHandleW, hlxSV_DeleteTraceSPIHandle,
     hlxSV_SetSPIProduct, hlxSV_SetSPIComponent, hlxSV_LogSPIEntry, hlxSV_LogSPIEntryW, hlxSV_LogSPIExit,
     hlxSV_LogSPIExitW},
};

// A record starts with two bytes, 0x00 for an entry or 0x80 for an exit and then the caller's
// function number, followed by the data as passed.
TEST_F(TraceHandlesTest, EntryAndExitRecordsReachTheDaemonWithTheirHeader) {
    startDaemon(kEntryExitTrace, "SvETracePool");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.tag);
        uint32_t handle = 0;
        ASSERT_EQ(kind.create("Prod", "Comm-API", &handle), 0u);
        // The receiver keeps the records of the earlier kind, so the second round starts at 4 and
        // waits for 8.
        size_t before = daemon_->records().size();
        EXPECT_EQ(kind.entry(handle, 0x21, "abc", 3), 0u);
        EXPECT_EQ(kind.exit(handle, 0x21, "abc", 3), 0u);
        // Null data with length 0 is allowed and gives a record of the two header bytes alone.
        EXPECT_EQ(kind.entryW(handle, 0x7F, nullptr, 0), 0u);
        // The data begins with a zero byte; the length of 2 decides what is sent, not a
        // terminator.
        EXPECT_EQ(kind.exitW(handle, 0xFF, "\x00z", 2), 0u);
        auto records = daemon_->waitFor(before + 4);
        ASSERT_EQ(records.size(), before + 4);
        // The literal is split because a hex escape takes in all hex digits that follow, and a, b
        // and c are such digits. The explicit length keeps the leading zero byte.
        EXPECT_EQ(records[before].bytes, std::string("\x00\x21" "abc", 5));
        EXPECT_EQ(records[before + 1].bytes, std::string("\x80\x21" "abc", 5));
        EXPECT_EQ(records[before + 2].bytes, std::string("\x00\x7F", 2));
        EXPECT_EQ(records[before + 3].bytes, std::string("\x80\xFF\x00z", 4));
        for (size_t i = before; i < records.size(); ++i) {
            EXPECT_EQ(records[i].element.serviceType(), kind.tag);
            EXPECT_EQ(records[i].element.productId(), "Prod");
            EXPECT_EQ(records[i].element.componentId(), "Comm-API");
        }
        EXPECT_EQ(kind.remove(handle), 0u);
    }
    EXPECT_EQ(daemon_->refused(), 0u);
}

TEST_F(TraceHandlesTest, NothingIsPostedWhileTheEntryExitTraceDoesNotRun) {
    startDaemon(kEntryExitTrace, "SvETracePool");
    // Saved before the trace is switched off, because deactivating drops the window and the same
    // one is needed to switch it on again.
    uint32_t window = daemon_->window();
    uint32_t handle = 0;
    ASSERT_EQ(hlxSV_CreateTraceAPIHandle(nullptr, nullptr, &handle), 0u);
    SvRuntimeCfg::deactivate(kEntryExitTrace);
    // A dropped record is no error for the caller: the result is 0 just as for a posted one.
    EXPECT_EQ(hlxSV_LogAPIEntry(handle, 1, "lost", 4), 0u);
    EXPECT_EQ(hlxSV_LogAPIExit(handle, 1, "lost", 4), 0u);
    SvRuntimeCfg::activate(kEntryExitTrace, window);
    EXPECT_EQ(hlxSV_LogAPIExit(handle, 2, "kept", 4), 0u);
    auto records = daemon_->waitFor(1);
    ASSERT_EQ(records.size(), 1u);
    // The one record that arrives is the one logged after the trace was switched on again, so the
    // two earlier ones were dropped and not held back for later.
    EXPECT_EQ(records[0].bytes, std::string("\x80\x02kept", 6));
    EXPECT_EQ(hlxSV_DeleteTraceAPIHandle(handle), 0u);
}

TEST_F(TraceHandlesTest, TraceDataReachesTheDetailTrace) {
    startDaemon(kDetailTrace, "SvDTracePool");
    uint32_t handle = 0;
    ASSERT_EQ(hlxSV_CreateTraceDataHandleW(u"Prod", u"Remote Command", &handle), 0u);
    EXPECT_EQ(hlxSV_LogTraceData(handle, "\x01\x02\x03", 3), 0u);
    EXPECT_EQ(hlxSV_SetTraceProduct(handle, "Other"), 0u);
    // Null leaves the component as it was, which is why the second record still carries "Remote
    // Command" while its product has changed.
    EXPECT_EQ(hlxSV_SetTraceComponent(handle, nullptr), 0u);
    EXPECT_EQ(hlxSV_LogTraceDataW(handle, "w", 1), 0u);
    auto records = daemon_->waitFor(2);
    ASSERT_EQ(records.size(), 2u);
    // Trace data carries no header: the three bytes arrive exactly as passed, unlike the entry and
    // exit records.
    EXPECT_EQ(records[0].bytes, "\x01\x02\x03");
    EXPECT_EQ(records[0].element.serviceType(), "SVTRCD");
    EXPECT_EQ(records[0].element.productId(), "Prod");
    EXPECT_EQ(records[1].element.productId(), "Other");
    EXPECT_EQ(records[1].element.componentId(), "Remote Command");
    EXPECT_EQ(hlxSV_DeleteTraceDataHandle(handle), 0u);
}

TEST_F(TraceHandlesTest, HandlesThatAreNotRegisteredGiveInvalidHandle) {
    uint32_t data = 0, api = 0, spi = 0;
    ASSERT_EQ(hlxSV_CreateTraceDataHandle("P", "C", &data), 0u);
    ASSERT_EQ(hlxSV_CreateTraceAPIHandle("P", "C", &api), 0u);
    ASSERT_EQ(hlxSV_CreateTraceSPIHandle("P", "C", &spi), 0u);
    ASSERT_EQ(hlxSV_DeleteTraceDataHandle(data), 0u);
    // Covers a handle that was valid until its deletion, zero, and the largest value. Each call
    // has to answer 6 for all three.
    for (uint32_t handle : {data, 0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(hlxSV_LogTraceData(handle, "x", 1), 6u);
        EXPECT_EQ(hlxSV_SetTraceProduct(handle, "x"), 6u);
        EXPECT_EQ(hlxSV_SetTraceComponent(handle, "x"), 6u);
        EXPECT_EQ(hlxSV_DeleteTraceDataHandle(handle), 6u);
    }
    for (const Kind& kind : kKinds) {
        EXPECT_EQ(kind.entry(0, 1, "x", 1), 6u);
        EXPECT_EQ(kind.exit(0xFFFFFFFF, 1, "x", 1), 6u);
        EXPECT_EQ(kind.setProduct(0, "x"), 6u);
        EXPECT_EQ(kind.setComponent(0, "x"), 6u);
        EXPECT_EQ(kind.remove(0), 6u);
    }
    EXPECT_EQ(hlxSV_DeleteTraceAPIHandle(api), 0u);
    // The first delete unregisters the handle, so deleting it again counts as an unknown handle.
    EXPECT_EQ(hlxSV_DeleteTraceAPIHandle(api), 6u);
    EXPECT_EQ(hlxSV_DeleteTraceSPIHandle(spi), 0u);
}

TEST_F(TraceHandlesTest, CreateWithoutAnOutPointerMakesNothing) {
    for (const Kind& kind : kKinds) {
        // A missing out pointer has its own result, 4014, distinct from the 6 for an unknown
        // handle.
        EXPECT_EQ(kind.create("P", "C", nullptr), 4014u);
        EXPECT_EQ(kind.createW(u"P", u"C", nullptr), 4014u);
    }
    EXPECT_EQ(hlxSV_CreateTraceDataHandle("P", "C", nullptr), 4014u);
    EXPECT_EQ(hlxSV_CreateTraceDataHandleW(u"P", u"C", nullptr), 4014u);
    // The next handle is the first one handed out: nothing was registered before it.
    uint32_t first = 0;
    ASSERT_EQ(hlxSV_CreateTraceAPIHandle("P", "C", &first), 0u);
    // Handle numbers start at 1; a handle registered by one of the failed API creates would
    // already have taken it.
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(hlxSV_DeleteTraceAPIHandle(first), 0u);
}

TEST_F(TraceHandlesTest, HandlesKeepTheirNamesButTheDefaultComponentRow) {
    uint32_t handle = 0;
    ASSERT_EQ(hlxSV_CreateTraceAPIHandle("Velmora", "Comm-API", &handle), 0u);
    // Looks behind the handle number at the registered object, which stays the same object when a
    // set call changes its names.
    TraceAPIHandle* object = traceAPIHandles.get(handle);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->getProduct(), "Velmora");
    EXPECT_STREQ(object->getComponent(), "Comm-API");
    EXPECT_EQ(object->getComponentIndex(), 1u);
    EXPECT_STREQ(object->typeName(), "SVAPI");
    EXPECT_EQ(hlxSV_SetAPIComponent(handle, "A component name longer than thirty-two"), 0u);
    // 32 characters are kept of the 39 passed, which cuts "thirty-two" down to "thi".
    EXPECT_STREQ(object->getComponent(), "A component name longer than thi");
    EXPECT_EQ(hlxSV_DeleteTraceAPIHandle(handle), 0u);
    // A wide text that has no ANSI form counts as null.
    ASSERT_EQ(hlxSV_CreateTraceSPIHandleW(u"\xD800", u"NLS", &handle), 0u);
    // A lone surrogate cannot be converted, so the product is empty; the component is converted on
    // its own and is not affected.
    EXPECT_STREQ(traceSPIHandles.get(handle)->getProduct(), "");
    EXPECT_STREQ(traceSPIHandles.get(handle)->getComponent(), "NLS");
    EXPECT_EQ(hlxSV_DeleteTraceSPIHandle(handle), 0u);
}

TEST_F(TraceHandlesTest, SiblingScopeTraceWritesNamedRecordsThroughTheHandle) {
    startDaemon(kEntryExitTrace, "SvETracePool");
    int32_t rc = -5;
    int32_t flag = 2;
    // The name length starts at 0 and is filled in by traceEntry; 0x07 is the function number that
    // appears as the second byte of each record.
    ScopeTraceAPI trace{1, 2, TraceAPIHandle(), &rc, nullptr, "sib_Call", 0, 0x07};
    trace.traceEntry("Comm-SPI");
    EXPECT_EQ(trace.nameLength, 8u);
    trace.traceExit();
    // The result is read through the pointer at the moment of the exit, so changing the variable
    // between two calls changes the text from rc=-5 to rc=0.
    rc = 0;
    trace.traceExit();
    // With no rc pointer the exit falls back to the flag. It holds 2 here and is reported as
    // HLX_FALSE, so being nonzero is not enough; the value 1 gives HLX_TRUE.
    trace.rcPtr = nullptr;
    trace.boolPtr = &flag;
    trace.traceExit();
    flag = 1;
    trace.traceExit();
    // With both pointers null the exit record ends after the word Exit, without an rc part.
    trace.boolPtr = nullptr;
    trace.traceExit();
    auto records = daemon_->waitFor(6);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].bytes, std::string("\x00\x07", 2) + "sib_Call Entry");
    EXPECT_EQ(records[1].bytes, std::string("\x80\x07", 2) + "sib_Call Exit rc=-5");
    EXPECT_EQ(records[2].bytes, std::string("\x80\x07", 2) + "sib_Call Exit rc=0");
    EXPECT_EQ(records[3].bytes, std::string("\x80\x07", 2) + "sib_Call Exit rc=HLX_FALSE");
    EXPECT_EQ(records[4].bytes, std::string("\x80\x07", 2) + "sib_Call Exit rc=HLX_TRUE");
    EXPECT_EQ(records[5].bytes, std::string("\x80\x07", 2) + "sib_Call Exit");
    EXPECT_EQ(records[0].element.productId(), "Velmora");
    EXPECT_EQ(records[0].element.componentId(), "Comm-SPI");
    EXPECT_EQ(records[0].element.serviceType(), "SVAPI");
    // The trace calls leave the two leading fields as the caller set them.
    EXPECT_EQ(trace.reserved1, 1u);
    EXPECT_EQ(trace.reserved2, 2u);
}

}  // namespace
