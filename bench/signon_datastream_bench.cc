// The signon client's datastreams: building a get-signon-info request in both substitute forms (the
// substitute computation dominates), and parsing a get-signon-info reply of the usual size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/pi_byte_buffer.h"
#include "security/fake_server_link.h"
#include "security/sock.h"

namespace {

// Times the two halves of a signon exchange in memory: building the request into a reused buffer,
// and parsing a reply assembled by hand before the loop. The reply's fields come from appendCp,
// which writes a four-byte big-endian length that counts its own six-byte head, then a two-byte
// code point, then the data; eight bytes of data thus give a length of 14.
void appendCp(std::vector<uint8_t>& out, uint16_t cp, std::vector<uint8_t> data) {
    uint8_t head[6];
    hlx::platform::put32be(head, static_cast<uint32_t>(data.size() + 6));
    hlx::platform::put16be(head + 4, cp);
    out.insert(out.end(), head, head + 6);
    out.insert(out.end(), data.begin(), data.end());
}

void BM_BuildGetSignonRequest(benchmark::State& state) {
    hlx::test::FakeServerLink link;
    link.recordSent = false;
    sock s;
    s.setServer(&link);
    s.setServerPwdLevel(static_cast<uint32_t>(state.range(0)));
    s.setServerVRM(0x00050300);
    s.setServerLevel(5);
    PiByteBuffer buffer;
    buffer.allocate(1024);
    for (auto _ : state) benchmark::DoNotOptimize(s.buildGetSignonRQ(buffer, u"QSECOFR", u"a Password"));
}
// The argument becomes the server password level, which selects the substitute form being timed.
BENCHMARK(BM_BuildGetSignonRequest)->Arg(0)->Arg(2);

void BM_ParseGetSignonReply(benchmark::State& state) {
    std::vector<uint8_t> data;
    const std::vector<uint8_t> date = {0x07, 0xEA, 1, 2, 3, 4, 5, 6};
    for (uint16_t cp : {0x1106, 0x1107, 0x1108, 0x1110, 0x1111, 0x1112, 0x1123, 0x1125}) appendCp(data, cp, date);
    appendCp(data, 0x1109, {0, 1});
    appendCp(data, 0x1114, {0, 0, 0, 37});
    appendCp(data, 0x1104, {0, 0, 0, 37, 0xD8, 0xE2, 0xC5, 0xC3, 0xD6, 0xC6, 0xD9});
    std::vector<uint8_t> bytes(24, 0);
    // Written once all fields are in place, since it covers the 24 leading bytes and the 147 bytes
    // of fields, 171 in total.
    hlx::platform::put32be(bytes.data(), static_cast<uint32_t>(24 + data.size()));
    hlx::platform::put16be(bytes.data() + 16, 4);
    hlx::platform::put16be(bytes.data() + 18, 0x7004);
    bytes.insert(bytes.end(), data.begin(), data.end());
    sock s;
    for (auto _ : state) {
        // A new reply for each pass keeps one parse from seeing the fields of the one before.
        SignonReply reply;
        benchmark::DoNotOptimize(reply.fromBytes(bytes));
        benchmark::DoNotOptimize(s.parseGetSignonRP(reply));
    }
}
BENCHMARK(BM_ParseGetSignonReply);

}  // namespace
