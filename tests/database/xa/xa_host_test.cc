// The XA entry points against the host simulator's database server: open in both forms of the open
// string, the transaction verbs and recover over the simulator's per-xid state, its scripted codes,
// every fault mode of its replies, whole transactions from a transaction manager written in C, and
// that no trace or file of these runs holds a password or an open string.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/xa/xa_rmid_map.h"
#include "hlx/hlx_xa.h"
#include "hlx/hlxco.h"
#include "service/comm_trace_on.h"
#include "support/simulated_host_test.h"

// Drives the XA entry points against a simulated host and checks the return codes, the requests
// that the simulator recorded and the files that a run leaves. SetUp turns a communication trace
// on, host() starts the simulator with a script and faults, and open() notes each RMID that it
// opened. TearDown closes the RMIDs still noted, expects the RMID map to be empty and searches
// every file under the test root for secrets. The C function declared here runs whole transactions
// and explains a non-zero result in `report`.
extern "C" int xa_tm_run(const char* open1, int32_t rmid1, const char* open2, int32_t rmid2, int32_t rounds,
                         char* report, uint32_t reportSize);

namespace {

constexpr const char* kPassword = "Demo2024";
constexpr const char* kPlain = "SYSTEM=127.0.0.1;UID=DEMO;PWD=\"Demo2024\";";

// The two parts lie back to back in data without a terminator: "tx-a" and "b1" give "tx-ab1" with
// lengths 4 and 2. Together they must fit into data.
hlx_xa_xid xidOf(const char* gtrid, const char* bqual = "b1") {
    hlx_xa_xid xid{};
    xid.formatID = 0x4711;
    xid.gtrid_length = static_cast<int32_t>(std::strlen(gtrid));
    xid.bqual_length = static_cast<int32_t>(std::strlen(bqual));
    std::memcpy(xid.data, gtrid, std::strlen(gtrid));
    std::memcpy(xid.data + std::strlen(gtrid), bqual, std::strlen(bqual));
    return xid;
}

// Every file below a directory, its contents.
void readTree(const std::string& directory, std::vector<std::pair<std::string, std::string>>* files) {
    DIR* d = opendir(directory.c_str());
    // A directory that cannot be opened adds nothing; TearDown's check for an empty list notices
    // when that was the root.
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = directory + "/" + name;
        struct stat st {};
        // lstat does not follow symbolic links, so links are neither read nor entered, and a link
        // back to a parent cannot make the recursion endless.
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            readTree(path, files);
        } else if (S_ISREG(st.st_mode)) {
            files->emplace_back(path, hlx::test::readWholeFile(path));
        }
    }
    closedir(d);
}

