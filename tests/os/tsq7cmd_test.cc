// The toolkit's command tool (tsq7cmd): key databases created, added to and listed, checked against the
// toolkit's own reading of them, and Java trust stores converted and added to, checked against the
// JDK's keytool and OpenSSL's fingerprints of the same certificates.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "os/toolkit/key_database.h"
#include "support/test_root.h"

namespace hlx::test {
namespace {

// Runs the command tool as a child process on files the tests make for themselves and checks the
// results through a second reader. makeAuthority has openssl write a certificate, tool adds it to
// a database or store, and converting client.kdb leaves client.jck beside it. The outcome is read
// back through KeyDatabase or keytoolList, whose fingerprints are compared with those that
// fingerprint takes from the PEM file. The steps hand over through files on disk, so a database
// has to be created before it is added to, and filled before it is converted.
const std::string kTool = HLX_TOOLKIT_DIR "/bin/tsq7cmd";
// Also opens the converted stores in keytoolList, so the tests rely on a conversion keeping the
// password of the database.
constexpr char kPassword[] = "mt862";

// Brings the hexadecimal digits of two programs to one case before they are compared. The lambda
// takes unsigned char because std::toupper is undefined for negative values other than EOF.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

class Tsq7Cmd : public TestRoot {
protected:
    // The tool with the password on standard input ("-pw -").
    int tool(std::vector<std::string> args, const std::string& password = kPassword, std::string* output = nullptr) {
        // args is a copy, so the caller's list stays unchanged and can be passed again. A call
        // with -keydb -create runs as -jh, the jre path, -keydb, -create, -pw, -.
        args.insert(args.begin(), {"-jh", path("jre")});
        args.push_back("-pw");
        args.push_back("-");
        // The newline ends the password line; the password itself never appears among the
        // arguments.
        const std::string input = password + "\n";
        std::string ignored;
        return runProgramWithInput(kTool, args, &input, output != nullptr ? output : &ignored);
    }

    // A self-signed certificate authority named cn (PEM in <leaf>.pem, its key in <leaf>.key).
    std::string makeAuthority(const std::string& leaf, const std::string& cn) {
        const std::string cert = path(leaf + ".pem");
        // -nodes leaves the key unencrypted, so a test can load it later without a passphrase. A
        // failed run is recorded as a test failure, but the path is returned all the same.
        EXPECT_EQ(runProgram("/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                                  "-nodes", "-keyout", path(leaf + ".key"), "-out", cert, "-subj",
                                                  "/CN=" + cn, "-days", "30"}, &scratch_), 0);
        return cert;
    }

    // Takes the text between the first equals sign and the end of the line. For "x=AB" and a
    // newline, equals is 1 and the newline is at 4, so 4 - 1 - 1 = 2 characters are kept. Output
    // without an equals sign, as after a failed run, gives an empty string.
    static std::string fingerprint(const std::string& pem) {
        std::string out;
        runProgram("/usr/bin/openssl", {"x509", "-noout", "-fingerprint", "-sha256", "-in", pem}, &out);
        const size_t equals = out.find('=');
        return equals == std::string::npos ? "" : upper(out.substr(equals + 1, out.find('\n') - equals - 1));
    }

    // keytool's list of the store: alias -> (entry kind, SHA-256 fingerprint); empty when it fails.
    static std::map<std::string, std::pair<std::string, std::string>> keytoolList(const std::string& store) {
        std::string out;
        std::map<std::string, std::pair<std::string, std::string>> entries;
        if (runProgram("/usr/bin/keytool", {"-list", "-storetype", "jceks", "-keystore", store, "-storepass", kPassword},
                       &out) != 0) {
            return entries;
        }
        std::istringstream lines(out);
        std::string line;
        std::string alias;
        std::string kind;
        // An entry spans two lines: the first gives alias and kind, a later one the fingerprint.
        // The alias is remembered between them, and nothing is stored until its fingerprint has
        // been seen.
        while (std::getline(lines, line)) {
            // The alias ends at the first comma and space, so a label used in these tests must not
            // contain that pair.
            const size_t first = line.find(", ");
            if (first != std::string::npos && (line.find("trustedCertEntry") != std::string::npos ||
                                               line.find("PrivateKeyEntry") != std::string::npos)) {
                alias = line.substr(0, first);
                kind = line.find("trustedCertEntry") != std::string::npos ? "trusted" : "private";
            } else if (!alias.empty() && line.find("(SHA-256): ") != std::string::npos) {
                entries[alias] = {kind, upper(line.substr(line.find("): ") + 3))};
                // Clearing the alias ties one fingerprint to one entry; a further fingerprint line
                // is ignored until the next entry line.
                alias.clear();
            }
        }
        return entries;
    }

