// The conversion-table download over a scripted central-server connection: the request's bytes, the
// checks of the reply, the messages of each way out, and the file it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_convert_codes.h"
#include "platform/byte_order.h"
#include "service/sv_message.h"
#include "support/message_catalogue.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hlx::platform::get16be;
using hlx::platform::get32be;
using hlx::platform::get32le;
using hlx::platform::put16be;
using hlx::platform::put32be;

// A made-up non-null address. The provider installed in SetUp ignores its system argument, so
// nothing here reads through it, while a null pointer would take the no-system path that ends in
// 6104.
PiCoSystem* const kSystem = reinterpret_cast<PiCoSystem*>(0x1000);

// What the host side of the scripted connection holds: the replies it will send (a receive reads
// from the first one only, as a receive of one datastream does), what it was sent.
struct Host {
    // Answers hasServerHandle; false plays a connection that could not be made.
    bool connected = true;
    // Set by the connection's destructor, so a test can tell that the download let go of its
    // connection.
    bool closed = false;
    // Length of the attribute data kept for the connection. At 0 the download exchanges attributes
    // before its table request; a test sets 20 to skip that exchange.
    uint32_t serverData = 0;
    std::string resourceText;
    std::deque<Bytes> replies;
    std::vector<Bytes> sent;
    void reply(const Bytes& bytes) { replies.push_back(bytes); }
};
// The provider's lambda captures nothing, so the connection reaches the test's Host through this
// pointer. It must stay set as long as a connection lives, because the destructor writes through
// it too.
Host* gHost = nullptr;

// Plays the central server from the Host script: sends are recorded and succeed, receives are
// served from the queued replies. The state lives in Host because the download destroys the
// connection before the test looks at the results.
class ScriptedConnection final : public NlCentralConnection {
  public:
    ~ScriptedConnection() override { gHost->closed = true; }
    bool hasServerHandle() const override { return gHost->connected; }
    std::string systemName() const override { return "HOSTA"; }
    uint32_t nextCorrelationId() override { return 0x01020304; }
    uint32_t send(const uint8_t* data, uint32_t length) override {
        gHost->sent.emplace_back(data, data + length);
        return 0;
    }
    // Hands out at most maximum bytes of the front reply and leaves the rest for the next call, so
    // a header and its data can be read in two steps. It does not run on into the following reply,
    // even when maximum would allow it.
    uint32_t receive(uint8_t* buffer, uint32_t minimum, uint32_t maximum, uint32_t* received) override {
        uint32_t n = 0;
        if (!gHost->replies.empty()) {
            Bytes& next = gHost->replies.front();
            n = std::min<uint32_t>(maximum, static_cast<uint32_t>(next.size()));
            std::copy(next.begin(), next.begin() + n, buffer);
            next.erase(next.begin(), next.begin() + n);
            // An emptied reply is dropped at once, so the next receive starts at the following
            // datastream.
            if (next.empty()) gHost->replies.pop_front();
        }
        *received = n;
        // Too few bytes count as a lost connection. An empty queue gives n = 0, which fails for
        // any minimum above 0; that is how a silent host is played.
        return n < minimum ? 10054 : 0;
    }
    uint32_t serverDataLength() const override { return gHost->serverData; }
    // The length alone is kept, since the tests check whether an exchange was stored and not what
    // it held.
    void setServerData(const uint8_t*, uint32_t length) override { gHost->serverData = length; }
};