class XaOnHost : public hlx::test::SimulatedHostTest {
  protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the trace is set up.
        if (IsSkipped()) return;
        trace_ = std::make_unique<hlx::test::CommTraceOn>(path("xa-trace.txt"));
    }
    void TearDown() override {
        // Closing comes first, so that the count below shows only entries that the test itself
        // failed to remove, such as an RMID added without an open.
        for (int32_t rmid : opened_) hlxXA_close(const_cast<char*>(""), rmid, 0);
        if (!IsSkipped()) {
            EXPECT_EQ(hlx::xa::rmidCount(), 0u);
            // No artefact of the run holds the password or an open string.
            std::vector<std::pair<std::string, std::string>> files;
            readTree(root(), &files);
            // An empty list, or a trace without any "XA:" text, would let the searches for secrets
            // succeed without having looked at anything.
            EXPECT_FALSE(files.empty());
            bool sawTrace = false;
            for (const auto& [file, text] : files) {
                EXPECT_EQ(text.find(kPassword), std::string::npos) << file;
                EXPECT_EQ(text.find("PWD="), std::string::npos) << file;
                for (const std::string& s : openStrings_) EXPECT_EQ(text.find(s), std::string::npos) << file;
                sawTrace = sawTrace || text.find("XA:") != std::string::npos;
            }
            EXPECT_TRUE(sawTrace) << "the trace was on";
        }
        trace_.reset();
        SimulatedHostTest::TearDown();
    }
    // The simulator with DEMO and the database server (its script and faults as JSON members).
    void host(const std::string& database = "") {
        // `database` is pasted into the JSON object of service 5, so it must be bare members
        // without outer braces, such as "script": {...}. The comma before it is added only when
        // there is something to paste.
        startHost(std::string(R"({"users": [{"user": "DEMO", "password": "Demo2024"}], "services": [)") +
                  R"({"service": 8}, {"service": 5, "mode": "strict")" + (database.empty() ? "" : ", " + database) +
                  "}]}");
    }
    // Only a successful open is noted, because a failed one must leave nothing that would need
    // closing.
    int32_t open(const char* text, int32_t rmid) {
        const int32_t rc = hlxXA_open(const_cast<char*>(text), rmid, 0);
        if (rc == HLXXA_OK) opened_.push_back(rmid);
        return rc;
    }
    // Tests that close an RMID themselves use this, so that TearDown does not close it a second
    // time.
    void closed(int32_t rmid) {
        EXPECT_EQ(hlxXA_close(const_cast<char*>(kPlain), rmid, 0), HLXXA_OK);
        std::erase(opened_, rmid);
    }
    std::vector<hlx::test::JsonValue> xaRequests() const { return simulator_.events("xa-request"); }

    std::unique_ptr<hlx::test::CommTraceOn> trace_;
    std::vector<int32_t> opened_;
    // Scrambled open strings that a test obtained. They carry the sign-on data in a reversible
    // form, so TearDown searches the files for them as well.
    std::vector<std::string> openStrings_;
};

TEST_F(XaOnHost, PlainAndScrambledOpenStringsOpenTheSameSystemAsTheSameUser) {
    host();
    ASSERT_EQ(open(kPlain, 1), HLXXA_OK);
    // A database client's system object, signed on, hands out the scrambled form.
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystem("127.0.0.1", &h), 0u);
    ASSERT_EQ(hlxCO_SetUserIDEx(h, "DEMO"), 0u);
    ASSERT_EQ(hlxCO_SetPassword(h, kPassword), 0u);
    ASSERT_EQ(hlxCO_Signon(h, 0), 0u);
    hlx_xa_open_options options{};
    options.mask = HLXXA_OPT_DBN;
    std::strcpy(options.dbn, "sample");
    char openString[HLXXA_OPEN_STRING_SIZE];
    // RMID 50 serves only to obtain the string, which is then opened as RMID 2: the text is not
    // tied to the RMID it was made for. Entry 50 has to be deleted below, or the map would not be
    // empty at the end.
    ASSERT_EQ(hlxXA_addRMID(50, h, 5, &options, openString), HLXXA_OK);
    openStrings_.emplace_back(openString);
    // Without a readable "SYSTEM=" the string cannot be the plain form, so the next open really
    // takes the other path.
    EXPECT_EQ(std::string(openString).find("SYSTEM="), std::string::npos);
    ASSERT_EQ(open(openString, 2), HLXXA_OK);
    EXPECT_EQ(hlxXA_deleteRMID(50), HLXXA_OK);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);

    const auto opens = xaRequests();
    ASSERT_EQ(opens.size(), 2u);
    // The plain string names no database, so its open request has none. The option "sample"
    // reaches the host as "SAMPLE".
    EXPECT_FALSE(opens[0].has("database"));
    EXPECT_EQ(opens[1]["database"].text(), "SAMPLE");
    // Both signed on as DEMO (the strict simulator checked each substitute against DEMO's password).
    EXPECT_EQ(simulator_.events("fault").size(), 0u);
    closed(1);
    closed(2);
}

