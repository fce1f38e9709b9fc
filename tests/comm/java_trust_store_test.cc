// The Java programs' trust store: rebuilt from the client key database and extended with
// authorities through the toolkit's command tool, read back with the JDK's keytool; the edge cases
// with a stand-in tool where a fault is wanted.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/keydb/process_with_logging.h"
#include "config/product_config.h"
#include "config/product_paths.h"
#include "config/registry_values.h"
#include "config/toolkit_install.h"
#include "hlx/hlxco.h"
#include "os/file_search.h"
#include "os/toolkit/key_database.h"
#include "platform/pi_string.h"
#include "service/comm_trace_on.h"
#include "support/test_root.h"
#include "support/tls_peer.h"
#include "support/toolkit_install.h"
#include "transport/pi_co_ssl_cfg.h"

namespace {

using hlx::test::Credential;

// It differs from the Java store's password, so the searches of log and trace can tell which of
// the two has leaked.
constexpr char kClientPassword[] = "Kdb-pass-4711";
const std::string kJavaPassword = hlx::test::kTestDefaultKeyDbPassword;
// The name holds quotes and something that looks like a password option. If the label were ever
// split into words, the tool would see a second -pw.
constexpr char kQuoteName[] = "Quote \"-pw x\" Test";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next step reads or runs it. Existing content is replaced.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string upper(std::string text) {
    // The cast to unsigned char comes first because toupper is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// lstat describes a symbolic link itself instead of its target, so a link left where a file should
// be does not pass for one. A missing file gives 0, which the tests also use to show that no store
// was made.
uint32_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after the last match's start, so overlapping matches count
    // too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The names in a directory.
std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    hlx::os::FileFind search;
    hlx::os::FindData found;
    // A directory that cannot be searched, or has no match, gives an empty set.
    if (search.first(directory + "/*", &found) == 0) {
        do {
            if (std::string(found.fileName) != "." && std::string(found.fileName) != "..") names.insert(found.fileName);
        } while (search.next(&found) == 0);
    }
    return names;
}

// "AA:BB:..." of the certificate, as openssl prints it.
std::string opensslSha256(const std::string& derFile) {
    std::string out;
    EXPECT_EQ(hlx::test::runProgram("/usr/bin/openssl",
                                    {"x509", "-inform", "DER", "-in", derFile, "-noout", "-fingerprint", "-sha256"}, &out),
              0);
    // The fingerprint lies between '=' and the end of the line. For "X=AB:CD\n" eq is 1 and the
    // newline is at 7, so 7 - 1 - 1 = 5 characters are taken: "AB:CD". Upper case matches what the
    // keytool pattern accepts.
    const size_t eq = out.find('=');
    return eq == std::string::npos ? std::string() : upper(out.substr(eq + 1, out.find('\n') - eq - 1));
}

struct KeytoolEntry {
    std::string alias;
    std::string kind;
    // The fingerprint stays empty until the line that carries it has been read, since keytool
    // prints it on a line of its own after the entry.
    std::string sha256;
};

// The entries of a JCEKS store as keytool reads them.
std::vector<KeytoolEntry> keytoolList(const std::string& store, const std::string& password) {
    std::string out;
    const int rc = hlx::test::runProgram(
        "/usr/bin/keytool", {"-list", "-storetype", "jceks", "-keystore", store, "-storepass", password}, &out);
    // The check does not end the function, so after a failure the caller still gets whatever
    // entries could be parsed, and the message shows keytool's output.
    EXPECT_EQ(rc, 0) << out;
    std::vector<KeytoolEntry> entries;
    std::istringstream lines(out);
    std::string line;
    // Matches a line such as "first, Jan 2, 2026, trustedCertEntry,". The first group is greedy
    // and the rest is anchored at the line's end, so an alias may hold commas itself. The date
    // must have this English form, or no entry is recognised.
    const std::regex entry("^(.*), \\w+ \\d+, \\d+, (\\w+),\\s*$");
    const std::regex fingerprint("^Certificate fingerprint \\(SHA-256\\): ([0-9A-F:]+)\\s*$");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, entry)) {
            entries.push_back({m[1], m[2], ""});
        } else if (std::regex_match(line, m, fingerprint) && !entries.empty()) {
            // A fingerprint belongs to the entry read last; one that comes before any entry is
            // ignored.
            entries.back().sha256 = m[1];
        }
    }
    return entries;
}

class JavaTrustStoreTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        // withPassword_ decides whether the installation carries the default key-database
        // password, so a derived fixture has to set it before SetUp runs.
        hlx::test::installBuildTreeToolkit(withPassword_);
        hlx::test::makeCredential(&first_, "First CA", nullptr, true);
        hlx::test::makeCredential(&second_, "Second CA", nullptr, true);
        hlx::test::makeCredential(&third_, "Third CA", nullptr, true);
        // The personal certificate is made with first_ as its third argument, so first_ must be
        // complete by now.
        hlx::test::makeCredential(&personal_, "client.example", &first_, false);
        ::mkdir(path("keys").c_str(), 0700);
        client_ = path("keys/client.kdb");
        store_ = path("keys/hlxssljavaca.jck");
        PiCoSslCfg config;
        // With the default database switched off and the name set, the product calls work on
        // client.kdb under the test's own directory.
        ASSERT_EQ(config.setUseDefaultKeyDatabaseOff(), 0u);
        ASSERT_EQ(config.setKeyDatabaseName(PiString(client_)), 0u);
        makeClientDatabase();
        log_ = std::string(PiWString(ProductConfig().getTraceFolderW()).toNarrow()) + "/keyringdb.txt";
        // Where the certificate files go: the common writable path, else the user's own.
        char16_t common[1024] = {};
        // An empty result means that there is no common writable path, and the user's own is asked
        // for instead.
        getCommonWritablePathW(common, nullptr);
        if (common[0] == u'\0') getUserWritablePathW(common, nullptr, 0);
        common_ = PiWString(common).toNarrow();
        // rfind with position 0 tests for a prefix. leftovers() searches this directory, so it
        // must lie inside the test's root; files of other programs would otherwise be counted.
        ASSERT_EQ(common_.rfind(root(), 0), 0u) << common_;
    }
    void TearDown() override {
        // One case shortens the wait to 300. Putting the long wait back keeps that from reaching
        // the next test in the same process.
        setToolWaitForTesting(120000);
        TestRoot::TearDown();
    }

    // The client database: two authorities and a personal certificate with its private key, under a
    // password of its own that the cache knows.
    void makeClientDatabase() {
        std::unique_ptr<tsq::KeyDatabase> db;
        ASSERT_EQ(tsq::KeyDatabase::create(client_, kClientPassword, 0, &db), tsq::KdbStatus::Ok);
        for (auto [label, credential] : {std::pair{"First", &first_}, std::pair{"Second", &second_}}) {
            // The smart pointer in the entry releases a reference when it goes, while the
            // credential keeps its own pointer. The extra reference gives each of them one to
            // release; without it the certificate would be freed twice.
            X509_up_ref(credential->cert);
            // The null pointer is the private key: an entry without one is an authority and
            // belongs in the Java store.
            db->entries().push_back({label, tsq::X509Ptr(credential->cert), nullptr});
        }
        X509_up_ref(personal_.cert);
        EVP_PKEY_up_ref(personal_.key);
        // This entry has a private key, so the rebuild has to leave it out. The tests rely on it
        // when they expect just the two authorities.
        db->entries().push_back({"Personal", tsq::X509Ptr(personal_.cert), tsq::PkeyPtr(personal_.key)});
        // The entries added above are in memory until save() writes them. The password cached next
        // lets the product calls open the file without asking.
        ASSERT_EQ(db->save(), tsq::KdbStatus::Ok);
        PiCoSslCfg().setCachedKeyDbPassword(kClientPassword);
    }

    // A stand-in command tool under a toolkit directory of its own: it keeps its pid and command line
    // beside the log, then runs the script's body.
    void installStandIn(const std::string& body) {
        // Calling this again replaces the script in the same directory; the results of mkdir are
        // ignored because the directories may already be there.
        const std::string dir = path("standin");
        ::mkdir(dir.c_str(), 0700);
        ::mkdir((dir + "/bin").c_str(), 0700);
        const std::string tool = dir + "/bin/tsq7cmd";
        // The pid and command line are written before the body runs, so they exist even when the
        // body fails or outlives the wait. /proc separates the arguments with NUL bytes, which tr
        // turns into blanks so that a test can search for "-pw -".
        writeFile(tool, "#!/bin/sh\n"
                        "echo $$ > \"" + path("standin.pid") + "\"\n"
                        "tr '\\0' ' ' < /proc/$$/cmdline > \"" + path("standin.cmdline") + "\"\n" + body + "\n");
        ::chmod(tool.c_str(), 0700);
        hlx::config::ToolkitInstall install = hlx::test::buildTreeToolkit();
        install.installPath = dir;
        ASSERT_EQ(hlx::config::writeToolkitInstall(install), 0u);
    }
    void installRealTool() { hlx::test::installBuildTreeToolkit(); }

    // Each tool run writes one such heading into the log. The log grows through a test, so callers
    // compare the counts before and after a call.
    size_t runs() const { return count(readFile(log_), "\nWorking dir ="); }
    uint32_t add(const char* name, const Credential& credential) {
        const std::vector<unsigned char> der = credential.der();
        return hlxCO_AddSSLCertAuthJava(name, der.data(), static_cast<uint32_t>(der.size()));
    }
    std::string derFile(const Credential& credential, const std::string& name) {
        const std::vector<unsigned char> der = credential.der();
        writeFile(path(name), std::string(der.begin(), der.end()));
        return path(name);
    }
    // Names in the common writable path and the stores' directory that a run leaves behind but
    // should not: certificate files, key-database copies, converted stores.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> left;
        for (const std::string& name : namesIn(common_)) {
            // The writable path may hold other files of the product, so certificate files alone
            // count as left over here.
            if (name.find(".der") != std::string::npos) left.push_back(name);
        }
        for (const std::string& name : namesIn(path("keys"))) {
            // Here the rule is the other way round: whatever is not one of these three names
            // counts, which catches copies and converted stores under any name.
            if (name != "client.kdb" && name != "hlxssljavaca.jck" && name != "hlxssljavaca.jck.backup") {
                left.push_back(name);
            }
        }
        return left;
    }

    // This is the default for most tests; a derived constructor can still change it before SetUp
    // reads it.
    bool withPassword_ = true;
    Credential first_;
    Credential second_;
    Credential third_;
    Credential personal_;
    std::string client_;
    std::string store_;
    std::string log_;
    std::string common_;
};