    std::string scratch_;
};

TEST_F(Tsq7Cmd, CreatesADatabaseWithItsStashThatTheToolkitOpens) {
    const std::string db = path("client.kdb");
    ASSERT_EQ(tool({"-keydb", "-create", "-db", db, "-stash"}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::unique_ptr<tsq::KeyDatabase> opened;
    ASSERT_EQ(tsq::KeyDatabase::open(db, kPassword, &opened), tsq::KdbStatus::Ok);
    EXPECT_TRUE(opened->entries().empty());
    tsq::DatabaseKey key{};
    // The stash must yield a key that opens the database by itself, which the next check proves
    // without using the password.
    ASSERT_EQ(tsq::KeyDatabase::readStash(tsq::KeyDatabase::stashPathFor(db), &key), tsq::KdbStatus::Ok);
    EXPECT_EQ(tsq::KeyDatabase::openWithKey(db, key, &opened), tsq::KdbStatus::Ok);
    EXPECT_NE(tool({"-keydb", "-create", "-db", db}), 0) << "an existing database is never replaced";
}

TEST_F(Tsq7Cmd, AddsAndListsCertificatesOfADatabase) {
    const std::string db = path("client.kdb");
    ASSERT_EQ(tool({"-keydb", "-create", "-db", db}), 0);
    ASSERT_EQ(tool({"-cert", "-add", "-db", db, "-file", makeAuthority("root", "Root"), "-label", "Root CA - 1"}), 0);
    ASSERT_EQ(tool({"-cert", "-add", "-db", db, "-file", makeAuthority("other", "Other"), "-label", "Other CA"}), 0);
    std::unique_ptr<tsq::KeyDatabase> opened;
    ASSERT_EQ(tsq::KeyDatabase::open(db, kPassword, &opened), tsq::KdbStatus::Ok);
    ASSERT_EQ(opened->entries().size(), 2u);
    EXPECT_NE(opened->find("Root CA - 1"), nullptr);
    EXPECT_EQ(opened->find("Other CA")->privateKey, nullptr);
    std::string listed;
    ASSERT_EQ(tool({"-cert", "-list", "all", "-db", db}, kPassword, &listed), 0);
    // Compares the whole output, so the labels must come in the order they were added, one to a
    // line, with nothing else printed.
    EXPECT_EQ(listed, "Root CA - 1\nOther CA\n");
    EXPECT_NE(tool({"-cert", "-add", "-db", db, "-file", path("root.pem"), "-label", "Root CA - 1"}), 0)
        << "a label is added once";
}

TEST_F(Tsq7Cmd, WrongPasswordExitsOneAndChangesNothing) {
    const std::string db = path("client.kdb");
    ASSERT_EQ(tool({"-keydb", "-create", "-db", db}), 0);
    const std::string cert = makeAuthority("root", "Root");
    ASSERT_EQ(tool({"-cert", "-add", "-db", db, "-file", cert, "-label", "Root"}), 0);
    // The store has to exist before the cases run, since two of them work on it.
    ASSERT_EQ(tool({"-keydb", "-convert", "-db", db, "-old_format", "cms", "-new_format", "jceks"}), 0);
    const std::string store = path("client.jck");
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"-cert", "-list", "all", "-db", db}},
        {{"-cert", "-add", "-db", db, "-file", cert, "-label", "Again"}},
        {{"-keydb", "-convert", "-db", db, "-old_format", "cms", "-new_format", "jceks"}},
        {{"-cert", "-list", "all", "-db", store}},
        {{"-cert", "-add", "-db", store, "-file", cert, "-label", "Again"}},
    };
    // The exit code must be exactly 1 here, where other tests accept any nonzero code.
    for (const Case& c : cases) EXPECT_EQ(tool(c.args, "wrong"), 1) << c.args[0] << " " << c.args[1] << " " << c.args.back();
    // Both files are read again with the right password: one entry in each shows that "Again"
    // reached neither.
    EXPECT_EQ(keytoolList(store).size(), 1u);
    std::unique_ptr<tsq::KeyDatabase> opened;
    ASSERT_EQ(tsq::KeyDatabase::open(db, kPassword, &opened), tsq::KdbStatus::Ok);
    EXPECT_EQ(opened->entries().size(), 1u);
}

