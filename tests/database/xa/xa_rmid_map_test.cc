// The switch record and the resource-manager table without a host: registration, a second
// registration of an RMID, options-only updates, unknown RMIDs and handles, and the answers of the
// entry points that never reach the host.
#include <gtest/gtest.h>

#include <cstring>

#include "database/xa/xa_rmid_map.h"
#include "hlx/hlx_xa.h"
#include "hlx/hlxco.h"
#include "support/test_root.h"

namespace {

// The service each registration asks for; findRmid must give it back in ref.service.
constexpr uint32_t kDatabase = 5;

// Leaves the table empty after each test. Registrations are not tied to the fixture object, and
// the tests compare rmidCount with exact values, so a test that uses an RMID other than 1, 2 or 3
// must add it to TearDown.
class XaRmidTable : public hlx::test::TestRoot {
  protected:
    void TearDown() override {
        // The results are ignored because most tests register only some of these RMIDs, and
        // deleting an unknown one just answers HLXXA_INVAL.
        for (int32_t rmid : {1, 2, 3}) hlxXA_deleteRMID(rmid);
        if (system_ != 0) hlxCO_DeleteSystem(system_);
        hlx::test::TestRoot::TearDown();
    }
    // Creates the system at the first call and returns the same handle afterwards, so tests that
    // need none never make one.
    uint32_t system() {
        if (system_ == 0) {
            EXPECT_EQ(hlxCO_CreateSystem("XAHOST", &system_), 0u);
        }
        return system_;
    }
    // 0 means that there is no handle to delete.
    uint32_t system_ = 0;
};

TEST_F(XaRmidTable, TheSwitchNamesTheEntryPoints) {
    EXPECT_EQ(GetXaSwitch(0, nullptr), HLXXA_INVAL);
    hlx_xa_switch* sw = nullptr;
    ASSERT_EQ(GetXaSwitch(0, &sw), HLXXA_OK);
    ASSERT_NE(sw, nullptr);
    EXPECT_STREQ(sw->name, "Orvalis");
    EXPECT_EQ(sw->flags, 0);
    EXPECT_EQ(sw->version, 0);
    EXPECT_EQ(sw->xa_open_entry, &hlxXA_open);
    EXPECT_EQ(sw->xa_close_entry, &hlxXA_close);
    EXPECT_EQ(sw->xa_start_entry, &hlxXA_start);
    EXPECT_EQ(sw->xa_end_entry, &hlxXA_end);
    EXPECT_EQ(sw->xa_rollback_entry, &hlxXA_rollback);
    EXPECT_EQ(sw->xa_prepare_entry, &hlxXA_prepare);
    EXPECT_EQ(sw->xa_commit_entry, &hlxXA_commit);
    EXPECT_EQ(sw->xa_recover_entry, &hlxXA_recover);
    EXPECT_EQ(sw->xa_forget_entry, &hlxXA_forget);
    EXPECT_EQ(sw->xa_complete_entry, &hlxXA_complete);
}

TEST_F(XaRmidTable, ARegisteredRmidStaysAsItWasWhenAddedAgain) {
    hlx_xa_open_options first{};
    first.mask = HLXXA_OPT_RMTO;
    first.rmto = 11;
    ASSERT_EQ(hlxXA_addRMID(1, system(), kDatabase, &first, nullptr), HLXXA_OK);
    hlx_xa_open_options second{};
    second.mask = HLXXA_OPT_RMTO;
    second.rmto = 22;
    // The refusal must also leave the first options in force: rmto is still 11 below, not 22.
    EXPECT_EQ(hlxXA_addRMID(1, system(), kDatabase, &second, nullptr), HLXXA_RMFAIL);
    hlx::xa::XaServerRef ref;
    hlx::xa::XaOpenOptions kept;
    ASSERT_EQ(hlx::xa::findRmid(1, &ref, &kept), HLXXA_OK);
    EXPECT_EQ(kept.rmto(), 11u);
    EXPECT_EQ(ref.system, system());
    EXPECT_EQ(ref.service, kDatabase);
    EXPECT_NE(ref.server, 0u);
    // A successful findRmid hands out a use of the server object, which the caller has to give
    // back.
    hlx::xa::releaseServerRef(ref);
    EXPECT_EQ(hlx::xa::rmidCount(), 1u);
    // The table keeps its own use of the object: the object outlives the caller's handle, and the
    // second registration gave its use back (a release too many would end the object here).
    EXPECT_EQ(hlxCO_DeleteSystem(system_), 0u);
    // The handle is already deleted; zero keeps TearDown from deleting it again.
    system_ = 0;
    EXPECT_EQ(hlxXA_deleteRMID(1), HLXXA_OK);
    EXPECT_EQ(hlxXA_deleteRMID(1), HLXXA_INVAL);
}

// With system handle 0 the call can only update: it is refused while RMID 2 is unknown and
// accepted once the RMID is registered. The count stays 1 because the entry is changed, not added.
TEST_F(XaRmidTable, SystemHandleZeroOnlyReplacesTheOptions) {
    hlx_xa_open_options options{};
    options.mask = HLXXA_OPT_RMLK;
    options.rmlk = 5;
    char out[HLXXA_OPEN_STRING_SIZE];
    // A known fill, so that a single byte written to the buffer's start would show.
    std::memset(out, 0x7F, sizeof out);
    EXPECT_EQ(hlxXA_addRMID(2, 0, kDatabase, &options, out), HLXXA_INVAL);
    ASSERT_EQ(hlxXA_addRMID(2, system(), kDatabase, nullptr, nullptr), HLXXA_OK);
    EXPECT_EQ(hlxXA_addRMID(2, 0, kDatabase, &options, out), HLXXA_OK);
    EXPECT_EQ(out[0], 0x7F) << "no open string";
    EXPECT_EQ(hlx::xa::rmidCount(), 1u);
    hlx::xa::XaServerRef ref;
    hlx::xa::XaOpenOptions kept;
    ASSERT_EQ(hlx::xa::findRmid(2, &ref, &kept), HLXXA_OK);
    // The RMID was registered without options, so this mask can only come from the update.
    EXPECT_EQ(kept.mask(), HLXXA_OPT_RMLK);
    EXPECT_EQ(kept.rmlk(), 5u);
    hlx::xa::releaseServerRef(ref);
}

TEST_F(XaRmidTable, RefusedRegistrations) {
    char out[HLXXA_OPEN_STRING_SIZE];
    std::memset(out, 0x7F, sizeof out);
    // Not signed on: no user ID and password to put in an open string.
    EXPECT_EQ(hlxXA_addRMID(3, system(), kDatabase, nullptr, out), HLXXA_INVAL);
    EXPECT_EQ(out[0], 0x7F);
    // A handle that was not obtained from hlxCO_CreateSystem.
    EXPECT_EQ(hlxXA_addRMID(3, 0x7FFFFFF0u, kDatabase, nullptr, nullptr), HLXXA_INVAL);
    hlx_xa_open_options unterminated{};
    unterminated.mask = HLXXA_OPT_DBN;
    // Fills the whole array and leaves no room for a terminating zero; the name must be refused,
    // not read on into the next field. The tmn case below does the same.
    std::memset(unterminated.dbn, 'D', sizeof unterminated.dbn);
    EXPECT_EQ(hlxXA_addRMID(3, system(), kDatabase, &unterminated, nullptr), HLXXA_INVAL);
    hlx_xa_open_options tmn{};
    tmn.mask = HLXXA_OPT_TMN;
    std::memset(tmn.tmn, 'T', sizeof tmn.tmn);
    EXPECT_EQ(hlxXA_addRMID(3, system(), kDatabase, &tmn, nullptr), HLXXA_INVAL);
    // No refused call may leave an entry behind, not even one that failed after its system handle
    // was accepted.
    EXPECT_EQ(hlx::xa::rmidCount(), 0u);
}

// RMID 9 is never registered, so these calls end at the argument checks or at the table lookup.
TEST_F(XaRmidTable, EntryPointsThatNeverReachTheHost) {
    hlx_xa_xid xid{};
    hlx_xa_xid xids[2];
    char info[] = "";
    EXPECT_EQ(hlxXA_commit(&xid, 9, 0), HLXXA_INVAL);
    EXPECT_EQ(hlxXA_commit(nullptr, 9, 0), HLXXA_INVAL);
    EXPECT_EQ(hlxXA_start(&xid, 9, 0), HLXXA_INVAL);
    EXPECT_EQ(hlxXA_recover(xids, 0, 9, 0), HLXXA_INVAL);
    EXPECT_EQ(hlxXA_recover(nullptr, 2, 9, 0), HLXXA_INVAL);
    // The array and count are valid here, which leaves the unknown RMID as the reason for the
    // refusal.
    EXPECT_EQ(hlxXA_recover(xids, 2, 9, 0), HLXXA_INVAL);
    EXPECT_EQ(hlxXA_open(nullptr, 9, 0), HLXXA_INVAL);
    EXPECT_EQ(hlxXA_open(info, 0, 0), HLXXA_INVAL);
    EXPECT_EQ(hlxXA_close(nullptr, 9, 0), HLXXA_INVAL);
    EXPECT_EQ(hlxXA_close(info, 9, 0), HLXXA_INVAL);
    int32_t handle = 0, result = 0;
    // The answer is the same with usable pointers and with null ones, so it does not depend on the
    // arguments.
    EXPECT_EQ(hlxXA_complete(&handle, &result, 9, 0), HLXXA_PROTO);
    EXPECT_EQ(hlxXA_complete(nullptr, nullptr, 0, 0), HLXXA_PROTO);
    // Registered but not connected: the exchange fails.
    ASSERT_EQ(hlxXA_addRMID(1, system(), kDatabase, nullptr, nullptr), HLXXA_OK);
    EXPECT_EQ(hlxXA_commit(&xid, 1, 0), HLXXA_RMERR);
    // The same lack of a connection is reported differently by the two calls: HLXXA_RMERR from
    // commit, HLXXA_RMFAIL from recover.
    EXPECT_EQ(hlxXA_recover(xids, 2, 1, 0), HLXXA_RMFAIL);
}

}  // namespace