// keytool, the JDK's own reader, lists every authority of the key database as a trusted certificate
// with the fingerprint openssl computes, and nothing with a private key; an added authority whose
// name holds a quote is one entry under its whole label.
TEST_F(JavaTrustStoreTest, KeytoolReadsTheRebuiltStoreAndTheAddedAuthority) {
    // The text is copied out of the block because the trace object ends with it, while the checks
    // come later.
    std::string trace;
    {
        hlx::test::CommTraceOn on(path("comm.trc"));
        // The middle argument forces the rebuild. The store does not exist yet, so it would be
        // built here without it as well.
        ASSERT_EQ(hlxCO_UpdateSSLJava(0, 1, 0), 0u) << readFile(log_);
        ASSERT_EQ(add(kQuoteName, third_), 0u) << readFile(log_);
        trace = on.text();
    }
    EXPECT_EQ(modeOf(store_), 0644u);
    // The message is evaluated only when the expectation fails, so front() is not reached for an
    // empty list.
    EXPECT_TRUE(leftovers().empty()) << common_ << "/" << leftovers().front();
    // The aliases are lower case because the store lists them so. The third is a prefix, since the
    // label of an added authority ends with the time of the call.
    const struct {
        const char* alias;
        const Credential* credential;
    } expected[] = {{"first", &first_}, {"second", &second_}, {"quote \"-pw x\" test ca - ", &third_}};
    const std::vector<KeytoolEntry> entries = keytoolList(store_, kJavaPassword);
    // Three entries are the two authorities and the added one; a fourth would mean that the
    // personal certificate had been carried over.
    ASSERT_EQ(entries.size(), 3u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].alias);
        const KeytoolEntry* found = nullptr;
        for (const KeytoolEntry& entry : entries) {
            // Matching by prefix is enough because none of the three expected aliases begins
            // another.
            if (entry.alias.rfind(expected[i].alias, 0) == 0) found = &entry;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->kind, "trustedCertEntry");
        // The expected value comes from the credential's own DER bytes through openssl, so neither
        // the toolkit nor the store has a part in it.
        EXPECT_EQ(found->sha256, opensslSha256(derFile(*expected[i].credential, "cert" + std::to_string(i))));
    }
    const std::string log = readFile(log_);
    EXPECT_NE(log.find("-keydb -convert"), std::string::npos);
    EXPECT_NE(log.find(" -label \"Quote \"-pw x\" Test CA - "), std::string::npos) << "the log shows the quoted form";
    // The test called the narrow form, and its trace names the wide one, so the narrow call passes
    // through it.
    EXPECT_NE(trace.find("hlxCO_AddSSLCertAuthJavaW"), std::string::npos);
    for (const std::string& secret : {kJavaPassword, std::string(kClientPassword)}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
        EXPECT_EQ(trace.find(secret), std::string::npos);
    }
}

