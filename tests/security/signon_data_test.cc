// The security object's signon data and host values: the sock's last reply first and the stored
// communication values second, what a save stores (the markers, 500 for a missing CCSID), the
// application-administration records against a Python struct layout, the password cache and the
// expiry days, and dateToTime against Python's time.mktime in time zones with and without daylight
// saving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/password_record.h"
#include "config/pi_co_comm_cfg.h"
#include "config/registry_values.h"
#include "platform/trace_capture.h"
#include "security/pi_sy_sec.h"
#include "security/signon_reply.h"
#include "support/code_page_scope.h"
#include "support/hex_bytes.h"
#include "support/test_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// High byte first, as the host's datastreams carry their lengths and numbers.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
// Builds one code point: a four-byte length, a two-byte code, then the data. The length counts
// itself and the code, hence the 6: code 1109 with the data 00 02 gives 00 00 00 08 11 09 00 02.
Bytes cp(uint16_t code, const Bytes& data) {
    Bytes out = be32(static_cast<uint32_t>(data.size() + 6));
    out.push_back(uint8_t(code >> 8));
    out.push_back(uint8_t(code));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
// A date code point as the host sends it: the year big-endian.
Bytes hostDate(uint16_t code, uint16_t year, uint8_t month, uint8_t day) {
    // The year 2026 is 07EA, sent as 07 EA. The last four bytes are the same fixed ones that
    // clientDate uses, so a converted date can be compared over its full eight bytes.
    return cp(code, {uint8_t(year >> 8), uint8_t(year), month, day, 0x0c, 0x1e, 0, 0});
}
// A successful get-signon-information reply with the code points.
Bytes signonReply(const std::vector<Bytes>& points) {
    Bytes data;
    for (const Bytes& p : points) data.insert(data.end(), p.begin(), p.end());
    // The 24 is the 20-byte header plus a four-byte template. The length field covers the first
    // four bytes, and the 20 bytes of rest complete the header with template length 4 and
    // identifier F004, then the zero return code that makes the reply a success.
    Bytes out = be32(static_cast<uint32_t>(24 + data.size()));
    const Bytes rest = {0, 0, 0xE0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0xF0, 0x04, 0, 0, 0, 0};
    out.insert(out.end(), rest.begin(), rest.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
// The client's form of a date.
Bytes clientDate(uint16_t year, uint8_t month, uint8_t day) {
    // Low byte of the year first: 2026 becomes EA 07. Month, day and the tail stay where the
    // host's form has them.
    return {uint8_t(year), uint8_t(year >> 8), month, day, 0x0c, 0x1e, 0, 0};
}

// Runs the Python reference and returns what it printed. The exit status is checked with EXPECT
// because ASSERT can't be used in a function that returns a value; on failure the output is shown
// and the caller goes on with whatever was printed.
std::string runReference(const std::vector<std::string>& args) {
    std::string output;
    std::vector<std::string> all = {std::string(HLX_SOURCE_DIR) + "/tests/security/signon_data_reference.py"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(hlx::test::runProgram("/usr/bin/python3", all, &output), 0) << output;
    return output;
}

// Helpers that put a PiSySec into one of two states: one whose client has just taken a reply, or
// one that has nothing but names and must read the store. The tests compare what the two return.
class SignonData : public hlx::test::TestRoot {
  public:
    // A validation's reply, taken by the object's client and saved for the user.
    void validate(PiSySec& security, const std::vector<Bytes>& points, const char16_t* user = u"ALICE") {
        // The reply goes to the object's own client first, and the save comes after it, because
        // the save stores what that client holds. The ASSERTs leave this helper on failure, so
        // nothing is saved from a reply that was not taken.
        SignonReply reply;
        ASSERT_EQ(reply.fromBytes(signonReply(points)), 0u);
        ASSERT_EQ(security.signonClient().parseGetSignonRP(reply), 0u);
        security.saveSignonDataW(user);
    }
    // Without a user the object has a system but no key to a user's stored values, which is the
    // state the 8402 cases need.
    static void named(PiSySec& security, const char16_t* user = nullptr) {
        ASSERT_EQ(security.setSystemNameW(u"SYSD"), 0u);
        if (user != nullptr) ASSERT_EQ(security.setUserIDW(user), 0u);
    }
    // Looks for the text anywhere in a line. The capture is a member and covers the whole test, so
    // a match may come from whichever object or case wrote the line.
    bool traced(const std::string& text) const {
        for (const std::string& line : capture_.of("Security"))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    hlx::test::CodePageScope codePages_{1252, 437};
    hlx::test::TraceCapture capture_;
};

TEST_F(SignonData, ValuesComeFromTheReplyThenFromTheStore) {
    // Code 1106 carries the signon date and 1109 the count of failed signons; those two are read
    // back below. The others make the reply a full one.
    const std::vector<Bytes> fullReply = {
        hostDate(0x1106, 2026, 3, 1), hostDate(0x1107, 2026, 2, 27), hostDate(0x1108, 2026, 3, 31),
        cp(0x1109, {0, 2}), hostDate(0x1110, 2026, 1, 2), hostDate(0x1111, 2026, 2, 3), hostDate(0x1112, 2026, 3, 4),
        cp(0x1114, be32(273)), cp(0x1120, {1})};
    struct Case {
        const char* name;
        std::function<void(SignonData&)> run;
    };
    const Case cases[] = {
        {"the signon date from the reply, the store, and 8402 without a user", [&](SignonData& t) {
             // This object has no user ID, so the date it returns can't have been looked up by
             // user: it comes from the reply its client holds.
             PiSySec first;
             named(first);
             t.validate(first, fullReply);
             uint8_t date[8];
             EXPECT_EQ(first.getSignonDate(date), 0u);
             EXPECT_EQ(Bytes(date, date + 8), clientDate(2026, 3, 1));
             // A new object has seen no reply and must read the store. It asks as alice for what
             // was saved as ALICE, so the lookup must not depend on the case of the user ID.
             PiSySec later;
             named(later, u"alice");
             // Cleared so that the comparison below can't pass on the bytes left by the first
             // object.
             std::fill_n(date, 8, 0);
             EXPECT_EQ(later.getSignonDate(date), 0u);
             EXPECT_EQ(Bytes(date, date + 8), clientDate(2026, 3, 1));
             uint16_t failed = 0;
             EXPECT_EQ(later.getFailedSignons(&failed), 0u);
             EXPECT_EQ(failed, 2u);
             // Neither a reply nor a user ID: there is nothing to look up by, so the answer is
             // 8402. A null target gives 4014 even in this state, so the pointer is checked before
             // the data.
             PiSySec nobody;
             named(nobody);
             EXPECT_EQ(nobody.getSignonDate(date), 8402u);
             EXPECT_EQ(nobody.getSignonDate(nullptr), 4014u);
         }},
        {"VRM and admin indicator 0 before any value", [](SignonData&) {
             PiSySec security;
             named(security, u"alice");
             // Both start at 7 so that the zeros below prove the getters wrote their results.
             uint32_t vrm = 7, indicator = 7;
             EXPECT_EQ(security.getHostVRM(&vrm), 0u);
             EXPECT_EQ(vrm, 0u);
             EXPECT_EQ(security.getAdminSystemIndicator(&indicator), 0u);
             EXPECT_EQ(indicator, 0u);
         }},
        {"a reply without the CCSID stores 500", [&](SignonData& t) {
             PiSySec first;
             named(first);
             // This reply has a signon date and no code point 1114. The save must still write a
             // CCSID, which the second object, having no reply, then reads.
             t.validate(first, {hostDate(0x1106, 2026, 3, 1)});
             PiSySec later;
             named(later, u"ALICE");
             uint32_t ccsid = 0;
             EXPECT_EQ(later.getHostCCSID(&ccsid), 0u);
             EXPECT_EQ(ccsid, 500u);
         }},
        {"a missing function usage date gives 8050", [&](SignonData& t) {
             PiSySec security;
             named(security);
             // The reply has 1110 and 1112 but lacks 1111, the date between them. One missing date
             // fails the whole call, and the 9 put into b shows that it was left alone.
             t.validate(security, {hostDate(0x1110, 2026, 1, 2), hostDate(0x1112, 2026, 3, 4)});
             uint8_t a[8], b[8] = {9}, c[8];
             EXPECT_EQ(security.getAdminTimeStamps(a, b, c), 8050u);
             EXPECT_EQ(b[0], 9);  // nothing written
             PiSySec later;
             named(later, u"ALICE");
             EXPECT_EQ(later.getAdminTimeStamps(a, b, c), 8050u);  // the marker was stored
         }},
        {"record sizes and no signon data", [](SignonData&) {
             PiSySec security;
             named(security, u"alice");
             // The first byte tells the getter the size of the caller's record: 71 for the narrow
             // form, 93 for the wide one. The wide getter refuses 71 with 4011 before it looks for
             // data; with 93 it gets as far as finding none and gives 8402.
             uint8_t record[93] = {71};
             EXPECT_EQ(security.getAppAdminInfoW(record), 4011u);
             record[0] = 93;
             EXPECT_EQ(security.getAppAdminInfoW(record), 8402u);
             EXPECT_EQ(security.getAppAdminInfo(nullptr), 4014u);
         }},
        {"the CCSID setter keeps the system's value", [](SignonData&) {
             PiSySec security;
             named(security);
             EXPECT_EQ(security.setHostCCSID(1140), 0u);
             // Read back through a separate configuration object, which shows that the setter
             // wrote to the system's stored values. No user ID is needed for that.
             PiCoCommCfg cfg;
             uint32_t ccsid = 0;
             EXPECT_EQ(cfg.getSystemHostCCSIDW(u"SYSD", &ccsid), 0u);
             EXPECT_EQ(ccsid, 1140u);
             EXPECT_EQ(security.setHostVRM(0x00070500), 0u);
             uint32_t vrm = 0;
             EXPECT_EQ(security.getHostVRM(&vrm), 0u);
             EXPECT_EQ(vrm, 0x00070500u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, one system name and the same user. Without this, values saved
        // by one case would answer in the next, and the cases that expect no data would fail.
        PiCoCommCfg().clearSignonInfo();
        c.run(*this);
    }
}

TEST_F(SignonData, ExpiryDaysCountFromTheStoredSignonDate) {
    struct Case {
        Bytes signon, expires;  // empty: not stored
        uint32_t days;
    };
    // From 1 to 31 March is 30 days. An expiry on the signon day or before it gives 1, not 0 or a
    // negative number. A date that isn't stored and one stored as all 0xFF both give 0xFFFFFFFF,
    // which the trace writes as *NOMAX.
    const Case cases[] = {
        {clientDate(2026, 3, 1), clientDate(2026, 3, 31), 30},
        {clientDate(2026, 3, 1), clientDate(2026, 3, 1), 1},
        {clientDate(2026, 3, 1), clientDate(2026, 2, 1), 1},
        {clientDate(2026, 3, 1), {}, 0xFFFFFFFF},
        {clientDate(2026, 3, 1), Bytes(8, 0xFF), 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        PiCoCommCfg cfg;
        // Needed for the case without an expiry date, which would otherwise find the date stored
        // by the case before it.
        cfg.clearSignonInfo();
        cfg.setCurrentSignonTimestampW(u"SYSD", u"BOB", c.signon.data());
        if (!c.expires.empty()) cfg.setExpirationTimestampW(u"SYSD", u"BOB", c.expires.data());
        PiSySec security;
        named(security);
        // The user is passed in the call; the object itself has no user ID set.
        EXPECT_EQ(security.daysUntilPasswordExpires(u"BOB"), c.days);
    }
    EXPECT_TRUE(traced(": sec::days until password expires=*NOMAX"));
    EXPECT_TRUE(traced(": sec::days until password expires=30"));
}

TEST_F(SignonData, ThePasswordCache) {
    PiSySec security;
    named(security);
    // An entry with an empty password: found, but no password.
    uint8_t record[hlx::config::kPasswordRecordSize];
    ASSERT_TRUE(hlx::config::sealPasswordRecord(u"", 1000, 2, record));
    hlx::test::putValue(hlx::test::kCurrentUser,
                        u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\Communication\\Time Stamps\\SYSD\\EVE",
                        u"Function Admin Timestamp", hlx::os::reg::kBinary,
                        std::string(reinterpret_cast<char*>(record), sizeof record), true);
    char16_t password[257];
    uint32_t stamp = 7;
    // The trace shows both steps: the record was found under the volatile key, and its empty
    // password then counted as no entry. The result is 0, the same as for a user with no record.
    EXPECT_EQ(security.getCachedPwd(u"EVE", password, &stamp), 0u);
    EXPECT_TRUE(traced(": sec::getCachedPwd - FoundInVolatile"));
    EXPECT_TRUE(traced(": sec::getCachedPwd - NoCacheEntry"));
    // A password cached by the flows is found with its stamp.
    security.updateCachedPwdW(u"CAROL", u"cached-pw");
    // A hit returns 1 and fills both the password and its stamp. getCachedPwdTime must give the
    // same stamp, so that a caller can tell whether the entry has changed.
    EXPECT_EQ(security.getCachedPwd(u"CAROL", password, &stamp), 1u);
    EXPECT_EQ(std::u16string(password), u"cached-pw");
    EXPECT_NE(stamp, 0u);
    EXPECT_EQ(security.getCachedPwdTime(u"CAROL"), stamp);
    // The caller's own password is never cached.
    security.setPasswordExW(u"api-pw");
    security.updateCachedPwdW(u"DAVE", u"api-pw");
    // The update was given the very password set on the object, so it stored nothing. All three
    // ways of asking must agree on that.
    EXPECT_EQ(security.getCachedPwd(u"DAVE", password, &stamp), 0u);
    EXPECT_EQ(security.getCachedPwdTime(u"DAVE"), 0u);
    EXPECT_EQ(security.isSignonDataCached(u"DAVE"), 0u);
}

TEST_F(SignonData, AdministrationRecordsMatchTheirLayout) {
    PiSySec security;
    named(security);
    validate(security, {hostDate(0x1110, 2026, 1, 2), hostDate(0x1111, 2026, 2, 3), hostDate(0x1112, 2026, 3, 4),
                        hostDate(0x1123, 2026, 4, 5), hostDate(0x1125, 2026, 5, 6),
                        cp(0x1122, {0xD3, 0xD6, 0xC3, 0xD7, 0xD9, 0xD6, 0xC6}),                 // LOCPROF
                        cp(0x1124, {0xC3, 0xC5, 0xD5, 0xE3, 0xD7, 0xD9, 0xD6, 0xC6, 0xF1}),  // CENTPROF1
                        cp(0x1120, {1}), cp(0x1121, {2})});
    // The script prints the two expected records as hex, the narrow one first.
    std::istringstream lines(runReference({"records"}));
    std::string narrowHex, wideHex;
    lines >> narrowHex >> wideHex;
    // The sizes go in before the calls, as the getters require. The comparison covers the full
    // record, so the size byte and the bytes between the fields must match as well.
    uint8_t narrow[71] = {71}, wide[93] = {93};
    ASSERT_EQ(security.getAppAdminInfo(narrow), 0u);
    ASSERT_EQ(security.getAppAdminInfoW(wide), 0u);
    EXPECT_EQ(hlx::test::toHex(narrow, sizeof narrow), narrowHex);
    EXPECT_EQ(hlx::test::toHex(wide, sizeof wide), wideHex);
    // A later object reads what the save stored; the admin indicator only ever comes from the
    // client, which has none yet.
    PiSySec later;
    named(later, u"ALICE");
    uint8_t again[93] = {93};
    ASSERT_EQ(later.getAppAdminInfoW(again), 0u);
    // Each byte is two hex digits, so position 2 * 88 is byte 88 and the eight digits are bytes 88
    // to 91, the admin indicator. The rest must equal the first object's record.
    std::string laterHex = wideHex;
    laterHex.replace(2 * 88, 8, "00000000");
    EXPECT_EQ(hlx::test::toHex(again, sizeof again), laterHex);
}

TEST_F(SignonData, DateToTimeIsLocalMidnightWithoutDaylightSaving) {
    // In these POSIX strings the sign counts westward: CET-1 is one hour ahead of UTC and EST5
    // five hours behind. Two zones change their clocks and two don't.
    const char* const zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "JST-9"};
    // The dates reach past 32-bit time: 2038-01-20 lies beyond the signed range and 2106-02-08
    // beyond the unsigned one. The earliest is 2 January 1970, whose midnight is still positive in
    // JST-9: 86400 - 32400 = 54000.
    const std::vector<std::string> dates = {"1970-01-02", "2026-03-01", "2026-07-15", "2038-01-20", "2106-02-08",
                                            "9999-12-31"};
    const char* previous = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    // Afterwards the pointer is used only to tell whether TZ was set at all.
    const std::string saved = previous != nullptr ? previous : "";
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        std::vector<std::string> args = {"mktime"};
        args.insert(args.end(), dates.begin(), dates.end());
        // The arguments name no zone, so the script can learn it only from the environment set
        // above. One run covers all the dates, and the results are read in the order they were
        // passed.
        std::istringstream expected(runReference(args));
        for (const std::string& text : dates) {
            const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(5, 2)),
                      day = std::stoi(text.substr(8, 2));
            const Bytes date = clientDate(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                                          static_cast<uint8_t>(day));
            int64_t want = 0;
            expected >> want;
            EXPECT_EQ(PiSySec::dateToTime(date.data()), want) << text;
        }
        // Input that is no date gives -1: all zeros, the 0xFF marker, month 13, and a year before
        // 1970.
        EXPECT_EQ(PiSySec::dateToTime(Bytes(8, 0).data()), -1);
        EXPECT_EQ(PiSySec::dateToTime(Bytes(8, 0xFF).data()), -1);
        EXPECT_EQ(PiSySec::dateToTime(clientDate(2026, 13, 1).data()), -1);
        EXPECT_EQ(PiSySec::dateToTime(clientDate(1969, 12, 31).data()), -1);
    }
    // An unset TZ is not the same as an empty one, so the two cases are restored differently. The
    // final tzset makes the C library take the restored zone for later tests.
    if (previous != nullptr) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