TEST_F(XaOnHost, ASecondOpenOfAnRmidKeepsTheFirstAndEndsItsOwnConnection) {
    host();
    ASSERT_EQ(open(kPlain, 7), HLXXA_OK);
    // Called directly, because open() would note RMID 7 twice.
    EXPECT_EQ(hlxXA_open(const_cast<char*>(kPlain), 7, 0), HLXXA_OK);
    EXPECT_EQ(hlx::xa::rmidCount(), 1u);
    // The second connection is closed; the first still answers.
    EXPECT_FALSE(simulator_.waitForEvent("end", "service-5").isNull());
    hlx_xa_xid x = xidOf("second");
    // HLXXA_NOTA is the host's answer for an xid it does not know, whereas an RMID that is not
    // open gives HLXXA_INVAL. So this code proves that the first connection is still in use.
    EXPECT_EQ(hlxXA_commit(&x, 7, 0), HLXXA_NOTA);
    closed(7);
}

TEST_F(XaOnHost, OpenStringsThatCannotSignOnFailAndLeaveNothingBehind) {
    host();
    const char* cases[] = {
        "SYSTEM=127.0.0.1;",                                               // the object's own settings: none
        "SYSTEM=127.0.0.1;UID=DEMO;PWD=\"\";DATABASE=SAMPLE;",             // the scan stops at the empty password
        "SYSTEM=127.0.0.1;UID=DEMO;PWD=\"wrong\";",
    };
    for (const char* text : cases) EXPECT_EQ(open(text, 3), HLXXA_RMFAIL) << text;
    // The sign-on fails before an open request is sent, so the database server has recorded none.
    EXPECT_EQ(xaRequests().size(), 0u);
    EXPECT_EQ(hlx::xa::rmidCount(), 0u);
}

TEST_F(XaOnHost, AVerbForAnRmidNeverOpenedNeverReachesTheHost) {
    host();
    hlx_xa_xid xid = xidOf("never");
    EXPECT_EQ(hlxXA_commit(&xid, 77, 0), HLXXA_INVAL);
    EXPECT_EQ(simulator_.events("open").size(), 0u);
}

TEST_F(XaOnHost, TransactionsFollowTheHostsStateAndItsScript) {
    // The single scripted code is used up by the first commit, request 18A1. Later commits follow
    // the simulator's state for their xid, so the scripted step has to stay first in the table.
    host(R"("script": {"18A1": {"codes": [100]}})");
    ASSERT_EQ(open(kPlain, 4), HLXXA_OK);
    hlx_xa_xid a = xidOf("tx-a"), b = xidOf("tx-b"), c = xidOf("tx-c");
    // The order matters, as each step depends on the state left by those before it: a second start
    // of a is a duplicate, and a prepare is refused until a has ended. At the end a and b are
    // prepared, which is what recover lists.
    struct Step {
        const char* what;
        int32_t (*verb)(hlx_xa_xid*, int32_t, int32_t);
        hlx_xa_xid* xid;
        int32_t flags;
        int32_t expected;
    } steps[] = {
        {"commit answered 100 by the script", hlxXA_commit, &c, 0, 100},
        {"start a", hlxXA_start, &a, 0, HLXXA_OK},
        {"start a again", hlxXA_start, &a, 0, -8},
        {"prepare a while active", hlxXA_prepare, &a, 0, HLXXA_PROTO},
        {"end a", hlxXA_end, &a, 0, HLXXA_OK},
        {"prepare a", hlxXA_prepare, &a, 0, HLXXA_OK},
        {"start b", hlxXA_start, &b, 0, HLXXA_OK},
        {"end b", hlxXA_end, &b, 0, HLXXA_OK},
        {"prepare b", hlxXA_prepare, &b, 0, HLXXA_OK},
        {"forget an unknown xid", hlxXA_forget, &c, 0, HLXXA_NOTA},
    };
    for (const Step& s : steps) EXPECT_EQ(s.verb(s.xid, 4, s.flags), s.expected) << s.what;

    hlx_xa_xid found[4];
    std::memset(found, 0, sizeof found);
    EXPECT_EQ(hlxXA_recover(found, 0, 4, 0), HLXXA_INVAL);
    ASSERT_EQ(hlxXA_recover(found, 4, 4, 0x01000000), 2);
    EXPECT_EQ(found[0].formatID, 0x4711);
    EXPECT_EQ(found[0].gtrid_length, 4);
    // The six bytes are 4 of the global part and 2 of the branch; the explicit length is needed
    // because data has no terminator.
    EXPECT_EQ(std::string(found[0].data, 6), "tx-ab1");
    EXPECT_EQ(std::string(found[1].data, 6), "tx-bb1");
    // Two xids were found for four places, and the entries after them keep the zeros from the
    // memset.
    EXPECT_EQ(found[2].formatID, 0);

    EXPECT_EQ(hlxXA_commit(&a, 4, 0), HLXXA_OK);
    EXPECT_EQ(hlxXA_rollback(&b, 4, 0), HLXXA_OK);
    EXPECT_EQ(hlxXA_commit(&a, 4, 0), HLXXA_NOTA);
    EXPECT_EQ(hlxXA_recover(found, 4, 4, 0), 0);
    // The request bytes as recorded: every verb after the open went to server 0xE00A with its id.
    const auto requests = xaRequests();
    // One open, ten steps and five later calls make 16. Six calls follow the steps, but the
    // recover with a count of 0 is refused without sending a request. Entry 0 is the open, so
    // entries 1 and 2 are the first two steps, commit and start.
    ASSERT_EQ(requests.size(), 1u + std::size(steps) + 5u);
    EXPECT_EQ(requests[1]["requestId"].text(), "18A1");
    EXPECT_EQ(requests[2]["requestId"].text(), "18A9");
    closed(4);
}

