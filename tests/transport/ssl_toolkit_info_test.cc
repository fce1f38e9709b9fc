// The security toolkit's information calls: the installed test first, the toolkit's values in
// buffers of fixed sizes, the key-database files and the Java stores beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config/installed_components.h"
#include "config/toolkit_install.h"
#include "os/registry.h"
#include "hlx/hlxco.h"
#include "hlx/hlxad.h"
#include "hlx/hlxnl.h"
#include "platform/pi_string.h"
#include "support/test_root.h"
#include "support/toolkit_install.h"
#include "transport/pi_co_ssl_cfg.h"

namespace {

using hlx::test::installBuildTreeToolkit;

// Checks the calls that report the security toolkit's paths, library names, version, key database
// and Java stores against what the registry holds. SetUp gives each test the build tree's toolkit
// data; a test then changes it through setToolkitValue, deleteToolkitValue or uninstall and
// expects the next call to see the change. Key-database names go in through PiCoSslCfg, or through
// RawSslCfg when they must be longer than the setter allows. Many outputs are filled with 'x'
// beforehand, so that a buffer left alone can be told from one that was emptied.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A failed ASSERT_EQ ends only this helper, not the test that called it, and the macro needs a
// function returning void. The key must exist already, since it is opened and not created.
void setToolkitValue(const char* name, const std::string& value) {
    hlx::os::HKEY key = 0;
    ASSERT_EQ(hlx::os::regOpenKeyExA(hlx::os::kHkeyLocalMachine, hlx::config::kToolkitKey, 0,
                                     hlx::os::reg::kAllAccess, &key),
              0u);
    // The size of a string value counts its terminating zero: "/opt/caf\x82" has 9 characters and
    // is stored as 10 bytes.
    hlx::os::regSetValueExA(key, name, hlx::os::reg::kSz, reinterpret_cast<const uint8_t*>(value.c_str()),
                            static_cast<uint32_t>(value.size() + 1));
    hlx::os::regCloseKey(key);
}

// Takes one value away while the toolkit key and the installed mark stay, so a call passes the
// installed test and fails only at the value itself.
void deleteToolkitValue(const char* name) {
    hlx::os::HKEY key = 0;
    ASSERT_EQ(hlx::os::regOpenKeyExA(hlx::os::kHkeyLocalMachine, hlx::config::kToolkitKey, 0,
                                     hlx::os::reg::kAllAccess, &key),
              0u);
    hlx::os::regDeleteValueA(key, name);
    hlx::os::regCloseKey(key);
}

// Stores a key-database name as other programs may, without the setter's length check.
class RawSslCfg : public PiCoSslCfg {
public:
    // Turns the default key database off first, as the tests using the regular setter do, so that
    // the stored name is the one in force. Deriving from PiCoSslCfg gives access to configKey_.
    void storeName(const std::string& name) {
        setUseDefaultKeyDatabaseOff();
        configKey_.setAttribute("KeyDatabaseName", name.c_str());
    }
};

class SslToolkitInfoTest : public hlx::test::TestRoot {
protected:
    // Every test begins with the toolkit installed; one that needs the opposite state calls
    // uninstall itself.
    void SetUp() override {
        TestRoot::SetUp();
        installBuildTreeToolkit();
    }
    // Deletes the installed mark only. The values under the toolkit key stay, so a call that gives
    // 8403 afterwards was stopped by the mark and not by a missing value.
    static void uninstall() {
        const std::u16string mark = std::u16string(hlx::config::kInstalledMarkRoot) + u"Secure Sockets Layer";
        ASSERT_EQ(hlx::os::regDeleteKeyW(hlx::os::kHkeyLocalMachine, mark.c_str()), 0u);
    }
};

TEST_F(SslToolkitInfoTest, InstalledAnswersTheToolkitsValues) {
    EXPECT_EQ(hlxCO_IsSSLInstalled(), 1);
    // Starts at 7, neither of the two answers, so the check on 1 proves that the call wrote it.
    uint32_t installed = 7;
    EXPECT_EQ(hlxCO_IsSSLInstalledEx(&installed), 0u);
    EXPECT_EQ(installed, 1u);

    char path[272] = {};
    EXPECT_EQ(hlxCO_GetSSLInstallPath(path), 0u);
    EXPECT_STREQ(path, HLX_TOOLKIT_DIR);
    EXPECT_EQ(hlxCO_GetSSLKeyMgmtPgm(path), 0u);
    EXPECT_EQ(std::string(path), std::string(HLX_TOOLKIT_DIR) + "/bin/tsq7ikm.exe");
    char16_t widePath[272] = {};
    EXPECT_EQ(hlxCO_GetSSLKeyMgmtPgmW(widePath), 0u);
    EXPECT_EQ(std::u16string(widePath), wide(std::string(HLX_TOOLKIT_DIR) + "/bin/tsq7ikm.exe"));
    EXPECT_EQ(hlxCO_GetSSLInstallPathW(widePath), 0u);
    EXPECT_EQ(std::u16string(widePath), wide(HLX_TOOLKIT_DIR));

    // The library call takes directory, name, directory, name. 261 characters hold the longest
    // directory accepted, 260, and its terminator.
    char dirs[2][261] = {};
    char names[2][32] = {};
    EXPECT_EQ(hlxCO_GetSSLLibraryInfo(dirs[0], names[0], dirs[1], names[1]), 0u);
    EXPECT_STREQ(dirs[0], HLX_TOOLKIT_DIR);
    EXPECT_STREQ(dirs[1], HLX_TOOLKIT_DIR);
    EXPECT_STREQ(names[0], "tsq7ssl.dll");
    EXPECT_STREQ(names[1], "tsq7km.dll");
    char16_t wideNames[2][32] = {};
    // Null outputs are skipped, so a caller can ask for the names alone.
    EXPECT_EQ(hlxCO_GetSSLLibraryInfoW(nullptr, wideNames[0], nullptr, wideNames[1]), 0u);
    EXPECT_EQ(std::u16string(wideNames[1]), u"tsq7km.dll");

    char version[65] = {};
    EXPECT_EQ(hlxCO_GetSSLVersionInfo(version), 0u);
    EXPECT_STREQ(version, "7.0");
    char16_t wideVersion[65] = {};
    EXPECT_EQ(hlxCO_GetSSLVersionInfoW(wideVersion), 0u);
    EXPECT_EQ(std::u16string(wideVersion), u"7.0");
    EXPECT_EQ(hlxCO_SetupSSLCiphers(), 0u);
}

// Without the installed mark every call but the two answers 8403 before it reads a toolkit value:
// the outputs keep what the caller put there (the two that clear their outputs come out empty).
TEST_F(SslToolkitInfoTest, NotInstalledEveryCallButTwoGives8403WithoutReadingTheToolkit) {
    uninstall();
    EXPECT_EQ(hlxCO_IsSSLInstalled(), 0);
    EXPECT_EQ(hlxCO_SetupSSLCiphers(), 0u);
    uint32_t installed = 7;
    // This form fails with 8403 and still writes its answer, 0, over the 7.
    EXPECT_EQ(hlxCO_IsSSLInstalledEx(&installed), 8403u);
    EXPECT_EQ(installed, 0u);

    char a[272];
    char b[272];
    char16_t w[6][272];
    // Runs before each call in the loop, so that what one call wrote cannot satisfy the check on
    // the next.
    const auto fill = [&] {
        std::memset(a, 'x', sizeof(a));
        std::memset(b, 'x', sizeof(b));
        for (auto& row : w) std::fill(std::begin(row), std::end(row), u'x');
    };
    // The name is more than a label: in rows with clears set, its last letter tells the loop which
    // buffer to expect empty. A new clearing row must therefore end in A or W and pass a or w[0]
    // as its first output.
    const struct {
        const char* name;
        std::function<uint32_t()> call;
        bool clears;
    } calls[] = {
        {"GetSSLInstallPath", [&] { return hlxCO_GetSSLInstallPath(a); }, false},
        {"GetSSLInstallPathA", [&] { return hlxCO_GetSSLInstallPathA(a); }, false},
        {"GetSSLInstallPathW", [&] { return hlxCO_GetSSLInstallPathW(w[0]); }, false},
        {"GetSSLLibraryInfo", [&] { return hlxCO_GetSSLLibraryInfo(a, b, nullptr, nullptr); }, false},
        {"GetSSLLibraryInfoA", [&] { return hlxCO_GetSSLLibraryInfoA(a, b, nullptr, nullptr); }, false},
        {"GetSSLLibraryInfoW", [&] { return hlxCO_GetSSLLibraryInfoW(w[0], w[1], nullptr, nullptr); }, false},
        {"GetSSLKeyMgmtPgm", [&] { return hlxCO_GetSSLKeyMgmtPgm(a); }, false},
        {"GetSSLKeyMgmtPgmA", [&] { return hlxCO_GetSSLKeyMgmtPgmA(a); }, false},
        {"GetSSLKeyMgmtPgmW", [&] { return hlxCO_GetSSLKeyMgmtPgmW(w[0]); }, false},
        {"GetSSLVersionInfo", [&] { return hlxCO_GetSSLVersionInfo(a); }, false},
        {"GetSSLVersionInfoA", [&] { return hlxCO_GetSSLVersionInfoA(a); }, false},
        {"GetSSLVersionInfoW", [&] { return hlxCO_GetSSLVersionInfoW(w[0]); }, false},
        {"GetSSLKeyDatabaseW", [&] { return hlxCO_GetSSLKeyDatabaseW(w[0], w[1], w[2]); }, true},
        {"GetSSLKeyDatabaseA", [&] { return hlxCO_GetSSLKeyDatabaseA(a, b, nullptr); }, true},
        {"GetSSLJavaInfoW", [&] { return hlxCO_GetSSLJavaInfoW(w[0], w[1], w[2], w[3], w[4], w[5]); }, true},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        fill();
        EXPECT_EQ(c.call(), 8403u);
        // GetSSLKeyDatabaseA must empty a and leave w[0] at 'x'; GetSSLKeyDatabaseW does the
        // reverse. For the rows that clear nothing, both buffers must still begin with 'x'.
        EXPECT_EQ(a[0], c.clears && std::string(c.name).back() == 'A' ? '\0' : 'x');
        EXPECT_EQ(w[0][0], c.clears && std::string(c.name).back() == 'W' ? u'\0' : u'x');
    }
}

TEST_F(SslToolkitInfoTest, TheNamesAloneDoNotReadTheLibraryDirectory) {
    deleteToolkitValue("LibPath");
    char names[2][32] = {};
    EXPECT_EQ(hlxCO_GetSSLLibraryInfo(nullptr, names[0], nullptr, names[1]), 0u);
    EXPECT_STREQ(names[0], "tsq7ssl.dll");
    EXPECT_STREQ(names[1], "tsq7km.dll");
    // Asked for a directory, the missing value gives 8403; the names are there all the same.
    char directory[261] = {};
    // Wipes the names from the first call, so that the check below can pass only on what the
    // failing call wrote.
    std::memset(names, 0, sizeof(names));
    EXPECT_EQ(hlxCO_GetSSLLibraryInfo(nullptr, names[0], directory, names[1]), 8403u);
    EXPECT_STREQ(names[1], "tsq7km.dll");
}

TEST_F(SslToolkitInfoTest, MissingOrTooLongValuesGive8403) {
    // Each length is the first that no longer fits: 259 characters pass for InstallPath and 260 do
    // not. The BinPath row needs the most room, because the program name is added: 259 characters,
    // at most 12 for "/tsq7ikm.exe" and the terminator make 272, the size of the buffer.
    const struct {
        const char* value;
        size_t length;  // characters without the terminator
        std::function<uint32_t()> call;
    } cases[] = {
        {"InstallPath", 260, [] { char p[272]; return hlxCO_GetSSLInstallPath(p); }},
        {"InstallPath", 260, [] { char16_t p[272]; return hlxCO_GetSSLInstallPathW(p); }},
        {"BinPath", 260, [] { char p[272]; return hlxCO_GetSSLKeyMgmtPgm(p); }},
        {"LibPath", 261, [] { char p[272]; return hlxCO_GetSSLLibraryInfo(p, nullptr, nullptr, nullptr); }},
        {"Version", 65, [] { char v[80]; return hlxCO_GetSSLVersionInfo(v); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Each row tries the longest value that fits, one character more, and then no value.
        // Deleted values are not put back, so the BinPath row succeeding also shows that its call
        // does without InstallPath.
        setToolkitValue(c.value, std::string(c.length - 1, 'v'));
        EXPECT_EQ(c.call(), 0u) << "the longest value that fits";
        setToolkitValue(c.value, std::string(c.length, 'v'));
        EXPECT_EQ(c.call(), 8403u);
        deleteToolkitValue(c.value);
        EXPECT_EQ(c.call(), 8403u);
    }
    // With the mark in place but the whole key gone, the answer is the same as for a single
    // missing value.
    ASSERT_EQ(hlx::os::regDeleteKeyA(hlx::os::kHkeyLocalMachine, hlx::config::kToolkitKey), 0u);
    char p[272];
    EXPECT_EQ(hlxCO_GetSSLInstallPath(p), 8403u);
}

TEST_F(SslToolkitInfoTest, TheAFormsTurnTheOutputFromOemToAnsi) {
    // The byte above 0x7F is what makes the conversion visible, since ASCII text is the same in
    // both character sets. Keep it last in the literal: a hex digit after it would become part of
    // the escape.
    setToolkitValue("InstallPath", "/opt/caf\x82");
    char plain[272] = {};
    char ansi[272] = {};
    ASSERT_EQ(hlxCO_GetSSLInstallPath(plain), 0u);
    ASSERT_EQ(hlxCO_GetSSLInstallPathA(ansi), 0u);
    char expected[272] = {};
    ASSERT_EQ(NlTrnOemToChar(plain, expected, nullptr), 0u);
    EXPECT_STREQ(ansi, expected);
    // Guards the comparison above, which would also hold if the conversion changed nothing.
    EXPECT_STRNE(ansi, plain);
}

TEST_F(SslToolkitInfoTest, KeyDatabaseSecondOutputIsAlwaysEmpty) {
    PiCoSslCfg config;
    ASSERT_EQ(config.setUseDefaultKeyDatabaseOff(), 0u);
    ASSERT_EQ(config.setKeyDatabaseName("/data/client.kdb"), 0u);
    char16_t out[3][260];
    for (auto& row : out) std::fill(std::begin(row), std::end(row), u'x');
    EXPECT_EQ(hlxCO_GetSSLKeyDatabaseW(out[0], out[1], out[2]), 0u);
    EXPECT_EQ(std::u16string(out[0]), u"/data/client.kdb");
    EXPECT_EQ(std::u16string(out[1]), u"");
    // The third output is the database name with its extension changed from .kdb to .sth.
    EXPECT_EQ(std::u16string(out[2]), u"/data/client.sth");
    char narrow[3][260];
    std::memset(narrow, 'x', sizeof(narrow));
    EXPECT_EQ(hlxCO_GetSSLKeyDatabaseA(narrow[0], narrow[1], narrow[2]), 0u);
    EXPECT_STREQ(narrow[0], "/data/client.kdb");
    EXPECT_STREQ(narrow[1], "");
    EXPECT_STREQ(narrow[2], "/data/client.sth");
}

TEST_F(SslToolkitInfoTest, AStoredNameTooLongForTheOutputsGives8403WithEmptyOutputs) {
    RawSslCfg raw;
    raw.storeName("/" + std::string(255, 'k') + ".kdb");  // 260 characters: no room for the terminator
    char16_t out[3][260];
    for (auto& row : out) std::fill(std::begin(row), std::end(row), u'x');
    // A name of 259 characters is the longest for a 260-character output. On failure the outputs
    // are emptied rather than filled with a shortened name.
    EXPECT_EQ(hlxCO_GetSSLKeyDatabaseW(out[0], out[1], out[2]), 8403u);
    EXPECT_EQ(out[0][0], u'\0');
    EXPECT_EQ(out[2][0], u'\0');
    char narrow[260];
    std::memset(narrow, 'x', sizeof(narrow));
    EXPECT_EQ(hlxCO_GetSSLKeyDatabaseA(narrow, nullptr, nullptr), 8403u);
    EXPECT_EQ(narrow[0], '\0');
    raw.storeName("/" + std::string(254, 'k') + ".kdb");  // 259 fit
    EXPECT_EQ(hlxCO_GetSSLKeyDatabaseW(out[0], nullptr, nullptr), 0u);
}

TEST_F(SslToolkitInfoTest, JavaStoresLieBesideTheKeyDatabase) {
    PiCoSslCfg config;
    ASSERT_EQ(config.setUseDefaultKeyDatabaseOff(), 0u);
    ASSERT_EQ(config.setKeyDatabaseName("/data/hlxssldf.kdb"), 0u);
    char16_t out[6][260];
    for (auto& row : out) std::fill(std::begin(row), std::end(row), u'x');
    // The outputs come in two groups of three, file, type and password: first the trust store,
    // then the key store. Only the directory is taken over from the key database; its file name
    // appears in neither store's name.
    EXPECT_EQ(hlxCO_GetSSLJavaInfoW(out[0], out[1], out[2], out[3], out[4], out[5]), 0u);
    EXPECT_EQ(std::u16string(out[0]), u"/data/hlxssljavaca.jck");
    EXPECT_EQ(std::u16string(out[1]), u"jceks");
    EXPECT_EQ(std::u16string(out[2]), u"mt862");
    EXPECT_EQ(std::u16string(out[3]), u"/data/hlxssljava.jck");
    EXPECT_EQ(std::u16string(out[4]), u"jceks");
    EXPECT_EQ(std::u16string(out[5]), u"mt862");
    // Without a trust-store output the key store is still found.
    EXPECT_EQ(hlxCO_GetSSLJavaInfoW(nullptr, nullptr, nullptr, out[3], nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(out[3]), u"/data/hlxssljava.jck");
}

TEST_F(SslToolkitInfoTest, WithoutTheDefaultPasswordSettingTheJavaPasswordsAreEmpty) {
    hlx::os::HKEY key = 0;
    ASSERT_EQ(hlx::os::regOpenKeyExA(hlx::os::kHkeyLocalMachine, hlx::config::kSslInstallKey, 0,
                                     hlx::os::reg::kAllAccess, &key),
              0u);
    // Expecting 0 here also checks that the set-up had stored the value; otherwise its removal
    // would prove nothing.
    ASSERT_EQ(hlx::os::regDeleteValueA(key, hlx::config::kDefaultKeyDbPasswordValue), 0u);
    hlx::os::regCloseKey(key);
    char16_t trust[260];
    char16_t password[260];
    std::fill(std::begin(password), std::end(password), u'x');
    // The absent setting is no error: the call succeeds and writes an empty password over the 'x'
    // characters.
    EXPECT_EQ(hlxCO_GetSSLJavaInfoW(trust, nullptr, password, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(password[0], u'\0');
}

// The install program writes the same data for an install directory.
TEST_F(SslToolkitInfoTest, TheInstallStepRecordsTheInstallDirectory) {
    // The mark must now come from the install program. The build tree's other values stay behind,
    // so the prefix and version given below differ from them to show that they were replaced.
    uninstall();
    const std::string prefix = path("opt");
    const std::string password = "mt862\n";  // on standard input, never on the command line
    // The "-" after -defaultpw makes the program read the password from standard input; the line
    // end is not kept, as the trust password checked below shows.
    ASSERT_EQ(hlx::test::runProgramWithInput(HLX_BINARY_DIR "/hlxinstall",
                                             {"-prefix", prefix, "-version", "7.1", "-defaultpw", "-"}, &password),
              0);
    EXPECT_EQ(hlxCO_IsSSLInstalled(), 1);
    char out[272] = {};
    EXPECT_EQ(hlxCO_GetSSLInstallPath(out), 0u);
    EXPECT_EQ(std::string(out), prefix);
    EXPECT_EQ(hlxCO_GetSSLLibraryInfo(out, nullptr, nullptr, nullptr), 0u);
    // The program records the lib directory under the prefix, while the build tree's data names
    // the toolkit directory itself.
    EXPECT_EQ(std::string(out), prefix + "/lib");
    EXPECT_EQ(hlxCO_GetSSLVersionInfo(out), 0u);
    EXPECT_STREQ(out, "7.1");
    char16_t trustPassword[260] = {};
    EXPECT_EQ(hlxCO_GetSSLJavaInfoW(nullptr, nullptr, trustPassword, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(std::u16string(trustPassword), u"mt862");
    uint32_t flag = 0;
    EXPECT_EQ(hlxAD_IsComponentInstalled(16, &flag), 0u);
    EXPECT_EQ(flag, 1u);
    // An incomplete command line ends with exit status 1.
    EXPECT_EQ(hlx::test::runProgram(HLX_BINARY_DIR "/hlxinstall", {"-version"}), 1);
    // A password given on the command line is refused.
    EXPECT_EQ(hlx::test::runProgram(HLX_BINARY_DIR "/hlxinstall", {"-prefix", prefix, "-defaultpw", "mt862"}), 1);
}

}  // namespace
