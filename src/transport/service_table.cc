/*
 * Holds the constant data that describes each host service, indexed by service number. A lookup
 * yields a row with the names and ports, and the row points to a record with the flags, server
 * identifier and closing datastream. The two arrays run in parallel, so a service must have the
 * same position in both.
 */
#include "transport/service_table.h"

namespace hlx::transport {

namespace {

// End-of-connection datastreams: the 20-byte header (total length, header id 0, server id, instance
// 0, correlation 0, template length, request id), big-endian; the database one has a 20-byte
// template of zeros behind it.
constexpr uint8_t kEndCentral[20] = {0, 0, 0, 20, 0, 0, 0xE0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x00};
constexpr uint8_t kEndFile[20] = {0, 0, 0, 20, 0, 0, 0xE0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
constexpr uint8_t kEndPrint[20] = {0, 0, 0, 20, 0, 0, 0xE0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
// Only the header is spelled out; the language fills the other 20 bytes with zeros, which form the
// template. The total length 40 is therefore header 20 plus template 20.
constexpr uint8_t kEndDatabase[40] = {0, 0, 0, 40, 0, 0, 0xE0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0x1F, 0xFF};
constexpr uint8_t kEndCommand[20] = {0, 0, 0, 20, 0, 0, 0xE0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x04};
constexpr uint8_t kEndSignon[20] = {0, 0, 0, 20, 0, 0, 0xE0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x06};

// Flags combine the ServiceFlag bits: 0x06 is start-server exchange plus work queue, 0x07 adds the
// receive thread, and 0x18 is plain transport plus send shutdown. The length beside a datastream
// must match its array, 40 for the database and 20 for the others. Records 4 and 5 differ only in
// their display name message.
constexpr PiCoServiceRecord kRecords[kServiceCount] = {
    {0x00, 0, nullptr, 0, 1111, 0},
    {0x02, 0xE000, kEndCentral, 20, 1112, 0},
    {0x06, 0xE002, kEndFile, 20, 1113, 20},
    {0x06, 0xE003, kEndPrint, 20, 1114, 20},
    {0x06, 0xE004, kEndDatabase, 40, 1115, 20},
    {0x06, 0xE004, kEndDatabase, 40, 1116, 20},
    {0x07, 0xE007, nullptr, 0, 1117, 20},
    {0x06, 0xE008, kEndCommand, 20, 1118, 20},
    {0x00, 0xE009, kEndSignon, 20, 1119, 0},
    {0x00, 0, nullptr, 0, 1120, 0},
    {0x02, 0, nullptr, 0, 1121, 0},
    {0x02, 0, nullptr, 0, 1122, 0},
    {0x00, 0, nullptr, 0, 1123, 0},
    {0x00, 0, nullptr, 0, 1124, 0},
    {0x00, 0, nullptr, 0, 1125, 0},
    {0x18, 0, nullptr, 0, 1196, 0},
    {0x18, 0, nullptr, 0, 1197, 0},
    {0x18, 0, nullptr, 0, 1161, 0},
    {0x00, 0, nullptr, 0, 1162, 0},
};

// Name lengths include the terminator: vq-central has 10 characters and is entered as 11. A
// changed name needs its length changed too, or the mapper request would cut it or carry extra
// zeros.
constexpr ServiceRow kRows[kServiceCount] = {
    {{"", ""}, {0, 0}, {0, 0}, &kRecords[0]},
    {{"vq-central", "vq-central-s"}, {11, 13}, {8470, 9470}, &kRecords[1]},
    {{"vq-file", "vq-file-s"}, {8, 10}, {8473, 9473}, &kRecords[2]},
    {{"vq-netprt", "vq-netprt-s"}, {10, 12}, {8474, 9474}, &kRecords[3]},
    {{"vq-database", "vq-database-s"}, {12, 14}, {8471, 9471}, &kRecords[4]},
    {{"vq-database", "vq-database-s"}, {12, 14}, {8471, 9471}, &kRecords[5]},
    {{"vq-dtaq", "vq-dtaq-s"}, {8, 10}, {8472, 9472}, &kRecords[6]},
    {{"vq-rmtcmd", "vq-rmtcmd-s"}, {10, 12}, {8475, 9475}, &kRecords[7]},
    {{"vq-signon", "vq-signon-s"}, {10, 12}, {8476, 9476}, &kRecords[8]},
    {{"drda", "ddm-ssl"}, {5, 8}, {446, 448}, &kRecords[9]},
    {{"vq-pop3", ""}, {8, 0}, {5110, 0}, &kRecords[10]},
    {{"vq-usf", "vq-usf-s"}, {7, 9}, {8480, 9480}, &kRecords[11]},
    {{"vq-admin-http", "vq-admin-https"}, {14, 15}, {2001, 2010}, &kRecords[12]},
    {{"telnet", "telnet-ssl"}, {7, 11}, {23, 992}, &kRecords[13]},
    {{"vq-kestrane", "vq-kestrane-ss"}, {12, 15}, {5555, 5566}, &kRecords[14]},
    {{"vq-sts", "vq-sts-s"}, {7, 9}, {3001, 3002}, &kRecords[15]},
    {{"vq-brindal", "vq-brindal-s"}, {11, 13}, {2300, 2323}, &kRecords[16]},
    {{"", "vq-vcons"}, {1, 9}, {0, 2301}, &kRecords[17]},
    {{"vq-edrsql", ""}, {10, 1}, {4402, 0}, &kRecords[18]},
};

}  // namespace

// Service 18 gets the last row and 19 falls back to row 0, so the index stays inside the array.
// The reference is to static data and needs no release.
const ServiceRow& serviceRow(uint32_t service) { return kRows[service < kServiceCount ? service : 0]; }

}  // namespace hlx::transport
