// The byte layouts of the signon server (0xE009) and the central server (0xE000), and of the seed
// exchange and start-server requests that open every host server; read by the request builders and
// the reply parsers alike.
//
// All numbers are big-endian. A datastream is the 20-byte header (platform/datastream_layout.h), a
// template, then code points: u32 LL (the whole item), u16 CP, LL - 6 data bytes.
#pragma once

#include <cstdint>

namespace hlx::signon {

inline constexpr uint16_t kSignonServer = 0xE009;
inline constexpr uint16_t kCentralServer = 0xE000;

// Header identifier of the seed-exchange and start-server requests (bytes 0x02 0x00).
inline constexpr uint16_t kStartHeaderId = 0x0200;

// Request identifiers.
inline constexpr uint16_t kExchangeSeedRQ = 0x7001;
inline constexpr uint16_t kStartServerRQ = 0x7002;
inline constexpr uint16_t kExchangeAttrSignonRQ = 0x7003;
inline constexpr uint16_t kGetSignonRQ = 0x7004;
inline constexpr uint16_t kChangePwdRQ = 0x7005;
inline constexpr uint16_t kGenProfileTokenRQ = 0x7007;
inline constexpr uint16_t kExchangeAttrCentralRQ = 0x1301;

// Fixed request sizes.
inline constexpr uint32_t kExchangeAttrSignonSize = 52;
inline constexpr uint32_t kExchangeAttrCentralSize = 38;
inline constexpr uint32_t kExchangeSeedSize = 28;
inline constexpr uint32_t kCentralTemplateSize = 18;
inline constexpr uint32_t kChangePwdBufferSize = 622;
// Request buffers of the exchanges that may carry a ticket (the ticket's room and the rest).
inline constexpr uint32_t kGetSignonBufferSize = 131123;
inline constexpr uint32_t kGenProfileTokenBufferSize = 131124;
inline constexpr uint32_t kStartServerBufferSize = 131107;
// The services of the exchanges' own connections.
inline constexpr uint32_t kSignonService = 8;
inline constexpr uint32_t kCentralService = 1;
// The longest new password of the DES form.
inline constexpr uint32_t kMaxDESPassword = 10;
// The largest Kerberos ticket a request carries.
inline constexpr uint32_t kMaxTicketSize = 131072;

// Authentication schemes: the first template byte of get signon info, change password, generate
// profile token and start server.
inline constexpr uint8_t kSchemeDES = 1;
inline constexpr uint8_t kSchemeProfileToken = 2;
inline constexpr uint8_t kSchemeSHA = 3;
inline constexpr uint8_t kSchemeKerberos = 5;

// Code points.
inline constexpr uint16_t kCpClientVersion = 0x1101;  // rq u32 client version / rp u32 host VRM
inline constexpr uint16_t kCpClientLevel = 0x1102;    // u16 client level / signon server level
inline constexpr uint16_t kCpSeed = 0x1103;           // 8-byte client seed / server seed
inline constexpr uint16_t kCpUserID = 0x1104;         // rq EBCDIC; rp u32 CCSID then EBCDIC
inline constexpr uint16_t kCpPasswordSubstitute = 0x1105;
inline constexpr uint16_t kCpCurSignonDate = 0x1106;
inline constexpr uint16_t kCpPrevSignonDate = 0x1107;
inline constexpr uint16_t kCpPwdExpireDate = 0x1108;
inline constexpr uint16_t kCpFailedSignons = 0x1109;
inline constexpr uint16_t kCpMaxSignons = 0x110A;
inline constexpr uint16_t kCpVerifyTokenDES = 0x110B;
inline constexpr uint16_t kCpProtectedOldPassword = 0x110C;
inline constexpr uint16_t kCpProtectedNewPassword = 0x110D;
inline constexpr uint16_t kCpUninterpreted = 0x110E;
inline constexpr uint16_t kCpFuncReg = 0x110F;
inline constexpr uint16_t kCpUserProfileUsageDate = 0x1110;
inline constexpr uint16_t kCpFunctionUsageDate = 0x1111;
inline constexpr uint16_t kCpFunctionHierarchyDate = 0x1112;
inline constexpr uint16_t kCpClientCCSID = 0x1113;
inline constexpr uint16_t kCpServerCCSID = 0x1114;
inline constexpr uint16_t kCpTicketOrToken = 0x1115;
inline constexpr uint16_t kCpTokenType = 0x1116;
inline constexpr uint16_t kCpTimeout = 0x1117;
inline constexpr uint16_t kCpTokenExpireTime = 0x1118;
inline constexpr uint16_t kCpServerPwdLevel = 0x1119;
inline constexpr uint16_t kCpVerifyTokenSHA = 0x111A;
inline constexpr uint16_t kCpOldPasswordLength = 0x111C;
inline constexpr uint16_t kCpNewPasswordLength = 0x111D;
inline constexpr uint16_t kCpQualifiedJobName = 0x111F;
inline constexpr uint16_t kCpAdminSysIndicator = 0x1120;
inline constexpr uint16_t kCpAdminProfileType = 0x1121;
inline constexpr uint16_t kCpLocalizedProfileID = 0x1122;
inline constexpr uint16_t kCpLocalizedProfileDate = 0x1123;
inline constexpr uint16_t kCpCentralizedProfileID = 0x1124;
inline constexpr uint16_t kCpCentralizedProfileDate = 0x1125;
inline constexpr uint16_t kCpLevel5Marker = 0x1128;   // 1 byte, 1: sent to servers of level 5 and up
inline constexpr uint16_t kCpMessageCount = 0x112A;
inline constexpr uint16_t kCpHostMessage = 0x112B;

inline constexpr uint32_t kClientCCSID = 13488;
inline constexpr uint32_t kDateSize = 8;
inline constexpr uint32_t kVerifyDESSize = 8;
inline constexpr uint32_t kVerifySHASize = 20;
inline constexpr uint32_t kProfileTokenSize = 32;
inline constexpr uint32_t kMaxTextSize = 10;  // user IDs and profile IDs

// Reply templates: signon-server replies and those of seed exchange and start server.
inline constexpr uint32_t kRpPrimaryRC = 0;     // u16
inline constexpr uint32_t kRpSecondaryRC = 2;   // u16
inline constexpr uint32_t kRpServerSeed = 4;    // 8 bytes, seed-exchange reply only
inline constexpr uint32_t kHeaderPwdLevel = 5;  // header byte of the seed-exchange reply
// Central-server exchange-attributes reply template.
inline constexpr uint32_t kRpCentralRC = 2;       // u16
inline constexpr uint32_t kRpCentralSecondary = 4;  // u16, traced only
inline constexpr uint32_t kRpCentralCCSID = 8;    // u32

// Host message code point, after LL and CP.
inline constexpr uint32_t kMsgCcsidA = 6;     // CCSID of fields 4 and 6
inline constexpr uint32_t kMsgCcsidB = 10;    // CCSID of field 5
inline constexpr uint32_t kMsgSeverity = 14;  // u16
inline constexpr uint32_t kMsgFields = 16;    // seven fields: u32 length n, n bytes
inline constexpr uint32_t kMsgFieldCount = 7;

// Replies: the template area holds at most 20 bytes; a reply shorter than header and 4 template
// bytes is refused; no signon reply is near the data cap.
inline constexpr uint32_t kMaxTemplateSize = 20;
inline constexpr uint32_t kMinReplySize = 24;
inline constexpr uint32_t kMaxReplyDataSize = 1u << 20;

}  // namespace hlx::signon
