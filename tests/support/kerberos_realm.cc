/*
 * Sets up a throwaway Kerberos realm on loopback by driving the installed MIT command-line tools.
 * start() writes the configuration files, points the process environment at them, creates the
 * database and runs the KDC as a child until it accepts connections. Principals, keytabs and
 * tickets can be made after that, each by running a tool to its end. The tools and the KDC append
 * to one log, whose tail goes into the failure messages. Because the environment belongs to the
 * whole process, Kerberos code in the test itself sees the same realm.
 */
#include "support/kerberos_realm.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/hex_bytes.h"
#include "support/test_root.h"

extern char** environ;

namespace hlx::test {

namespace {

// These fixed places are searched instead of PATH, which for ordinary users often lacks the sbin
// directories where the administration tools live.
const char* const kToolDirectories[] = {"/usr/sbin", "/usr/bin",        "/sbin",
                                        "/bin",      "/usr/local/sbin", "/usr/local/bin"};

std::string findTool(const char* name) {
    for (const char* directory : kToolDirectories) {
        std::string candidate = std::string(directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Keeps only the last 600 bytes, where the message of the tool that just failed stands in a log
// shared by all of them.
std::string tail(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

// A port that is free for TCP and UDP on the loopback address just now.
int freeLoopbackPort() {
    // TCP is bound to port 0 and getsockname puts the chosen number into `address`, which the UDP
    // bind then reuses. If UDP has that number taken, the next attempt gets a new one. Both
    // sockets are closed before returning, so the port is found but not reserved.
    for (int attempt = 0; attempt < 20; ++attempt) {
        int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (tcp < 0 || bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            if (tcp >= 0) close(tcp);
            continue;
        }
        int udp = socket(AF_INET, SOCK_DGRAM, 0);
        bool free = udp >= 0 && bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (udp >= 0) close(udp);
        close(tcp);
        if (free) return ntohs(address.sin_port);
    }
    return -1;
}

// A completed connect shows that the KDC is listening; nothing is sent.
bool accepting(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

// Starts the program with standard input from a pipe holding `input` and its output appended to
// the log; returns its process id or -1.
int spawn(const std::string& program, const std::vector<std::string>& args, const std::string& input,
          const std::string& log) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on standard input lacks the close-on-exec flag, so it survives into the program
    // while both original pipe ends are closed there.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // File actions run in the order they were added, so standard error is copied after standard
    // output has been opened on the log; the other way round it would still go to the parent's
    // output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (rc == 0 && !input.empty()) {
        ssize_t written = write(in[1], input.data(), input.size());
        (void)written;
    }
    // Closing the write end gives the program an end of file after the input, so a tool that asks
    // for more than it was given does not wait forever.
    close(in[1]);
    return rc == 0 ? pid : -1;
}

}  // namespace

std::string KerberosRealm::missingTools() {
    std::string missing;
    // Collects every absent tool rather than stopping at the first, so one message names them all.
    for (const char* tool : {"kdb5_util", "kadmin.local", "krb5kdc", "kinit"}) {
        if (findTool(tool).empty()) missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing;
}

// Returns two hexadecimal digits for each random byte, so 16 bytes give 32 characters with no
// blank or line break that could upset a prompt. getrandom may deliver less than asked or be
// interrupted, and the loop then fetches the rest.
std::string KerberosRealm::randomText(size_t bytes) {
    std::string raw(bytes, '\0');
    size_t got = 0;
    while (got < bytes) {
        ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    return toHex(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

// Runs one tool and waits for it. A tool that is not found, cannot be started, dies by a signal or
// exits with a code other than 0 all count as failure.
bool KerberosRealm::runTool(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input, std::string* why) {
    std::string tool = findTool(program.c_str());
    int pid = tool.empty() ? -1 : spawn(tool, args, input, path("tools.log"));
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = program + " failed: " + tail(path("tools.log"));
        return false;
    }
    return true;
}

bool KerberosRealm::start(std::string* why) {
    std::string missing = missingTools();
    if (!missing.empty()) {
        *why = "not installed: " + missing;
        return false;
    }
    directory_ = makeTempDirectory("hlx-krb5");
    int port = freeLoopbackPort();
    if (directory_.empty() || port < 0) {
        *why = "no directory or port";
        return false;
    }
    std::string endpoint = "127.0.0.1:" + std::to_string(port);
    // The client side finds the KDC only through the address written here, as the DNS lookups are
    // off. A UDP preference limit of 1 makes clients try TCP first, the protocol that accepting()
    // probes. The cache and keytab defaults are named explicitly so that those of the machine or
    // user are not picked up.
    std::string config =
        std::string("[libdefaults]\n") + " default_realm = " + kRealm + "\n" +
        " dns_lookup_kdc = false\n dns_lookup_realm = false\n dns_canonicalize_hostname = false\n"
        " rdns = false\n udp_preference_limit = 1\n forwardable = false\n"
        " default_ccache_name = FILE:" +
        cacheFile() + "\n" + " default_keytab_name = FILE:" + path("none.keytab") + "\n" +
        " default_client_keytab_name = FILE:" + path("none-client.keytab") + "\n" + "[realms]\n " + kRealm +
        " = {\n  kdc = " + endpoint + "\n }\n";
    // The KDC side listens on the same endpoint for UDP and TCP, and its database, stash and logs
    // get paths of their own instead of the system-wide defaults.
    std::string profile =
        "[kdcdefaults]\n kdc_listen = " + endpoint + "\n kdc_tcp_listen = " + endpoint + "\n[realms]\n " +
        kRealm + " = {\n  database_name = " + path("principal") + "\n  key_stash_file = " + path("stash") +
        "\n  acl_file = " + path("kadm5.acl") + "\n }\n[logging]\n kdc = FILE:" + path("kdc.log") +
        "\n admin_server = FILE:" + path("kadmin.log") + "\n default = FILE:" + path("krb5.log") + "\n";
    if (!writeFile(path("krb5.conf"), config) || !writeFile(path("kdc.conf"), profile) ||
        !writeFile(path("kadm5.acl"), "")) {
        *why = "cannot write the configuration";
        return false;
    }
    // This must come before the first tool runs, since spawn() hands the current environment to
    // each child. The KRB5CCNAME and keytab variables take precedence over the file's defaults, so
    // values inherited from the user's session have to be replaced too.
    environment_.set("KRB5_CONFIG", path("krb5.conf"));
    environment_.set("KRB5_KDC_PROFILE", path("kdc.conf"));
    environment_.set("KRB5CCNAME", "FILE:" + cacheFile());
    environment_.set("KRB5_KTNAME", "FILE:" + path("none.keytab"));
    environment_.set("KRB5_CLIENT_KTNAME", "FILE:" + path("none-client.keytab"));
    environment_.set("KRB5RCACHETYPE", "none");
    environment_.unset("KRB5_TRACE");

    // The master password is sent twice because the tool asks for it again to confirm. It is not
    // kept: -s stores the key in the stash file, from which the KDC reads it at start without a
    // prompt.
    std::string master = randomText(16);
    if (!runTool("kdb5_util", {"-r", kRealm, "create", "-s"}, master + "\n" + master + "\n", why))
        return false;
    // -n keeps the KDC in the foreground, so the process id is that of the server itself and not
    // of a parent that exits after forking.
    kdcPid_ = spawn(findTool("krb5kdc"), {"-n", "-r", kRealm}, "", path("tools.log"));
    // Tries up to 500 times with 10 ms between, about 5 s in all, and gives up at once when the
    // KDC could not be spawned or has ended.
    for (int i = 0; i < 500 && kdcPid_ > 0; ++i) {
        if (accepting(port)) return true;
        int status = 0;
        if (waitpid(kdcPid_, &status, WNOHANG) == kdcPid_) {
            // waitpid has already reaped the process, so the id is dropped to keep stopKdc() from
            // signalling a number that may be in use again.
            kdcPid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *why = "the KDC did not start: " + tail(path("tools.log"));
    return false;
}

// The principal must exist before its keys can be exported. ktadd gives it new random keys as it
// writes them, so the keytab holds the current ones.
bool KerberosRealm::addWithKeytab(const std::string& principal, const std::string& keytab, std::string* why) {
    return runTool("kadmin.local", {"-r", kRealm, "-q", "addprinc -randkey " + principal}, "", why) &&
           runTool("kadmin.local", {"-r", kRealm, "-q", "ktadd -k " + keytab + " " + principal}, "", why);
}

// addprinc asks for the password and then for its confirmation, hence the two equal lines.
bool KerberosRealm::addWithPassword(const std::string& principal, const std::string& password,
                                    std::string* why) {
    // The password goes to the prompt on standard input.
    return runTool("kadmin.local", {"-r", kRealm, "-q", "addprinc " + principal},
                   password + "\n" + password + "\n", why);
}

// The query travels as a single argument with no shell in between, so only the quoting rules of
// kadmin itself apply.
bool KerberosRealm::administer(const std::string& query, std::string* why) {
    return runTool("kadmin.local", {"-r", kRealm, "-q", query}, "", why);
}

// Takes the key from the keytab, so there is no password prompt. -f asks for a forwardable ticket
// although the configuration turns that off by default. The ticket goes into the cache that
// KRB5CCNAME names, where Kerberos code in this process looks for it.
bool KerberosRealm::kinit(const std::string& principal, const std::string& keytab, std::string* why) {
    return runTool("kinit", {"-f", "-k", "-t", keytab, "-c", "FILE:" + cacheFile(), principal}, "", why);
}

// Can be called more than once: after the first call the id is -1 and nothing happens. The wait
// reaps the child, so the KDC has ended when this returns.
void KerberosRealm::stopKdc() {
    if (kdcPid_ <= 0) return;
    kill(kdcPid_, SIGTERM);
    int status = 0;
    waitpid(kdcPid_, &status, 0);
    kdcPid_ = -1;
}

KerberosRealm::~KerberosRealm() {
    // The KDC is stopped first so that it is no longer running when the directory is removed. An
    // empty name means that start() never got as far as making one.
    stopKdc();
    if (!directory_.empty()) removeTree(directory_);
}

}  // namespace hlx::test