TEST_F(XaOnHost, TheStartRequestCarriesTheRmidsOptions) {
    host();
    ASSERT_EQ(open(kPlain, 5), HLXXA_OK);
    hlx_xa_open_options options{};
    options.mask = HLXXA_OPT_RMTO | HLXXA_OPT_RMLK | HLXXA_OPT_START_BYTE;
    options.rmto = 30;
    options.rmlk = 60;
    // RMID 5 is already open, so this call adds the options to it; no system object is given and
    // no open string is asked for.
    ASSERT_EQ(hlxXA_addRMID(5, 0, 5, &options, nullptr), HLXXA_OK);
    hlx_xa_xid x = xidOf("opt");
    EXPECT_EQ(hlxXA_start(&x, 5, 0), HLXXA_OK);
    EXPECT_EQ(hlxXA_end(&x, 5, 0), HLXXA_OK);
    EXPECT_EQ(hlxXA_rollback(&x, 5, 0), HLXXA_OK);
    const auto requests = xaRequests();
    ASSERT_EQ(requests.size(), 4u);
    // Values are recorded as big-endian hex: 30 is 0000001e and 60 is 0000003c. Entry 1 is the
    // start and entry 2 the end, which must not carry them.
    EXPECT_EQ(requests[1]["38A7"].text(), "0000001e");
    EXPECT_EQ(requests[1]["38A9"].text(), "0000003c");
    EXPECT_EQ(requests[1]["38AA"].text(), "e2");
    EXPECT_FALSE(requests[2].has("38A7"));
    closed(5);
}