TEST_F(Tsq7Cmd, ConvertedTrustStoreHoldsEveryAuthorityAndNoPrivateKeyAsKeytoolReadsIt) {
    const std::string db = path("client.kdb");
    ASSERT_EQ(tool({"-keydb", "-create", "-db", db}), 0);
    const std::string root = makeAuthority("root", "Root");
    const std::string quoted = makeAuthority("quoted", "Quoted");
    ASSERT_EQ(tool({"-cert", "-add", "-db", db, "-file", root, "-label", "Root CA - 12/28/26"}), 0);
    // The label holds quotes and text that looks like the password option. It travels as a single
    // argument and must come back whole.
    ASSERT_EQ(tool({"-cert", "-add", "-db", db, "-file", quoted, "-label", "He said \"-pw x\" CA"}), 0);
    {
        // A personal certificate with its private key, which no trust store may carry.
        std::unique_ptr<tsq::KeyDatabase> opened;
        // The inner block closes this handle before the tool, a separate process, reads the file.
        ASSERT_EQ(tsq::KeyDatabase::open(db, kPassword, &opened), tsq::KdbStatus::Ok);
        const std::string leaf = makeAuthority("leaf", "Personal");
        FILE* certFile = std::fopen(leaf.c_str(), "r");
        FILE* keyFile = std::fopen(path("leaf.key").c_str(), "r");
        tsq::X509Ptr cert(PEM_read_X509(certFile, nullptr, nullptr, nullptr));
        tsq::PkeyPtr key(PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr));
        std::fclose(certFile);
        std::fclose(keyFile);
        ASSERT_TRUE(cert && key);
        // The entry takes ownership of both objects. The change reaches the tool only through the
        // save that follows.
        opened->entries().push_back({"personal", std::move(cert), std::move(key)});
        ASSERT_EQ(opened->save(), tsq::KdbStatus::Ok);
    }
    ASSERT_EQ(tool({"-keydb", "-convert", "-db", db, "-old_format", "cms", "-new_format", "jceks"}), 0);
    const std::string store = path("client.jck");
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a trust store of public anchors, written by its owner only";

    auto listed = keytoolList(store);
    // The database now holds three entries, of which only the two without a private key may
    // appear.
    ASSERT_EQ(listed.size(), 2u) << "keytool could not read the store, or the personal key was carried";
    // Aliases are expected in lower case: "Root CA - 12/28/26" is looked up as "root ca -
    // 12/28/26".
    const std::pair<std::string, std::string> want[] = {{"root ca - 12/28/26", root}, {"he said \"-pw x\" ca", quoted}};
    for (const auto& [alias, pem] : want) {
        // Checked before the lookups below, because operator[] would quietly insert an empty entry
        // for a missing alias.
        ASSERT_EQ(listed.count(alias), 1u) << alias;
        EXPECT_EQ(listed[alias].first, "trusted");
        EXPECT_EQ(listed[alias].second, fingerprint(pem));
    }

    // An authority added to the store itself.
    const std::string more = makeAuthority("more", "More");
    ASSERT_EQ(tool({"-cert", "-add", "-db", store, "-file", more, "-label", "More CA"}), 0);
    listed = keytoolList(store);
    // Three means the two converted entries survived the addition.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed["more ca"].second, fingerprint(more));
    std::string aliases;
    ASSERT_EQ(tool({"-cert", "-list", "all", "-db", store}, kPassword, &aliases), 0);
    EXPECT_NE(aliases.find("more ca\n"), std::string::npos);
}

}  // namespace
}  // namespace hlx::test
