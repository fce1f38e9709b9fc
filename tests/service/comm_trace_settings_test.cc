// The communications trace settings: the filter text, the trees the options come from, the load-time
// read in a process that loads the library, and the trace-control calls on this and another process.
#include "service/settings/comm_trace_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "config/product_config.h"
#include "entry/library_entry.h"
#include "os/process.h"
#include "platform/byte_order.h"
#include "service/comm_trace_file.h"
#include "service/settings/comm_trace_cfg.h"
#include "service/settings/comm_trace_control.h"
#include "support/test_root.h"

namespace {

namespace ct = hlx::service::commtrace;

// Its address serves as the non-null library handle that makes the trace count as attached.
int token;

// Keeps the low byte of each unit, which is exact only for ASCII text such as the names and paths
// used here.
std::string narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += static_cast<char>(c);
    return out;
}

// Turns the flag bytes into the numbers of the rows that are on. The array must hold kFilterSize
// bytes, and any value other than 0 counts as on.
std::set<uint32_t> setRows(const uint8_t* flags) {
    std::set<uint32_t> rows;
    for (uint32_t row = 0; row < ct::kFilterSize; ++row) {
        if (flags[row] != 0) rows.insert(row);
    }
    return rows;
}

// Stops at the first zero unit or at the end of the field, so a path that fills the field is not
// read past its end.
std::u16string blockPath(const uint8_t* block) {
    std::u16string path;
    for (uint32_t unit = 0; unit < ct::kPathUnits; ++unit) {
        char16_t c = static_cast<char16_t>(hlx::platform::get16le(block + ct::kPath + 2 * unit));
        if (c == 0) break;
        path += c;
    }
    return path;
}

// The file name that a process of this executable and ID gets.
std::string defaultFileName(const std::string& executable, uint32_t processId) {
    return "/hlxtrace-32-" + executable + "-" + std::to_string(processId) + ".log";
}

// Runs each test on a fresh root with the library attached. The tests store values through
// CommTraceCfg or the configuration calls, have readCommTraceSettings() carry them into a block,
// and then compare the block's fields. The trace-control tests change a block directly, in this
// process or in a helper.
class CommTraceSettingsTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        libraryModuleHandle.store(&token);
    }
    void TearDown() override {
        libraryModuleHandle.store(nullptr);
        TestRoot::TearDown();
    }

    // A settings key of the given scope (0 the user's own tree, 2 the all-users writable tree).
    static CommTraceCfg cfgOf(int32_t scope) {
        CommTraceCfg cfg;
        cfg.key().setScope(scope);
        return cfg;
    }
    // The folder comes without a closing slash; defaultFileName() supplies the one between folder
    // and name.
    static std::string userTraceFolder() { return narrow(theProductConfig.getTraceFolderW(0)); }
};

TEST_F(CommTraceSettingsTest, FilterTextSetsTheRowsOfTheNamedComponents) {
    struct Case {
        const char16_t* text;  // null: no value
        std::set<uint32_t> rows;
    };
    // Names match without regard to case. One that is not found sets row 0, the row that also
    // stands for ALL, so "Comm-API, Security" gives rows 0 and 7 and lets every component through.
    const Case cases[] = {
        {u"Comm-API,Security", {7, 27}},
        {u"comm-api,SECURITY", {7, 27}},
        {u"Comm-API, Security", {0, 7}},  // the blank is part of the second name
        {u"Comm-API,", {0, 7}},           // a trailing comma adds an empty name
        {u"NoSuchComponent", {0}},
        {u"NLS", {17}},
        {u"ALL", {0}},
        {u"", {0}},
        {nullptr, {0}},
    };
    for (const Case& c : cases) {
        // The missing value is a null pointer, from which no string may be built.
        SCOPED_TRACE(c.text != nullptr ? narrow(c.text) : "(missing)");
        CommTraceCfg cfg;
        if (c.text != nullptr) {
            ASSERT_EQ(cfg.key().setAttributeW(u"HLXCoTraceFilter", c.text), 0u);
        } else {
            // The case before this one stored an empty text in the same tree, so the value has to
            // be deleted to be missing and not merely empty.
            cfg.deleteAttributeW(u"HLXCoTraceFilter", 16, 4);
        }
        CommTraceFile file;
        readCommTraceSettings(file);
        EXPECT_EQ(setRows(file.block() + ct::kFilter), c.rows);
    }
}