TEST_F(XaOnHost, EveryFaultOfTheHostGivesItsCodeAndTheConnectionStaysUsableWhereItCan) {
    // The script answers every commit -99, and recover with two xids (of the caller's count).
    struct Case {
        const char* name;
        const char* request;  // "18A1" commit or "18A7" recover
        const char* knobs;
        int32_t count;        // of the recover call
        // The codes depend on the verb: a reply that cannot be received whole is HLXXA_RMERR for
        // commit but HLXXA_RMFAIL for recover. Recover data that arrives whole but does not add up
        // is HLXXA_RMERR.
        int32_t expected;
        // True where the head and its total were good: the whole reply is then off the connection,
        // even if its data was too long or malformed. After a bad total or a broken head nobody
        // knows where the next reply starts.
        bool usableAfter;     // a commit after it still gets the host's answer
    } cases[] = {
        {"a head shorter than 40 bytes", "18A1", R"({"shortHead": 20})", 0, HLXXA_RMERR, false},
        {"a total below 40", "18A1", R"({"total": 30})", 0, HLXXA_RMERR, false},
        {"a huge total", "18A1", R"({"total": 4294967280})", 0, HLXXA_RMERR, false},
        {"data nobody wants", "18A1", R"({"extraData": 5000})", 0, -99, true},
        {"a drop after the head", "18A1", R"({"dropAfterHead": true})", 0, HLXXA_RMERR, false},
        {"a delayed reply", "18A1", R"({"delayMs": 300})", 0, -99, true},
        {"recover as scripted", "18A7", R"({})", 3, 2, true},
        {"recover data longer than the buffer", "18A7", R"({"extraData": 5000})", 2, HLXXA_RMFAIL, true},
        {"recover with a total below 40", "18A7", R"({"total": 12})", 2, HLXXA_RMFAIL, false},
        {"recover with an LL of 0", "18A7", R"({"ll": "zero"})", 2, HLXXA_RMERR, true},
        {"recover with an LL beyond the data", "18A7", R"({"ll": "beyond"})", 2, HLXXA_RMERR, true},
        {"recover with N above the count", "18A7", R"({"count": 2})", 1, HLXXA_RMERR, true},
        {"recover with N above the data", "18A7", R"({"count": 3})", 3, HLXXA_RMERR, true},
        {"recover with an xid length above 64", "18A7", R"({"xidLength": 65})", 2, HLXXA_RMERR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts the simulator with its own fault. Two commit codes are scripted,
        // because a commit case may commit a second time below.
        host(std::string(R"("script": {"18A1": {"codes": [-99, -99]}, "18A7": {"xids": [{"gtrid": "6161"}, )") +
             R"({"gtrid": "6262"}]}}, "faults": {")" + c.request + "\": " + c.knobs + "}");
        ASSERT_EQ(open(kPlain, 6), HLXXA_OK);
        hlx_xa_xid x = xidOf("fault");
        hlx_xa_xid found[4];
        // An untouched entry reads 0x5A5A5A5A as its formatID, which tells it from one that was
        // written or zeroed.
        std::memset(found, 0x5A, sizeof found);
        const int32_t rc = std::string(c.request) == "18A1" ? hlxXA_commit(&x, 6, 0)
                                                            : hlxXA_recover(found, c.count, 6, 0);
        EXPECT_EQ(rc, c.expected);
        // Entry c.count is the first one not offered to the call. The largest count is 3, so it
        // lies inside the four entries; for a commit it is entry 0.
        EXPECT_EQ(found[c.count].formatID, 0x5A5A5A5A) << "written past the array";
        // A failing recover must not hand out part of its list, so even the first entry stays as
        // it was.
        if (rc < 0 && std::string(c.request) == "18A7") {
            EXPECT_EQ(found[0].formatID, 0x5A5A5A5A);
        }
        if (c.usableAfter) {
            EXPECT_EQ(hlxXA_commit(&x, 6, 0), -99) << "the connection stayed in step";
        }
        // The close has to succeed on a lost connection too; it also frees RMID 6 for the next
        // case.
        closed(6);
    }
}

TEST_F(XaOnHost, ATransactionManagerInCDrivesTwoRmidsFromTwoThreads) {
    host();
    char report[256] = "";
    EXPECT_EQ(xa_tm_run(kPlain, 11, kPlain, 12, 20, report, sizeof report), 0) << report;
    // The C program opens and closes both RMIDs itself; they are not in opened_, so TearDown would
    // not close them.
    EXPECT_EQ(hlx::xa::rmidCount(), 0u);
    EXPECT_EQ(simulator_.events("fault").size(), 0u);
}

// The two threads expect different codes, so a reply handed to the wrong thread shows up as a
// wrong code. The null second string goes with the same RMID 13, which is opened once.
TEST_F(XaOnHost, TwoThreadsOnOneRmidNeverTakeEachOthersReplies) {
    host();
    char report[256] = "";
    // The same RMID twice: one connection, one thread's verbs answered 0, the other's -4.
    EXPECT_EQ(xa_tm_run(kPlain, 13, nullptr, 13, 40, report, sizeof report), 0) << report;
}

}  // namespace
