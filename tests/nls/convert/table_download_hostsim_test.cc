// The conversion-table download against the host simulator's central server on loopback: a real
// start-server exchange (strict: the host checks the password substitute), the attribute exchange,
// the table request and the reply as the host builds it from the generated tables, and the file the
// download leaves, for the good reply and for each of the simulator's faults.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/nl_central_connection.h"
#include "service/sv_message.h"
#include "support/host_simulator.h"
#include "support/message_catalogue.h"
#include "support/simulated_central.h"
#include "support/test_root.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hlx::test::HostSimulator;

PiCoSystem* const kSystem = reinterpret_cast<PiCoSystem*>(0x1000);

std::atomic<uint16_t> gPort{0};
std::atomic<int> gOpened{0};
std::atomic<uint32_t> gConnectRc{0};  // the last connect's code, for failure messages

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using hlx::test::has;

std::vector<uint32_t> messageNumbers() { return hlx::test::nlMessageNumbers(); }

class SimulatedDownloadTest : public hlx::test::ConverterTest {
  protected:
    void SetUp() override {
        ConverterTest::SetUp();
        const std::string reason = HostSimulator::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        hlx::test::installShippedCatalogues();
        // No shipped copies: what the common directory holds afterwards is the download's. The tables
        // that the signon's own conversions need are there already, all but the pairs under test.
        hlx::test::installDirectory() = path("install");
        const char* const underTest[] = {"011134b0.tbl", "03a234b0.tbl", "012234b0.tbl", "002504e4.tbl"};
        DIR* shippedTables = opendir((std::string(HLX_BINARY_DIR) + "/nltables/Shared").c_str());
        ASSERT_NE(shippedTables, nullptr);
        while (const dirent* entry = readdir(shippedTables)) {
            const std::string name = entry->d_name;
            if (name.size() != 12 || std::find(std::begin(underTest), std::end(underTest), name) != std::end(underTest)) {
                continue;
            }
            const Bytes bytes = readFile(shipped(name));
            std::ofstream(common(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
        }
        closedir(shippedTables);
        NlSystemsProvider systems{};
        systems.openCentral = [](PiCoSystem*, const std::string&) -> std::unique_ptr<NlCentralConnection> {
            auto central = std::make_unique<hlx::test::SimulatedCentral>(gPort.load(), u"DEMO", u"Demo2024");
            gConnectRc = central->connectRc();
            ++gOpened;
            return central;
        };
        previous_ = nlSetSystemsProvider(systems);
        gOpened = 0;
        SvMessage::clearMessageList();
    }
    void TearDown() override {
        nlSetSystemsProvider(previous_);
        simulator_.stop();
        ConverterTest::TearDown();
    }
    // Starts the simulator: the demo user at password level 2, a strict central server, the generated
    // tables, and the table reply's knobs.
    void start(const std::string& tableKnobs = "{}", const std::string& more = "") {
        simulator_.stop();
        const std::string configuration =
            R"({"host": {"passwordLevel": 2}, "users": [{"user": "DEMO", "password": "Demo2024"}],)"
            R"( "mapper": null, "services": [{"service": 1, "mode": "strict"}],)"
            R"( "central": {"tables": ")" + std::string(HLX_BINARY_DIR) + R"(/nltables", "table": )" + tableKnobs +
            more + "}}";
        std::string why;
        ASSERT_TRUE(simulator_.start(configuration, &why)) << why;
        gPort = simulator_.port("service-1");
    }
    std::string common(const std::string& name) const { return hlx::test::commonDirectory() + "/" + name; }
    static std::string shipped(const std::string& name) {
        return std::string(HLX_BINARY_DIR) + "/nltables/Shared/" + name;
    }
    size_t tableRequests() const { return simulator_.events("table-request").size(); }
    // What went wrong, for failure messages: the simulator's faults and the messages logged.
    std::string faults() const {
        std::string all;
        for (const auto& f : simulator_.events("fault")) all += f["reason"].text() + "; ";
        for (const auto& f : simulator_.events("end")) all += "end " + f["how"].text() + "; ";
        SvMessage::lockMessageList();
        for (const SvMessage& message : SvMessage::messageList) all += PiWString(message.getText()).toNarrow() + "\n";
        SvMessage::unlockMessageList();
        all += "connect " + std::to_string(gConnectRc.load());
        return all;
    }

    HostSimulator simulator_;

  private:
    NlSystemsProvider previous_{};
};

TEST_F(SimulatedDownloadTest, MissingTablesAreDownloadedSavedAndLoadedAsTheGeneratorWritesThem) {
    start();
    PiNlConversionTable* single = nlTableCacheGet(273, 13488, kSystem);
    ASSERT_NE(single->tableData(), nullptr) << faults();
    EXPECT_EQ(readFile(common("011134b0.tbl")), readFile(shipped("011134b0.tbl")));
    // A mixed CCSID is asked by its double-byte part; its header's related single-byte table (290 to
    // 13488) is downloaded on the way.
    PiNlConversionTable* mixed = nlTableCacheGet(930, 13488, kSystem);
    ASSERT_NE(mixed->tableData(), nullptr) << faults();
    EXPECT_EQ(readFile(common("03a234b0.tbl")), readFile(shipped("03a234b0.tbl")));
    EXPECT_EQ(readFile(common("012234b0.tbl")), readFile(shipped("012234b0.tbl")));
    EXPECT_EQ(tableRequests(), 3u);
    EXPECT_TRUE(simulator_.events("fault").empty()) << faults();
    const auto requests = simulator_.events("table-request");
    EXPECT_EQ(requests[0]["source"].integer(), 273);
    EXPECT_EQ(requests[1]["source"].integer(), 300);
    // The table converts: "A" in 273.
    uint32_t rc = 0;
    EXPECT_EQ(run(get(273, 13488, 0, 1, 0), {0xC1}, 2, &rc), (Bytes{0x00, 0x41}));
    EXPECT_EQ(rc, 0u);
    const auto numbers = messageNumbers();
    EXPECT_TRUE(has(numbers, 1901));
    EXPECT_TRUE(has(numbers, 1903));
    EXPECT_FALSE(has(numbers, 2004));
    // Every later process reads the file: no request.
    nlConverterCacheClear();
    nlTableCacheClear();
    EXPECT_NE(nlTableCacheGet(273, 13488, kSystem)->tableData(), nullptr);
    EXPECT_EQ(tableRequests(), 3u);
}

TEST_F(SimulatedDownloadTest, ASecondDownloaderWaitsForTheFileAndAsksNothing) {
    start(R"({"delayMs": 600})");
    std::thread first([] { PiNlConversionTable table(273, 13488, kSystem); });
    // The second waits for the file's mutex while the first's reply is delayed.
    while (gOpened.load() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SvMessage::clearMessageList();
    PiNlConversionTable second(273, 13488, kSystem);
    first.join();
    ASSERT_NE(second.tableData(), nullptr) << faults();
    EXPECT_TRUE(has(messageNumbers(), 80));
    EXPECT_EQ(tableRequests(), 1u);
    EXPECT_EQ(gOpened.load(), 1);
}

TEST_F(SimulatedDownloadTest, ASecondProcessWaitsForTheFileAndAsksNothing) {
    start(R"({"delayMs": 1500})");
    std::thread first([] { PiNlConversionTable table(273, 13488, kSystem); });
    while (gOpened.load() == 0) std::this_thread::yield();
    std::string output;
    const int status =
        hlx::test::runHelper("nl_table_waiter", {hlx::test::commonDirectory(), "273", "13488"}, &output);
    first.join();
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("opened=0 table=1"), std::string::npos) << output;
    // Started while the first one's reply was held back, it found the file once the mutex was free.
    EXPECT_NE(output.find("appeared=1"), std::string::npos) << output;
    EXPECT_EQ(tableRequests(), 1u);
}

// Each fault of the reply: the download's result, its messages, and no file left behind.
TEST_F(SimulatedDownloadTest, EachFaultOfTheReplyIsReportedAndLeavesNoFile) {
    struct Case {
        const char* knobs;
        uint32_t rc;  // 1: any transport code
        bool failed2004, refused2005, noTable4021;
    } cases[] = {
        {R"({"serverId": "0xE004"})", 2004, true, false, false},
        {R"({"replyId": "0x1202"})", 2004, true, false, false},
        {R"({"noTable": true})", 6104, false, false, true},
        {R"({"codes": [0, 5]})", 5, true, false, false},
        {R"({"codes": [5, -5]})", 5, true, true, false},
        {R"({"codes": [5, 0]})", 5, true, true, false},
        {R"({"ll": "short"})", 2004, true, false, false},
        {R"({"ll": "long"})", 2004, true, false, false},
        {R"({"ll": "beyond"})", 2004, true, false, false},
        {R"({"total": 10})", 2004, true, false, false},
        {R"({"total": "0x7FFFFFF0"})", 2004, true, false, false},
        {R"({"dropMidReply": true})", 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knobs);
        start(c.knobs);
        const size_t before = tableRequests();  // the transcript goes on across restarts
        SvMessage::clearMessageList();
        PiNlConversionTable table(37, 1252, kSystem);
        EXPECT_EQ(table.tableData(), nullptr);
        struct stat info {};
        EXPECT_NE(stat(common("002504e4.tbl").c_str(), &info), 0) << "no file";
        const auto numbers = messageNumbers();
        EXPECT_TRUE(has(numbers, 2002));
        EXPECT_EQ(has(numbers, 2004), c.failed2004);
        EXPECT_EQ(has(numbers, 2005), c.refused2005);
        EXPECT_EQ(has(numbers, 4021), c.noTable4021);
        EXPECT_EQ(tableRequests(), before + 1);
        // The result itself, from a second download of the object.
        const uint32_t rc = table.download(common("002504e4.tbl"));
        if (c.rc == 1) {
            EXPECT_NE(rc, 0u);
        } else {
            EXPECT_EQ(rc, c.rc);
        }
        EXPECT_NE(stat(common("002504e4.tbl").c_str(), &info), 0) << "no file";
    }
}

TEST_F(SimulatedDownloadTest, ALateReplyAndALongAttributeReplyStillGiveTheTable) {
    for (const auto& [knobs, more] : {std::pair<std::string, std::string>{R"({"delayMs": 300})", ""},
                                      {"{}", R"(, "exchangeReplyLength": 90)"},
                                      {"{}", R"(, "exchangeReplyLength": 20)"}}) {
        SCOPED_TRACE(knobs + more);
        start(knobs, more);
        unlink(common("002504e4.tbl").c_str());
        PiNlConversionTable table(37, 1252, kSystem);
        EXPECT_NE(table.tableData(), nullptr) << faults();
        EXPECT_EQ(readFile(common("002504e4.tbl")), readFile(shipped("002504e4.tbl")));
    }
}

}  // namespace