// The calls' edge cases, in the order they build on each other.
TEST_F(JavaTrustStoreTest, EdgeCases) {
    const std::vector<unsigned char> der = third_.der();
    std::string previous;
    // Each case inherits the store, the registry and the installed tool from the ones before, so
    // their order matters. toolRuns is the number of runs the call may add to the log, and check
    // receives the whole log, not just the new part.
    const struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<uint32_t()> call;
        uint32_t rc;
        size_t toolRuns;
        std::function<void(const std::string& log)> check;
    } cases[] = {
        {"a missing store is built without force", [] {}, [] { return hlxCO_UpdateSSLJava(0, 0, 0); }, 0, 1,
         [&](const std::string&) { EXPECT_EQ(modeOf(store_), 0644u); }},
        {"a second one without force runs no tool", [] {}, [] { return hlxCO_UpdateSSLJava(0, 0, 0); }, 0, 0,
         [](const std::string& log) {
             EXPECT_EQ(log.substr(log.size() - 24), "****************** rc=0\n");
         }},
        {"\"UpdateSSLJava\" 1 makes the next one rebuild",
         [] {
             // The value works once: the rebuild that it causes removes it, and the next case
             // shows that a further call runs no tool.
             hlx::test::putDword(hlx::test::kLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Common\\Secure Sockets",
                                 u"UpdateSSLJava", 1);
         },
         [] { return hlxCO_UpdateSSLJava(0, 0, 0); }, 0, 1,
         [](const std::string&) {
             EXPECT_FALSE(hlx::test::getValue(hlx::test::kLocalMachine,
                                              u"Software\\VYR\\Velmora\\CurrentVersion\\Common\\Secure Sockets",
                                              u"UpdateSSLJava"));
         }},
        {"and is gone afterwards", [] {}, [] { return hlxCO_UpdateSSLJava(0, 0, 0); }, 0, 0, [](const std::string&) {}},
        {"a link planted as the backup is replaced, never followed",
         [&] {
             writeFile(path("victim"), "victim");
             // The store's bytes are kept before the call, so the check can compare the backup
             // with what the store held then.
             previous = readFile(store_);
             ::unlink((store_ + ".backup").c_str());
             // symlink fails if the name is taken, so an existing backup is removed first.
             ASSERT_EQ(::symlink(path("victim").c_str(), (store_ + ".backup").c_str()), 0);
         },
         [] { return hlxCO_UpdateSSLJava(0, 1, 0); }, 0, 1,
         [&](const std::string&) {
             // Writing through the link would have put the store's bytes into this file.
             EXPECT_EQ(readFile(path("victim")), "victim");
             EXPECT_EQ(modeOf(store_ + ".backup"), 0600u);
             EXPECT_EQ(readFile(store_ + ".backup"), previous);
         }},
        {"length 0 writes no certificate and lists the store into the log", [] {},
         [] { return hlxCO_AddSSLCertAuthJavaW(u"Unused", nullptr, 0); }, 0, 1,
         [](const std::string& log) {
             EXPECT_NE(log.find("-cert -list all -db "), std::string::npos);
             // The listing holds the two authorities but not "Personal", and the tool's rc=0
             // follows right after.
             EXPECT_NE(log.find("\nfirst\nsecond\n****************** rc=0\n"), std::string::npos) << log;
         }},
        {"the plain form lists without a name", [] {}, [] { return hlxCO_AddSSLCertAuthJava(nullptr, nullptr, 0); },
         0, 1, [](const std::string& log) { EXPECT_NE(log.find("\nfirst\nsecond\n****************** rc=0\n"), std::string::npos); }},
        {"a failing tool: the rebuild gives 8412 and leaves the old store",
         [&] { installStandIn("exit 1"); }, [] { return hlxCO_UpdateSSLJava(0, 1, 0); }, 8412, 1,
         [&](const std::string& log) {
             EXPECT_EQ(log.substr(log.size() - 24), "****************** rc=1\n");
             // Two entries that keytool can still read show that the failed rebuild did not touch
             // the working store.
             EXPECT_EQ(keytoolList(store_, kJavaPassword).size(), 2u);
             EXPECT_EQ(modeOf(store_ + ".backup"), 0600u);
         }},
        {"a failing tool: the add gives 8412", [] {},
         [&] { return hlxCO_AddSSLCertAuthJavaW(u"Third", der.data(), static_cast<uint32_t>(der.size())); }, 8412, 1,
         [](const std::string& log) { EXPECT_EQ(log.substr(log.size() - 24), "****************** rc=1\n"); }},
        {"a tool outliving the short wait: 8411 inside, 8412 for the caller, the child reaped",
         [&] {
             installStandIn("sleep 2");
             setToolWaitForTesting(300);
         },
         [] { return hlxCO_UpdateSSLJava(0, 1, 0); }, 8412, 1,
         [&](const std::string& log) {
             EXPECT_NE(log.find("****************** rc=8411\n"), std::string::npos);
             const std::string pid = readFile(path("standin.pid"));
             ASSERT_FALSE(pid.empty());
             // The pid file ends with a newline, which must not become part of the path. A
             // finished child keeps its /proc entry until its parent has waited for it, so the
             // entry's disappearance shows that the child was reaped.
             const std::string proc = "/proc/" + pid.substr(0, pid.find('\n'));
             // The steady clock does not follow changes of the system time, and the 20 seconds
             // keep the loop from running on if the child stays.
             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             while (::access(proc.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
             EXPECT_NE(::access(proc.c_str(), F_OK), 0) << proc << " is still there";
             EXPECT_EQ(keytoolList(store_, kJavaPassword).size(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ASSERT that fails inside one of these functions leaves only that function, so the
        // loop goes on with the remaining checks.
        c.prepare();
        // The log already holds the runs of earlier cases, so only the difference belongs to this
        // call.
        const size_t before = runs();
        EXPECT_EQ(c.call(), c.rc);
        const std::string log = readFile(log_);
        EXPECT_EQ(runs() - before, c.toolRuns);
        c.check(log);
        EXPECT_TRUE(leftovers().empty()) << common_ << "/" << leftovers().front();
        const std::string cmdline = readFile(path("standin.cmdline"));
        EXPECT_EQ(cmdline.find(kJavaPassword), std::string::npos);
        EXPECT_EQ(log.find(kJavaPassword), std::string::npos);
    }
    EXPECT_NE(readFile(path("standin.cmdline")).find("-pw -"), std::string::npos);
}

class JavaTrustStoreWithoutPasswordTest : public JavaTrustStoreTest {
protected:
    // The constructor runs before SetUp, so the toolkit is installed without the password from the
    // start.
    JavaTrustStoreWithoutPasswordTest() { withPassword_ = false; }
};

// Without the default key-database password neither call runs the tool.
TEST_F(JavaTrustStoreWithoutPasswordTest, BothCallsGive8403) {
    const std::vector<unsigned char> der = third_.der();
    EXPECT_EQ(hlxCO_UpdateSSLJava(0, 1, 0), 8403u);
    EXPECT_EQ(hlxCO_AddSSLCertAuthJavaW(u"Third", der.data(), static_cast<uint32_t>(der.size())), 8403u);
    // Length 0 asks for a listing only, and that needs the password as well.
    EXPECT_EQ(hlxCO_AddSSLCertAuthJavaW(u"Third", nullptr, 0), 8403u);
    EXPECT_EQ(runs(), 0u);
    // A mode of 0 means that lstat found no store.
    EXPECT_EQ(modeOf(store_), 0u);
}

}  // namespace