// A reply of the table request: the header, the template's return codes, the table parameter.
Bytes tableReply(int16_t primary, int16_t secondary, const Bytes& values, uint16_t serverId = 0xE000,
                 uint16_t templateLength = 8) {
    // Eight template bytes with the primary code at 2 and the secondary at 4. In the finished
    // reply the data starts at 20, so the codes stand at 22 and 24 and the table parameter at 28.
    Bytes data(8, 0);
    put16be(data.data() + 2, static_cast<uint16_t>(primary));
    put16be(data.data() + 4, static_cast<uint16_t>(secondary));
    // Empty values leave the whole parameter out, giving a 28-byte reply that carries codes but no
    // table.
    if (!values.empty()) {
        Bytes parameter(6);
        // The parameter's length counts its own six-byte head: 512 bytes of values give 518.
        put32be(parameter.data(), static_cast<uint32_t>(values.size() + 6));
        put16be(parameter.data() + 4, 0x0004);
        parameter.insert(parameter.end(), values.begin(), values.end());
        data.insert(data.end(), parameter.begin(), parameter.end());
    }
    Bytes reply(20, 0);
    // The total counts the header as well: 512 bytes of values make 526 bytes of data and a reply
    // of 546.
    put32be(reply.data(), static_cast<uint32_t>(data.size() + 20));
    put16be(reply.data() + 6, serverId);
    // Written as given and not derived from the data, so a caller can claim a template longer than
    // what follows.
    put16be(reply.data() + 16, templateLength);
    put16be(reply.data() + 18, 0x1201);
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

Bytes exchangeReply() {
    // A bare header without data is enough for the exchange to succeed; its 20 bytes are the
    // length later found in serverData.
    Bytes reply(20, 0);
    put32be(reply.data(), 20);
    put16be(reply.data() + 6, 0xE000);
    put16be(reply.data() + 18, 0x8301);
    return reply;
}

// The map of 37 -> 13488 as the host would send it: two bytes per source byte.
Bytes ebcdicToUcs2Values() {
    std::ifstream in(std::string(HLX_BINARY_DIR) + "/nltables/Shared/002534b0.tbl", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Drops the file's length word and code point, six bytes, and leaves 256 entries of two bytes.
    // The build tree must hold the generated table.
    return Bytes(file.begin() + 6, file.end());
}

using hlx::test::has;

std::vector<uint32_t> messageNumbers() { return hlx::test::nlMessageNumbers(); }

class DownloadTest : public hlx::test::ConverterTest {
  protected:
    void SetUp() override {
        ConverterTest::SetUp();
        hlx::test::installShippedCatalogues();
        // No shipped copies: what the common directory holds afterwards is the download's.
        hlx::test::installDirectory() = path("install");
        gHost = &host_;
        NlSystemsProvider systems{};
        systems.openCentral = [](PiCoSystem*, const std::string& text) -> std::unique_ptr<NlCentralConnection> {
            gHost->resourceText = text;
            return std::make_unique<ScriptedConnection>();
        };
        // Kept so that TearDown can put back the provider that was active before this test.
        previous_ = nlSetSystemsProvider(systems);
        SvMessage::clearMessageList();
    }
    void TearDown() override {
        // The provider goes back first: once gHost is null, a connection opened by the scripted
        // provider would write through a null pointer.
        nlSetSystemsProvider(previous_);
        gHost = nullptr;
        ConverterTest::TearDown();
    }
    std::string common(const std::string& name) const { return hlx::test::commonDirectory() + "/" + name; }

    Host host_;

  private:
    NlSystemsProvider previous_{};
};

TEST_F(DownloadTest, ASingleBytePairIsAskedWithEveryByteAndSaved) {
    hlx::test::ScopedCodePages pages;
    // A value the test can find again: the exchange must carry the current code page at offset 24.
    pages.current = 850;
    // Replies are served in order, so the exchange's must be queued ahead of the table's.
    host_.reply(exchangeReply());
    host_.reply(tableReply(0, 0, ebcdicToUcs2Values()));
    PiNlConversionTable* table = nlTableCacheGet(37, 13488, kSystem);
    ASSERT_NE(table->tableData(), nullptr);
    // Six bytes of head and 256 two-byte entries.
    EXPECT_EQ(table->tableLength(), 518u);
    EXPECT_TRUE(host_.closed);
    EXPECT_EQ(host_.resourceText, "Download of the conversion table from CCSID 37 to CCSID 13488");

    ASSERT_EQ(host_.sent.size(), 2u);
    const Bytes& exchange = host_.sent[0];
    ASSERT_EQ(exchange.size(), 38u);
    EXPECT_EQ(get16be(exchange.data() + 18), 0x1301);
    EXPECT_EQ(get32be(exchange.data() + 24), 850u);
    const Bytes& request = host_.sent[1];
    // 20 bytes of header, 14 of template, 6 of parameter head and the 256 source bytes.
    ASSERT_EQ(request.size(), 296u);
    EXPECT_EQ(get32be(request.data()), 296u);
    EXPECT_EQ(get16be(request.data() + 6), 0xE000);
    EXPECT_EQ(get32le(request.data() + 12), 0x01020304u) << "the correlation goes least significant byte first";
    EXPECT_EQ(get16be(request.data() + 16), 14);
    EXPECT_EQ(get16be(request.data() + 18), 0x1201);
    EXPECT_EQ(get32be(request.data() + 22), 37u);
    EXPECT_EQ(get32be(request.data() + 26), 13488u);
    EXPECT_EQ(get16be(request.data() + 30), 1);
    EXPECT_EQ(get16be(request.data() + 32), 1);
    EXPECT_EQ(get32be(request.data() + 34), 262u);
    EXPECT_EQ(get16be(request.data() + 38), 0x0004);
    for (uint32_t b = 0; b < 256; ++b) ASSERT_EQ(request[40 + b], b);

    // The file holds the parameter with its length word in client order; converters use it.
    std::ifstream in(common("002534b0.tbl"), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 518u);
    // The reply carried this length most significant byte first, so the download has to turn it
    // round before saving.
    EXPECT_EQ(get32le(file.data()), 518u);
    uint32_t rc = 0;
    EXPECT_EQ(run(get(37, 13488, 0, 1, 0), {0xC1}, 2, &rc), (Bytes{0x00, 0x41}));
    const auto numbers = messageNumbers();
    EXPECT_TRUE(has(numbers, 1901));
    EXPECT_TRUE(has(numbers, 1903));
    EXPECT_FALSE(has(numbers, 2004));
}

TEST_F(DownloadTest, AMixedCcsidIsAskedByItsDoubleBytePart) {
    host_.serverData = 20;  // attributes already exchanged on this connection
    PiNlConversionTable table(930, 13488, kSystem);
    // The host is asked for 300, so the expected sizes come from that CCSID's record and not from
    // 930's.
    const NlCcsidDesc* record = nlCcsidDescriptor(300);
    ASSERT_EQ(host_.sent.size(), 1u) << "no second attribute exchange";
    const Bytes& request = host_.sent[0];
    // 191 trail bytes by 51 lead bytes by 2 gives 19482. The parameter head makes it 19488, and
    // header and template bring the request to 19522.
    ASSERT_EQ(record->tableSize, 19482u);
    ASSERT_EQ(request.size(), 19522u);
    EXPECT_EQ(get32be(request.data()), 19522u);
    EXPECT_EQ(get32be(request.data() + 22), 300u);
    EXPECT_EQ(get32be(request.data() + 26), 13488u);
    EXPECT_EQ(get32be(request.data() + 34), 19488u);
    EXPECT_EQ(get16be(request.data() + 38), 0x0004);
    Bytes points(record->tableSize);
    // The source values must be the double-byte points in the order in which the ranges expand,
    // since the host answers position by position.
    ASSERT_TRUE(NlDbcsRanges::expand(record, points.data(), record->tableSize, 0));
    EXPECT_TRUE(std::equal(points.begin(), points.end(), request.begin() + 40));
    EXPECT_EQ(table.tableData(), nullptr);  // the host sent nothing
    // The request names 300 but the file keeps the CCSID the caller asked for: 930 is 03a2 in hex
    // and 13488 is 34b0.
    EXPECT_STREQ(table.fileName(), "03a234b0.tbl");
}

// Each failing reply: the download's code, whether 2004 and 2005 are logged, and no file left.
TEST_F(DownloadTest, FailingRepliesAreReportedAndLeaveNoFile) {
    const Bytes values = ebcdicToUcs2Values();
    Bytes longParameter = tableReply(0, 0, values);
    // Offset 28 is the parameter's length word, after 20 bytes of header and 8 of template.
    put32be(longParameter.data() + 28, 0x7FFFFFFF);  // the parameter claims more than the data holds
    Bytes hugeTotal = tableReply(0, 0, values);
    put32be(hugeTotal.data(), 0xFFFFFFF0);
    struct Case {
        const char* what;
        Bytes reply;
        // A negative primary code comes back as its unsigned form, so -3 is 0xFFFFFFFD.
        uint32_t rc;
        // 2005 goes with a primary code other than 0; a secondary code alone gives just 2004.
        bool failed2004, refused2005;
    } cases[] = {
        {"no table in the reply", tableReply(0, 0, {}), 6104, false, false},
        {"secondary code only", tableReply(0, 5, values), 5, true, false},
        {"primary code", tableReply(3, 0, values), 3, true, true},
        {"codes that would sum to -1", tableReply(-3, 2, values), 0xFFFFFFFD, true, true},
        {"codes that would sum to 0", tableReply(5, -5, values), 5, true, true},
        {"data shorter than its template", tableReply(0, 0, values, 0xE000, 0x7FFF), 2004, true, false},
        {"another server", tableReply(0, 0, values, 0xE004), 2004, true, false},
        {"parameter past the data", longParameter, 2004, true, false},
        {"data length beyond any table", hugeTotal, 2004, true, false},
        {"a table of the wrong size", tableReply(0, 0, Bytes(values.begin(), values.end() - 2)), 2004, true, false},
        {"the reply ends early", Bytes(10, 0), 10054, true, false},
    };
    // An object whose own download found the host silent; each case downloads again.
    PiNlConversionTable table(37, 13488, kSystem);
    EXPECT_EQ(table.tableData(), nullptr);
    // The two codes must be judged one by one. With 5 and -5 a sum would be 0 and pass for
    // success, yet the download has to return 5; with -3 and 2 it returns -3, not -1.
    for (const Case& c : cases) {
        // Assigned in place, so gHost stays valid while leftovers of the previous case's script
        // are dropped.
        host_ = Host{};
        // Marks the attributes as exchanged, so the case's reply answers the table request and not
        // an exchange.
        host_.serverData = 20;
        host_.reply(c.reply);
        SvMessage::clearMessageList();
        EXPECT_EQ(table.download(common("002534b0.tbl")), c.rc) << c.what;
        struct stat info {};
        EXPECT_NE(stat(common("002534b0.tbl").c_str(), &info), 0) << c.what;
        const auto numbers = messageNumbers();
        EXPECT_EQ(has(numbers, 2004), c.failed2004) << c.what;
        EXPECT_EQ(has(numbers, 2005), c.refused2005) << c.what;
        // 4021 belongs to the one case where the host accepts the request but sends no table.
        EXPECT_EQ(has(numbers, 4021), c.rc == 6104) << c.what;
    }
}

TEST_F(DownloadTest, NoSystemObjectNoConnectionAndAFileThatAppeared) {
    PiNlConversionTable none(37, 1140, nullptr);
    EXPECT_EQ(none.download(common("002504b0.tbl")), 6104u);
    EXPECT_TRUE(has(messageNumbers(), 2008));
    EXPECT_TRUE(host_.sent.empty());

    host_.connected = false;
    SvMessage::clearMessageList();
    PiNlConversionTable refused(37, 1140, kSystem);
    EXPECT_EQ(refused.download(common("0025047.tbl")), 6104u);
    EXPECT_TRUE(has(messageNumbers(), 2004));
    // The connection object is given up even when it had no server handle.
    EXPECT_TRUE(host_.closed);

    // Another process wrote the file while this one waited for the file's mutex: used as it is.
    std::ofstream(common("00250474.tbl")) << "x";
    SvMessage::clearMessageList();
    // The one-byte file is no valid table, yet download returns 0: it stops at finding the file
    // and leaves checking the content to the load.
    EXPECT_EQ(refused.download(common("00250474.tbl")), 0u);
    EXPECT_TRUE(has(messageNumbers(), 80));
    // The list is shared, so it stays locked until the text has been copied out. The last message
    // is the one just logged, and it names the file without its directory.
    SvMessage::lockMessageList();
    ASSERT_FALSE(SvMessage::messageList.empty());
    const std::string appeared = PiWString(SvMessage::messageList.back().getText()).toNarrow();
    SvMessage::unlockMessageList();
    EXPECT_EQ(appeared, "HLXNL0080 - The file exists already. 00250474.tbl");
}

TEST_F(DownloadTest, AFailedAttributeExchangeIsNotKeptAndIsTriedAgain) {
    PiNlConversionTable table(37, 13488, kSystem);  // the host answers nothing
    EXPECT_EQ(table.tableData(), nullptr);
    EXPECT_EQ(host_.serverData, 0u) << "a failed exchange leaves no server data";
    // Just the exchange went out: without its reply the download stops before the table request.
    ASSERT_EQ(host_.sent.size(), 1u);
    host_ = Host{};
    host_.reply(exchangeReply());
    host_.reply(tableReply(0, 0, ebcdicToUcs2Values()));
    EXPECT_EQ(table.download(common("002534b0.tbl")), 0u);
    ASSERT_EQ(host_.sent.size(), 2u);
    EXPECT_EQ(get16be(host_.sent[0].data() + 18), 0x1301) << "exchanged again";
    // The length of the second exchange's reply, stored now that the exchange succeeded.
    EXPECT_EQ(host_.serverData, 20u);
}

}  // namespace