TEST_F(CommTraceSettingsTest, FilterNamesOfRowsWithoutANameMatchNothing) {
    // Left uninitialized on purpose: the parser has to write all the flags, and stray bytes would
    // show up as extra rows.
    uint8_t flags[ct::kFilterSize];
    parseTraceFilter({u"Reserved8", u"data access"}, flags);
    EXPECT_EQ(setRows(flags), (std::set<uint32_t>{11, 39}));
    // With no names at all not even row 0 is set, unlike an empty filter text, which gives row 0.
    // The rows of the call before must be gone too.
    parseTraceFilter({}, flags);
    EXPECT_TRUE(setRows(flags).empty());
}

TEST_F(CommTraceSettingsTest, OptionsComeFromTheTreeOfTheSwitchButTheFolderFromTheUsersOwn) {
    // The all-users tree that every user may write: another user's choices, including a folder.
    // The machine's registry exists, as after an install (a first write there creates it).
    ASSERT_EQ(PiConfigKey("", "Install", 1, 2, 1).setAttributeDword("Installed", 1), 0u);
    CommTraceCfg allUsers = cfgOf(2);
    // Getting the default 5 back shows that this tree holds no switch yet.
    ASSERT_EQ(allUsers.getDword("HLXCoTrace", 5), 5u);
    ASSERT_EQ(allUsers.key().setAttributeDword("HLXCoTraceWrapSize", 7), 0u);
    ASSERT_EQ(allUsers.setTraceSSL(1), 0u);
    ASSERT_EQ(allUsers.key().setAttributeW(u"HLXCoTraceFilter", u"NLS"), 0u);
    // This folder must never show up in a block: the path check in the loop expects the user's own
    // folder even when the other options come from this tree.
    ASSERT_EQ(allUsers.setFilePath(u"/tmp/elsewhere"), 0u);
    CommTraceCfg user = cfgOf(0);
    ASSERT_EQ(user.key().setAttributeDword("HLXCoTraceWrapSize", 9), 0u);
    ASSERT_EQ(user.key().setAttributeW(u"HLXCoTraceFilter", u"Security"), 0u);

    const std::string ownPath = userTraceFolder() + defaultFileName("service_tests", hlx::os::currentProcessId());
    struct Case {
        uint32_t allUsersSwitch, userSwitch;
        // The switch ends up as a plain 0 or 1 in the block: the user's value 3 in the last case
        // is stored as 1.
        uint8_t on;
        uint32_t wrap;
        uint8_t ssl;
        std::set<uint32_t> rows;
    };
    const Case cases[] = {
        {1, 0, 1, 7, 1, {17}},  // on through the all-users tree: its options, the user's folder
        {0, 0, 0, 9, 0, {27}},  // off in both: the user's options
        {0, 3, 1, 9, 0, {27}},  // on for the user only
    };
    for (const Case& c : cases) {
        // Labels the cases 10, 0 and 3, from the two switch values.
        SCOPED_TRACE(c.allUsersSwitch * 10 + c.userSwitch);
        ASSERT_EQ(allUsers.setTrace(c.allUsersSwitch), 0u);
        ASSERT_EQ(user.setTrace(c.userSwitch), 0u);
        CommTraceFile file;
        uint8_t* block = file.block();
        ASSERT_NE(block, nullptr);
        // Taken before the read, since the block may already have been changed by an earlier pass.
        uint32_t counter = hlx::platform::get32le(block + ct::kChangeCounter);
        readCommTraceSettings(file);
        EXPECT_EQ(block[ct::kOnFlag], c.on);
        EXPECT_EQ(hlx::platform::get32le(block + ct::kWrapSize), c.wrap);
        EXPECT_EQ(block[ct::kSslFlag], c.ssl);
        EXPECT_EQ(setRows(block + ct::kFilter), c.rows);
        EXPECT_EQ(narrow(blockPath(block)), ownPath);
        // One read sets several fields but counts as a single change.
        EXPECT_EQ(hlx::platform::get32le(block + ct::kChangeCounter), counter + 1);
    }

    // The user's own folder holds.
    ASSERT_EQ(user.setFilePath(u"/home/own/traces"), 0u);
    // With the all-users switch on, that tree supplies the options and still holds its own folder,
    // so this is the case in which the wrong folder could win.
    ASSERT_EQ(allUsers.setTrace(1), 0u);
    CommTraceFile file;
    readCommTraceSettings(file);
    EXPECT_EQ(narrow(blockPath(file.block())),
              "/home/own/traces" + defaultFileName("service_tests", hlx::os::currentProcessId()));
}

