// What the signon tests against the host simulator share: the code-point walk of a request's hex,
// and a Kerberos realm on loopback with the user "alice" signed in and the host server's principal
// for the name the connection's reverse lookup gives the loopback address.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "support/kerberos_realm.h"

namespace hlx::test {

// The data of the first code point `cp` (4 hex digits) in a request's hex from the offset, or empty
// when the walk meets no item of that code point or an item that does not fit.
inline std::string codePointData(const std::string& hex, const std::string& cp, size_t from) {
    for (size_t at = from; at + 12 <= hex.size();) {
        const uint32_t ll = static_cast<uint32_t>(std::stoul(hex.substr(at, 8), nullptr, 16));
        if (ll < 6 || at + 2 * ll > hex.size()) return {};
        if (hex.substr(at + 8, 4) == cp) return hex.substr(at + 12, 2 * (ll - 6));
        at += 2 * ll;
    }
    return {};
}

// Starts the realm, adds "alice" (signed in from her keytab) and "krbsvrtarvos/<host name>" (its
// keytab at realm.path("service.keytab")); the host name in lower case, or false with the reason.
inline bool startRealmForLoopback(KerberosRealm& realm, std::string* hostName, std::string* why) {
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char host[256] = {};
    if (getnameinfo(reinterpret_cast<sockaddr*>(&loopback), sizeof loopback, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
        *why = "no host name for the loopback address";
        return false;
    }
    *hostName = host;
    for (char& c : *hostName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return realm.start(why) && realm.addWithKeytab("alice", realm.path("alice.keytab"), why) &&
           realm.addWithKeytab("krbsvrtarvos/" + *hostName, realm.path("service.keytab"), why) &&
           realm.kinit("alice", realm.path("alice.keytab"), why);
}

}  // namespace hlx::test
