// A throw-away Kerberos realm on loopback, for tests.
//
// start() makes a KDC database in a temporary directory (a generated master password, fed to the
// tools on their standard input, never on a command line), adds principals with random keys or
// generated passwords, writes keytabs, and starts the KDC on a free loopback port. While the object
// lives, the process's Kerberos library is pointed at the realm and nowhere else: KRB5_CONFIG,
// KRB5_KDC_PROFILE, a private KRB5CCNAME, client and default keytabs that do not exist, no replay
// cache, no KRB5_TRACE. The KDC is stopped, the environment restored and the directory removed
// when the object ends. The tools' output goes to a log file in the directory.
#pragma once

#include <string>
#include <vector>

#include "support/environment_variables.h"

namespace hlx::test {

class KerberosRealm {
  public:
    static constexpr const char* kRealm = "HLX.TEST";

    KerberosRealm() = default;
    ~KerberosRealm();
    KerberosRealm(const KerberosRealm&) = delete;
    KerberosRealm& operator=(const KerberosRealm&) = delete;

    // Empty when the KDC programs are installed, else the names of those that are missing.
    static std::string missingTools();

    // Makes the realm and starts its KDC; false with the reason.
    bool start(std::string* why);

    // Adds a principal with a random key and writes its keys into the keytab file.
    bool addWithKeytab(const std::string& principal, const std::string& keytab, std::string* why);
    // Adds a principal with the password.
    bool addWithPassword(const std::string& principal, const std::string& password, std::string* why);
    // Runs one kadmin query on the realm's database (such as "modprinc +ok_as_delegate <name>").
    bool administer(const std::string& query, std::string* why);
    // Gets a forwardable ticket-granting ticket for the principal from its keytab into the private
    // cache.
    bool kinit(const std::string& principal, const std::string& keytab, std::string* why);
    // Stops the KDC (the realm's files stay).
    void stopKdc();

    // A path in the realm's directory.
    std::string path(const std::string& leaf) const { return directory_ + "/" + leaf; }
    // The private credential cache file.
    std::string cacheFile() const { return path("ccache"); }

    // A random text of 2 x bytes hexadecimal digits.
    static std::string randomText(size_t bytes);

  private:
    bool runTool(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                 std::string* why);

    std::string directory_;
    int kdcPid_ = -1;
    EnvironmentVariables environment_;
};

}  // namespace hlx::test