TEST_F(CommTraceSettingsTest, NothingConfiguredGivesTheDefaults) {
    CommTraceFile file;
    readCommTraceSettings(file);
    const uint8_t* block = file.block();
    EXPECT_EQ(block[ct::kOnFlag], 0);
    // With nothing stored, the trace is off, wraps at 100 units, leaves SSL dumps off and lets all
    // components through.
    EXPECT_EQ(hlx::platform::get32le(block + ct::kWrapSize), 100u);
    EXPECT_EQ(block[ct::kSslFlag], 0);
    EXPECT_EQ(setRows(block + ct::kFilter), (std::set<uint32_t>{0}));
    EXPECT_EQ(narrow(blockPath(block)),
              userTraceFolder() + defaultFileName("service_tests", hlx::os::currentProcessId()));
}

TEST_F(CommTraceSettingsTest, ConfigurationCallsWriteTheCurrentUsersTree) {
    // Starts at a value that is not the default, so the 0 expected below must have been written by
    // the call.
    uint32_t value = 77;
    ASSERT_EQ(getCommTrace(&value), 0u);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(setCommTrace(1), 0u);
    ASSERT_EQ(getCommTrace(&value), 0u);
    EXPECT_EQ(value, 1u);
    // The all-users tree must stay as it was: the call changes the switch for the current user
    // only.
    EXPECT_EQ(cfgOf(2).getDword("HLXCoTrace", 0), 0u);
    ASSERT_EQ(setCommTraceSSL(2), 0u);
    ASSERT_EQ(getCommTraceSSL(&value), 0u);
    // The SSL setting comes back as the number given, not reduced to 0 or 1.
    EXPECT_EQ(value, 2u);
    // A null result pointer is answered with an error code and not written through.
    EXPECT_EQ(getCommTrace(nullptr), 4014u);
    EXPECT_EQ(getCommTraceFilePath(nullptr), 4014u);

    const std::string name = defaultFileName("service_tests", hlx::os::currentProcessId());
    char16_t buffer[kCommTraceFilePathUnits];
    ASSERT_EQ(getCommTraceFilePath(buffer), 0u);
    EXPECT_EQ(narrow(buffer), userTraceFolder() + name);
    ASSERT_EQ(setCommTraceFilePath(u"/srv/traces"), 0u);
    ASSERT_EQ(getCommTraceFilePath(buffer), 0u);
    EXPECT_EQ(narrow(buffer), "/srv/traces" + name);
    // A null path clears the configured folder, which then reads as empty.
    ASSERT_EQ(setCommTraceFilePath(nullptr), 0u);
    EXPECT_EQ(narrow(CommTraceCfg().getFolderPath()), "");
}

TEST_F(CommTraceSettingsTest, ALongConfiguredFolderIsCutToFitTheCallersBuffer) {
    std::u16string folder = u"/";
    // One slash and 700 letters make 701 characters, longer than both the caller's part for the
    // folder and the block's path field.
    folder.append(700, u'f');
    ASSERT_EQ(setCommTraceFilePath(folder.c_str()), 0u);
    // The eight units past the documented size are filled with '#' to show any write beyond it.
    char16_t buffer[kCommTraceFilePathUnits + 8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    ASSERT_EQ(getCommTraceFilePath(buffer), 0u);
    const std::string name = defaultFileName("service_tests", hlx::os::currentProcessId());
    // The folder is cut to 259 characters and the file name is kept whole, so the result still
    // ends in the process's own name.
    EXPECT_EQ(narrow(buffer), narrow(folder.substr(0, 259)) + name);
    for (uint32_t i = kCommTraceFilePathUnits; i < kCommTraceFilePathUnits + 8; ++i) EXPECT_EQ(buffer[i], u'#');

    // The block keeps at most 260 characters.
    CommTraceFile file;
    readCommTraceSettings(file);
    // Here the cut falls on the joined path. The folder alone fills the 260 characters, so nothing
    // of the file name is left.
    EXPECT_EQ(blockPath(file.block()), folder.substr(0, 260));
}

TEST_F(CommTraceSettingsTest, OptionsOfTheCallingProcessChangeAtItsNextTest) {
    struct Case {
        uint32_t wrap, stored;
    };
    // Both 0 and anything above 4,095 are stored as 4,095; 1 and 4,095 stay as they are. The
    // largest 32-bit value checks that the limit holds at the end of the range.
    const Case cases[] = {{0, 4095}, {5000, 4095}, {4096, 4095}, {4095, 4095}, {1, 1}, {0xFFFFFFFF, 4095}};
    uint8_t filter[ct::kFilterSize] = {};
    filter[7] = 1;
    filter[27] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrap);
        uint32_t counter = hlx::platform::get32le(commTraceFile.block() + ct::kChangeCounter);
        // A copy, because the call writes the stored size back through the pointer: 5000 goes in
        // and 4095 comes out.
        uint32_t wrap = c.wrap;
        uint8_t ssl = 1;
        // A null process ID means the calling process.
        ASSERT_EQ(setCommTraceOptions(1, &wrap, &ssl, filter, nullptr), 0u);
        EXPECT_EQ(wrap, c.stored);
        EXPECT_EQ(hlx::platform::get32le(commTraceFile.block() + ct::kChangeCounter), counter + 1);
        // The global trace object takes up the new options without being told; the call changed
        // only the block.
        EXPECT_TRUE(commTraceFile.isOn());
        EXPECT_TRUE(commTraceFile.sslDumpsOn());
        uint8_t on = 0, sslOut = 0, filterOut[ct::kFilterSize] = {};
        uint32_t wrapOut = 0;
        // Naming the own process ID has to lead to the same block as passing null.
        uint32_t self = hlx::os::currentProcessId();
        ASSERT_EQ(getCommTraceOptions(&on, &wrapOut, &sslOut, filterOut, &self), 0u);
        EXPECT_EQ(on, 1);
        EXPECT_EQ(wrapOut, c.stored);
        EXPECT_EQ(sslOut, 1);
        EXPECT_EQ(setRows(filterOut), (std::set<uint32_t>{7, 27}));
    }
    // Null pointers leave their fields alone.
    ASSERT_EQ(setCommTraceOptions(0, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_FALSE(commTraceFile.isOn());
    // Still on from the last pass of the loop, since its pointer was null in the call that
    // switched the trace off.
    EXPECT_TRUE(commTraceFile.sslDumpsOn());
    // Asking for nothing is not an error.
    EXPECT_EQ(getCommTraceOptions(nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
}

// Waits (bounded) for a file that a helper writes and returns its first line.
std::string awaitLine(const std::string& path) {
    // Waits 2,000 times 10 ms, so about 20 seconds at most. If the file never appears, the read
    // fails and an empty line is returned, which the caller's comparison then reports.
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST_F(CommTraceSettingsTest, ProcessesWithoutABlockGiveInvalidHandle) {
    // A process that has ended: its block went with it.
    std::ofstream(path("go")).close();
    int pid = hlx::test::startHelper("comm_trace_peer", {std::getenv("HLX_TEST_LIBRARY"), root()});
    ASSERT_GT(pid, 0);
    // The helper must have ended before its ID is used below; while it runs, its block can still
    // be opened.
    ASSERT_EQ(hlx::test::waitHelper(pid), 0);
    uint32_t processIds[] = {static_cast<uint32_t>(pid), 0x7FFFFFF0u};
    for (uint32_t processId : processIds) {
        // Both start values would show a change: a failed call must leave 0xEE alone, and 5000
        // would become 4095 if the size were adjusted before the block was found.
        uint8_t on = 0xEE;
        uint32_t wrap = 5000;
        EXPECT_EQ(getCommTraceOptions(&on, &wrap, nullptr, nullptr, &processId), 6u);
        EXPECT_EQ(on, 0xEE);
        EXPECT_EQ(setCommTraceOptions(1, &wrap, nullptr, nullptr, &processId), 6u);
        EXPECT_EQ(wrap, 5000u);
    }
}

TEST_F(CommTraceSettingsTest, AnotherProcessReadsTheSettingsAtLoadAndTakesChangedOptions) {
    // All four values have to be stored before the helper starts, because it reads them while
    // loading the library.
    CommTraceCfg user;
    ASSERT_EQ(user.setTrace(1), 0u);
    ASSERT_EQ(user.setTraceSSL(1), 0u);
    ASSERT_EQ(user.key().setAttributeDword("HLXCoTraceWrapSize", 12), 0u);
    ASSERT_EQ(user.key().setAttributeW(u"HLXCoTraceFilter", u"Comm-API"), 0u);
    int pid = hlx::test::startHelper("comm_trace_peer", {std::getenv("HLX_TEST_LIBRARY"), root()});
    ASSERT_GT(pid, 0);
    // Also the sign that the helper has loaded the library, so its block exists when the calls
    // below open it.
    const std::string ready = awaitLine(path("ready"));
    EXPECT_EQ(ready, "rc=0 on=1 wrap=12 ssl=1 rows=7, path=" + userTraceFolder() +
                         defaultFileName("comm_trace_peer", static_cast<uint32_t>(pid)));

    uint32_t processId = static_cast<uint32_t>(pid);
    uint8_t on = 0, ssl = 0, filter[ct::kFilterSize] = {};
    uint32_t wrap = 0;
    EXPECT_EQ(getCommTraceOptions(&on, &wrap, &ssl, filter, &processId), 0u);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(wrap, 12u);
    EXPECT_EQ(ssl, 1);
    EXPECT_EQ(setRows(filter), (std::set<uint32_t>{7}));

    uint8_t newFilter[ct::kFilterSize] = {};
    // Row 17 is "NLS"; it replaces row 7, which the helper took from the stored filter.
    newFilter[17] = 1;
    uint8_t newSsl = 0;
    wrap = 5000;
    EXPECT_EQ(setCommTraceOptions(0, &wrap, &newSsl, newFilter, &processId), 0u);
    // The adjusted size comes back to the caller for another process's block as well.
    EXPECT_EQ(wrap, 4095u);
    // Written only after the change, so the line the helper then puts in "after" shows the new
    // options.
    std::ofstream(path("go")).close();
    EXPECT_EQ(hlx::test::waitHelper(pid), 0);
    // The file path cannot be changed this way.
    EXPECT_EQ(awaitLine(path("after")), "rc=0 on=0 wrap=4095 ssl=0 rows=17, path=" + userTraceFolder() +
                                            defaultFileName("comm_trace_peer", processId));
}

TEST_F(CommTraceSettingsTest, TheTraceControlProgramNeverTraces) {
    // The switch is on for the user, so only the name of the program can be what keeps the trace
    // off.
    ASSERT_EQ(CommTraceCfg().setTrace(1), 0u);
    // A copy of the helper under a name holding "hlxcotrc" in another letter case.
    const std::string program = path("HlxCoTrc_tool");
    std::filesystem::copy_file(hlx::test::helperPath("comm_trace_peer"), program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // In place before the start, because runProgram() returns only with the program's exit code
    // and nothing could release the helper meanwhile.
    std::ofstream(path("go")).close();
    ASSERT_EQ(hlx::test::runProgram(program, {std::getenv("HLX_TEST_LIBRARY"), root()}), 0);
    // Compares the first 14 characters only: the switch must read 0, and the other options do not
    // matter here.
    EXPECT_EQ(awaitLine(path("ready")).substr(0, 14), "rc=0 on=0 wrap");
}

}  // namespace
