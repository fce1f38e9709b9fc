// Key-database maintenance: the certificate forms, the labels of added authorities, the password
// prompt, and the merge of other key databases into the client's, over the toolkit's own
// key-management library.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comm/keydb/ca_label.h"
#include "comm/keydb/certificate_form.h"
#include "comm/keydb/key_mgmt_library.h"
#include "comm/keydb/update_kdb.h"
#include "config/installed_components.h"
#include "os/clock.h"
#include "os/file_search.h"
#include "os/registry.h"
#include "os/module.h"
#include "os/toolkit/key_database.h"
#include "os/ui_host.h"
#include "os/ui_scripted_host.h"
#include "os/ui_windows.h"
#include "os/ui_controls.h"
#include "os/ui_dialogs.h"
#include "hlx/hlxco.h"
#include "platform/pi_string.h"
#include "security/gui_templates.h"
#include "service/pi_nl_mri_dll.h"
#include "config/pi_co_comm_cfg.h"
#include "config/product_config.h"
#include "service/comm_trace_on.h"
#include "support/environment_variables.h"
#include "support/key_management.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"
#include "support/tls_peer.h"
#include "support/toolkit_install.h"
#include "transport/pi_co_ssl_cfg.h"

namespace {

namespace ui = hlx::os::ui;
using hlx::test::Credential;

// The client's database and the imported ones have different passwords, so a merge that used one
// password for both could not succeed.
constexpr char kClientPassword[] = "Kdb-pass-4711";
constexpr char kDefaultPassword[] = "mt862";

using hlx::test::KeyManagement;

// A key database with one certificate per label.
void makeDatabase(const std::string& file, const char* password,
                  const std::vector<std::pair<std::string, const Credential*>>& entries) {
    KeyManagement km;
    // The functions are looked up by name in the key-management library, and decltype takes their
    // types from its header, so a changed declaration shows up when this is compiled. An empty
    // list of entries leaves a valid, empty database.
    auto create = km.entry<decltype(&::TSQKM_CreateKeyDb)>("TSQKM_CreateKeyDb");
    auto store = km.entry<decltype(&::TSQKM_StoreCACert)>("TSQKM_StoreCACert");
    auto close = km.entry<decltype(&::TSQKM_CloseKeyDb)>("TSQKM_CloseKeyDb");
    ASSERT_NE(create, nullptr);
    tsq_handle db = 0;
    ASSERT_EQ(create(file.c_str(), password, 0, &db), 0);
    for (const auto& [label, credential] : entries) {
        const std::vector<unsigned char> der = credential->der();
        ASSERT_EQ(store(db, der.data(), static_cast<int32_t>(der.size()), label.c_str()), 0) << label;
    }
    // The database is closed before the helper returns, so the product call under test opens the
    // finished file afresh.
    ASSERT_EQ(close(db), 0);
}

// The labels of a key database and, for each, its certificate's DER bytes.
std::vector<std::pair<std::string, std::vector<unsigned char>>> contents(const std::string& file,
                                                                        const char* password) {
    std::unique_ptr<tsq::KeyDatabase> db;
    EXPECT_EQ(tsq::KeyDatabase::open(file, password, &db), tsq::KdbStatus::Ok) << file;
    std::vector<std::pair<std::string, std::vector<unsigned char>>> out;
    // A database that did not open has already been recorded as a failure; returning an empty list
    // lets the test report it instead of using a null pointer.
    if (!db) return out;
    for (const tsq::KeyEntry& entry : db->entries()) {
        unsigned char* der = nullptr;
        // With a null output pointer, i2d_X509 allocates the buffer itself and returns its length.
        // The bytes are copied into the vector, and the buffer then has to go back through
        // OPENSSL_free.
        const int size = i2d_X509(entry.certificate.get(), &der);
        out.emplace_back(entry.label, std::vector<unsigned char>(der, der + size));
        OPENSSL_free(der);
    }
    return out;
}

std::vector<std::string> labelsOf(const std::string& file, const char* password) {
    // The labels keep the order of the file, and the tests compare that order too.
    std::vector<std::string> labels;
    for (const auto& entry : contents(file, password)) labels.push_back(entry.first);
    return labels;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string pemOf(const Credential& credential) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, credential.cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // BIO_get_mem_data points into the BIO's own buffer, so the text must be copied before
    // BIO_free.
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

class KeyDbMaintenanceTest : public hlx::test::TestRoot {
protected:
    // No client database is created here. The configuration merely names client.kdb, and each test
    // makes the file with the entries it needs.
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedCatalogues();
        hlx::test::installBuildTreeToolkit();
        hlx::test::makeCredential(&first_, "First CA", nullptr, true);
        hlx::test::makeCredential(&second_, "Second CA", nullptr, true);
        hlx::test::makeCredential(&third_, "Third CA", nullptr, true);
        client_ = path("client.kdb");
        PiCoSslCfg config;
        ASSERT_EQ(config.setUseDefaultKeyDatabaseOff(), 0u);
        ASSERT_EQ(config.setKeyDatabaseName(PiString(client_)), 0u);
    }
    void TearDown() override {
        // Takes away the scripted host that a derived fixture may have installed, so a later test
        // does not meet its queue.
        ui::setUiHost(nullptr);
        TestRoot::TearDown();
    }
    // The password outlives the temporary object: the product calls find it through configuration
    // objects of their own.
    static void cachePassword(const char* password) { PiCoSslCfg().setCachedKeyDbPassword(password); }

    Credential first_;
    Credential second_;
    Credential third_;
    std::string client_;
};

// Warnings count as success, and a failure becomes 20000 plus the toolkit's code, so 16 gives
// 20016. The cases stand on both sides of the change: 20 is a failure and 21 is not, 29 is not and
// 30 is again. The 200xx values expected in the tests below are built in this way.
TEST(ToolkitCodes, SuccessWarningsAndFailures) {
    const struct {
        int32_t code;
        uint32_t rc;
    } cases[] = {{0, 0}, {21, 0}, {25, 0}, {29, 0}, {1, 20001}, {16, 20016}, {19, 20019}, {20, 20020}, {30, 20030}};
    for (const auto& c : cases) EXPECT_EQ(TSQtoRC(c.code, "test"), c.rc) << c.code;
}

TEST(TrimmedWideText, BlanksGoFromBothEnds) {
    const struct {
        const char16_t* in;
        // Tabs are trimmed like blanks, text of blanks alone becomes empty, and a blank between
        // two letters stays.
        const char16_t* out;
    } cases[] = {{u"  /data/keys \t", u"/data/keys"}, {u"   ", u""}, {u"", u""}, {u"a b", u"a b"}};
    for (const auto& c : cases) {
        PiWString text(c.in);
        EXPECT_EQ(std::u16string(text.trim()), std::u16string(c.out));
    }
}

// The PEM rules decode to the bytes that openssl's own conversion gives, whatever line ends or
// end-of-file mark the text carries.
TEST_F(KeyDbMaintenanceTest, PemDecodesToTheDerThatOpensslWrites) {
    const std::string pem = pemOf(first_);
    writeFile(path("ca.pem"), pem);
    // openssl's own conversion is the reference for the comparison, so the test does not depend on
    // another part of the product.
    ASSERT_EQ(hlx::test::runProgram("/usr/bin/openssl", {"x509", "-in", path("ca.pem"), "-outform", "DER", "-out",
                                                         path("ca.der")}),
              0);
    const std::string der = readFile(path("ca.der"));
    ASSERT_FALSE(der.empty());
    std::string crlf;
    for (char c : pem) {
        // Puts a CR before every LF and changes nothing else.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const struct {
        const char* what;
        std::string text;
    } forms[] = {{"LF", pem}, {"CR LF", crlf}, {"a trailing end-of-file mark", pem + "\x1a"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        std::string base64;
        ASSERT_TRUE(pemCertificateBody(reinterpret_cast<const uint8_t*>(form.text.data()), form.text.size(), &base64));
        // Base64 turns four characters into at most three bytes, so a buffer as long as the text
        // is large enough.
        std::vector<unsigned char> decoded(base64.size());
        EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
        int n = 0;
        int last = 0;
        EVP_DecodeInit(ctx);
        // The decoder returns 1 when it expects more, 0 at the end of the data and -1 on an error,
        // so any value from 0 up is a success.
        ASSERT_GE(EVP_DecodeUpdate(ctx, decoded.data(), &n, reinterpret_cast<const unsigned char*>(base64.data()),
                                   static_cast<int>(base64.size())),
                  0);
        // The final step writes behind the n bytes already decoded, so the whole length is n +
        // last.
        ASSERT_EQ(EVP_DecodeFinal(ctx, decoded.data() + n, &last), 1);
        EVP_ENCODE_CTX_free(ctx);
        EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + n + last), der);
    }
    // Text after the trailer keeps the trailer in what is decoded.
    const std::string after = pem + "comment\n";
    std::string base64;
    // The trailer is removed only where nothing but line ends or the end-of-file mark follows it.
    // The call succeeds all the same and leaves the trailer to the decoder.
    ASSERT_TRUE(pemCertificateBody(reinterpret_cast<const uint8_t*>(after.data()), after.size(), &base64));
    EXPECT_NE(base64.find("-----END CERTIFICATE-----"), std::string::npos);
    // Exactly the 27 bytes of the header line are not PEM.
    const std::string header = "-----BEGIN CERTIFICATE-----";
    // The header line is 5 + 17 + 5 = 27 characters, and a text has to be longer than that to be
    // taken as PEM.
    EXPECT_FALSE(pemCertificateBody(reinterpret_cast<const uint8_t*>(header.data()), header.size(), &base64));
}

TEST_F(KeyDbMaintenanceTest, TheLabelNamesTheAuthorityAndTheLongLocalTime) {
    hlx::test::EnvironmentVariables env;
    env.set("TZ", "UTC");
    // The C library keeps the time zone it has read, so tzset must follow the change of TZ.
    tzset();
    // 1798446616 is 20815 whole days and 30616 seconds after the start of 1970. 30616 = 8 * 3600 +
    // 30 * 60 + 16, which gives 08:30:16 on Monday, December 28, 2026.
    const auto previous = hlx::os::setWallClockForTesting([] { return hlx::os::WallTime{1798446616, 0}; });
    EXPECT_EQ(std::u16string(makeCALabel(u"Root")), u"Root CA - Monday, December 28, 2026 08:30:16");
    EXPECT_EQ(std::string(makeCALabelA("Root")), "Root CA - Monday, December 28, 2026 08:30:16");

    makeDatabase(client_, kClientPassword, {});
    cachePassword(kClientPassword);
    const std::vector<unsigned char> der = first_.der();
    // The clock is still fixed here, so the label stored by the real call can be compared as a
    // whole and not just by its beginning.
    EXPECT_EQ(hlxCO_AddSSLCertAuthW(u"Root", der.data(), static_cast<uint32_t>(der.size())), 0u);
    EXPECT_EQ(labelsOf(client_, kClientPassword),
              std::vector<std::string>{"Root CA - Monday, December 28, 2026 08:30:16"});
    // The checks above do not leave the test early, so this line is reached and the later tests
    // get their clock back.
    hlx::os::setWallClockForTesting(previous);
}

TEST_F(KeyDbMaintenanceTest, AddingAnAuthorityInEachForm) {
    makeDatabase(client_, kClientPassword, {});
    const std::vector<unsigned char> der = second_.der();
    // Code 16 stands for the missing password. Nothing is stored, which the count of three at the
    // end confirms.
    EXPECT_EQ(hlxCO_AddSSLCertAuth("Second", der.data(), static_cast<uint32_t>(der.size())), 20016u)
        << "no cached password: none is asked for";
    cachePassword(kClientPassword);
    std::string pem = pemOf(first_);
    std::string crlf;
    for (char c : pem) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // The text now has both CR LF line ends and the end-of-file mark, so one call covers the two
    // together.
    crlf += '\x1a';
    EXPECT_EQ(hlxCO_AddSSLCertAuthW(u"First", reinterpret_cast<const uint8_t*>(crlf.data()),
                                    static_cast<uint32_t>(crlf.size())),
              0u);
    EXPECT_EQ(hlxCO_AddSSLCertAuth("Second", der.data(), static_cast<uint32_t>(der.size())), 0u);
    const std::string after = pemOf(third_) + "comment";
    EXPECT_EQ(hlxCO_AddSSLCertAuthW(u"Third", reinterpret_cast<const uint8_t*>(after.data()),
                                    static_cast<uint32_t>(after.size())),
              0u)
        << "the trailer stays in the text to decode, where the toolkit's decoder ends at its first '-'";
    const std::string header = "-----BEGIN CERTIFICATE-----";
    // One byte too short for PEM, the header is handed on as DER, and the toolkit refuses it with
    // its code 12.
    EXPECT_EQ(hlxCO_AddSSLCertAuthW(u"Header", reinterpret_cast<const uint8_t*>(header.data()), 27u), 20012u)
        << "27 bytes are taken as DER";
    const auto stored = contents(client_, kClientPassword);
    // The three successful calls are stored in the order they were made; the two refused ones have
    // left no entry.
    ASSERT_EQ(stored.size(), 3u);
    // The label goes on with the time of the call, so only its beginning can be compared.
    EXPECT_EQ(stored[0].first.rfind("First CA - ", 0), 0u);
    EXPECT_EQ(stored[0].second, first_.der());
    EXPECT_EQ(stored[1].first.rfind("Second CA - ", 0), 0u);
    // The stored bytes equal the credential's DER, so the text after the trailer did not get into
    // the certificate.
    EXPECT_EQ(stored[2].second, third_.der());
}

class KeyDbPromptTest : public KeyDbMaintenanceTest {
protected:
    void SetUp() override {
        KeyDbMaintenanceTest::SetUp();
        // The scripted host answers from queues and records what was shown. It is installed before
        // any product call that could open a dialog.
        host_ = std::make_shared<ui::ScriptedUiHost>();
        ui::setUiHost(host_);
        makeDatabase(client_, kClientPassword, {});
        ASSERT_EQ(hlxCO_CreateSystem("HOSTA", &system_), 0u);
        // Two settings decide whether a dialog appears: this prompt mode of the system object,
        // where 0 allows it and 2 forbids it, and the key-database prompt mode that the tests set
        // through PiCoSslCfg.
        ASSERT_EQ(hlxCO_SetPromptMode(system_, 0), 0u);
    }
    void TearDown() override {
        // The system object goes first, while the scripted host is still installed.
        hlxCO_DeleteSystem(system_);
        KeyDbMaintenanceTest::TearDown();
    }
    void answerDialog(const char16_t* password) {
        // The script runs later, when the dialog opens, so it holds a copy of the text and not the
        // caller's pointer.
        std::u16string text = password;
        host_->queueDialogScript([text](ui::Hwnd d) {
            ui::setWindowTextW(ui::getDlgItem(d, hlx::security::gui::kKeyDatabasePassword), text.c_str());
            ui::clickButton(d, ui::kIdOk);
        });
    }
    void cancelDialog() {
        host_->queueDialogScript([](ui::Hwnd d) { ui::clickButton(d, ui::kIdCancel); });
    }
    static std::u16string msgbText(uint32_t number) {
        PiWString text;
        // Expected texts come from the message catalogue by number, so the tests do not repeat the
        // wording.
        hlxMsgbDll.getsW(text, number);
        return text;
    }
    static std::string cached() {
        PiString password;
        // Reads through a new configuration object, so the result is what other callers would find
        // as well.
        PiCoSslCfg().getCachedKeyDbPassword(password);
        return password;
    }
    std::shared_ptr<ui::ScriptedUiHost> host_;
    uint32_t system_ = 0;
};

TEST_F(KeyDbPromptTest, AWrongPasswordAsksAgainAfterRetry) {
    PiCoSslCfg().setKDBPromptMode(PiCoSslCfg::kPromptAlways);
    answerDialog(u"wrong");
    // The answers are queued before the call because the prompt goes through dialog, message box
    // and second dialog before it returns. They are used in the order given.
    host_->queueMessageBoxAnswer(ui::kIdRetry);
    answerDialog(u"Kdb-pass-4711");
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 3), 0u);
    EXPECT_EQ(host_->dialogCaptions().size(), 2u);
    const auto boxes = host_->messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, msgbText(1157));
    EXPECT_EQ(boxes[0].caption, msgbText(1320));
    // The password that opened the database is the one cached; the wrong first answer is not kept.
    EXPECT_EQ(cached(), kClientPassword);
}

TEST_F(KeyDbPromptTest, CancelNeverAndTheCachedPassword) {
    PiCoSslCfg().setKDBPromptMode(PiCoSslCfg::kPromptAlways);
    cancelDialog();
    // Cancelling the dialog gives 8013, and so does cancelling the message box after a wrong
    // password below.
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 1), 8013u);
    answerDialog(u"wrong");
    host_->queueMessageBoxAnswer(ui::kIdCancel);
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 2), 8013u);
    // The calls here use 1, 2 and 3; 4 is refused with 87 before any dialog opens, as the count
    // below shows.
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 4), 87u);
    ASSERT_EQ(hlxCO_SetPromptMode(system_, 2), 0u);
    // With prompting forbidden and nothing cached, the call ends with the code for a missing
    // password.
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 3), 20016u);
    const size_t dialogs = host_->dialogCaptions().size();
    // One dialog was cancelled and one answered wrongly; the other two calls showed none.
    EXPECT_EQ(dialogs, 2u);

    // Prompt mode 2 with a password cached: nothing is shown.
    PiCoSslCfg().setKDBPromptMode(PiCoSslCfg::kPromptWhenNotCached);
    cachePassword(kClientPassword);
    ASSERT_EQ(hlxCO_SetPromptMode(system_, 0), 0u);
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 3), 0u);
    // The count has not moved, so the cached password was enough.
    EXPECT_EQ(host_->dialogCaptions().size(), dialogs);
}

// The merge: the client's labels that the other file holds too end up once, with the other file's
// key; the client's own stay; a ".backup" copy of the old database is left, 0600.
TEST_F(KeyDbMaintenanceTest, ALabelInBothDatabasesEndsOnceWithTheImportedKey) {
    makeDatabase(client_, kClientPassword, {{"A", &first_}, {"B", &second_}});
    const std::string other = path("keys");
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    // The name ends in upper case, so the directory search must find key databases whatever the
    // case of their ending.
    makeDatabase(other + "/Other.KDB", kDefaultPassword, {{"B", &third_}, {"C", &first_}});
    cachePassword(kClientPassword);
    testing::internal::CaptureStdout();
    // The blanks around the path have to be trimmed before the directory is searched. The
    // temporary wide string lives until the end of the whole expression, so its pointer is valid
    // during the call.
    EXPECT_EQ(hlxCO_UpdateSSLKdb(0, PiString("  " + other + " ").toWide().c_str(), 0), 0u);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The call prints one line for each file. On success the line has no prefix, whereas a failure
    // puts "***" in front of it.
    EXPECT_EQ(printed, "updateSSLKdbFile( '" + other + "/Other.KDB' )=0\n");
    const auto stored = contents(client_, kClientPassword);
    std::vector<std::string> labels;
    for (const auto& entry : stored) labels.push_back(entry.first);
    // A and B came from the client, B and C from the other file. B appears once, and the check
    // below shows that its certificate is now the imported third_ and not second_.
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C"}));
    for (const auto& entry : stored) {
        if (entry.first == "B") EXPECT_EQ(entry.second, third_.der());
    }
    struct stat st {};
    ASSERT_EQ(::lstat((client_ + ".backup").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The backup opens with the client's password and has no C, so it was taken before the import.
    EXPECT_EQ(labelsOf(client_ + ".backup", kClientPassword), (std::vector<std::string>{"A", "B"}));
}

TEST_F(KeyDbMaintenanceTest, AFailedImportLeavesEveryKey) {
    makeDatabase(client_, kClientPassword, {{"A", &first_}, {"B", &second_}});
    makeDatabase(path("other.kdb"), kDefaultPassword, {{"B", &third_}});
    cachePassword(kClientPassword);
    hlx::test::EnvironmentVariables env;
    // Makes the toolkit's import step fail, so the merge breaks off after it has begun.
    env.set("TSQKM_TEST_IMPORT_FAILS", "1");
    EXPECT_EQ(hlxCO_UpdateSSLKdbFile(0, PiString(path("other.kdb")).toWide().c_str(), 0), 20008u);
    const auto stored = contents(client_, kClientPassword);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].first, "B");
    // B still has the client's own certificate. Removing the shared label before the import had
    // succeeded would have lost it.
    EXPECT_EQ(stored[1].second, second_.der());
    std::vector<std::string> left;
    hlx::os::FileFind search;
    hlx::os::FindData found;
    // Collects every name in the root so that a working copy with ".merge" in its name is noticed
    // wherever the failed run left it.
    for (uint32_t rc = search.first(root() + "/*", &found); rc == 0; rc = search.next(&found)) {
        left.push_back(found.fileName);
    }
    for (const std::string& name : left) EXPECT_EQ(name.find(".merge"), std::string::npos) << name;
}

TEST_F(KeyDbMaintenanceTest, ADirectoryWithoutKeyDatabasesIsProcessedAsAFile) {
    makeDatabase(client_, kClientPassword, {{"A", &first_}});
    cachePassword(kClientPassword);
    const std::string empty = path("empty");
    ASSERT_EQ(::mkdir(empty.c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    const uint32_t rc = hlxCO_UpdateSSLKdb(0, PiString(empty).toWide().c_str(), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Compares with the direct call on the same path instead of a fixed code, so what is tested is
    // that both take the same way.
    EXPECT_EQ(rc, hlxCO_UpdateSSLKdbFile(0, PiString(empty).toWide().c_str(), 0));
    EXPECT_NE(rc, 0u);
    EXPECT_EQ(printed, "***updateSSLKdbFile( '" + empty + "' )=" + std::to_string(rc) + "\n");
    EXPECT_EQ(labelsOf(client_, kClientPassword), std::vector<std::string>{"A"});
}

TEST_F(KeyDbMaintenanceTest, NotInstalledTheMergeDoesNothing) {
    const std::u16string mark = std::u16string(hlx::config::kInstalledMarkRoot) + u"Secure Sockets Layer";
    // The product counts the component as installed by this registry mark, so deleting it is
    // enough to switch the functions off.
    ASSERT_EQ(hlx::os::regDeleteKeyW(hlx::os::kHkeyLocalMachine, mark.c_str()), 0u);
    // The path does not exist, and the result is still 0, so the call returned before it looked at
    // the file.
    EXPECT_EQ(hlxCO_UpdateSSLKdbFile(0, u"/nowhere/x.kdb", 0), 0u);
    const uint8_t der[4] = {};
    // The merge reports success, but adding an authority reports that the component is not there.
    // The four zero bytes are not judged as a certificate.
    EXPECT_EQ(hlxCO_AddSSLCertAuthW(u"X", der, 4), 8403u);
}

TEST_F(KeyDbPromptTest, TheWindowsLogonPasswordIsTriedWithoutADialog) {
    PiCoSslCfg().setKDBPromptMode(PiCoSslCfg::kPromptUseWindowsLogon);
    char user[PiCoCommCfg::kPasswordCapacity] = {};
    char password[PiCoCommCfg::kPasswordCapacity] = {};
    PiCoCommCfg comm;
    comm.getWindowsLogon(user, password);
    // The user name is known although no logon password has been stored, and it is needed for the
    // calls below.
    ASSERT_NE(user[0], '\0');
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 3), 20016u) << "no logon password";
    ASSERT_EQ(comm.setWindowsLogon(user, "wrong"), 0u);
    // Counts message boxes and dialogs together, so no dialog can go unnoticed in the checks
    // below.
    const auto shown = [this] { return host_->messageBoxes().size() + host_->dialogCaptions().size(); };
    // A stored password that does not open the database gives code 19 and one message box. The
    // missing password before it showed nothing, since the count is 1 here.
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 3), 20019u);
    EXPECT_EQ(shown(), 1u) << "the product box with the code's text";
    ASSERT_EQ(hlxCO_SetPromptMode(system_, 2), 0u);
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 3), 20019u);
    EXPECT_EQ(shown(), 1u) << "prompt mode Never shows nothing";
    ASSERT_EQ(comm.setWindowsLogon(user, kClientPassword), 0u);
    EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 3), 0u);
    // The logon password that opened the database is cached just like one typed into the dialog.
    EXPECT_EQ(cached(), kClientPassword);
    EXPECT_EQ(shown(), 1u);
}

// Without a cached password the merge asks through a system object of its own, when it may.
TEST_F(KeyDbPromptTest, TheMergeFindsThePasswordByPromptingWhenAllowed) {
    makeDatabase(path("other.kdb"), kDefaultPassword, {{"B", &third_}});
    const std::u16string other = PiString(path("other.kdb")).toWide();
    // The last argument says whether the call may ask. With 0 it tries what it has and gives up;
    // nothing is cached, and the client's database does not open with the default password.
    EXPECT_EQ(hlxCO_UpdateSSLKdbFile(0, other.c_str(), 0), 20016u) << "neither cached nor the default";
    EXPECT_TRUE(host_->dialogCaptions().empty());
    answerDialog(u"Kdb-pass-4711");
    EXPECT_EQ(hlxCO_UpdateSSLKdbFile(0, other.c_str(), 1), 0u);
    EXPECT_EQ(host_->dialogCaptions().size(), 1u);
    // The client's database was empty, so the imported label is all it holds.
    EXPECT_EQ(labelsOf(client_, kClientPassword), std::vector<std::string>{"B"});
    // The password typed for the merge stays cached for later calls, although the system object
    // used for asking was the merge's own.
    EXPECT_EQ(cached(), kClientPassword);
}

// With tracing on, the calls and the toolkit trace their steps, and no password reaches either trace.
TEST_F(KeyDbPromptTest, NoPasswordReachesATrace) {
    makeDatabase(path("other.kdb"), kDefaultPassword, {{"B", &third_}});
    std::string comm;
    {
        // Tracing lasts as long as this object, so the text must be taken from it before the block
        // ends.
        hlx::test::CommTraceOn on(path("comm.trc"));
        PiCoSslCfg().setKDBPromptMode(PiCoSslCfg::kPromptAlways);
        answerDialog(u"Kdb-pass-4711");
        // The prompt caches the password, and the calls to add and to merge below depend on it.
        EXPECT_EQ(hlxCO_PromptSSLKeyDatabase(system_, 1), 0u);
        const std::vector<unsigned char> der = first_.der();
        EXPECT_EQ(hlxCO_AddSSLCertAuthW(u"Root", der.data(), static_cast<uint32_t>(der.size())), 0u);
        // Keeps the line that the merge prints out of the test's output.
        testing::internal::CaptureStdout();
        EXPECT_EQ(hlxCO_UpdateSSLKdb(0, PiString(path("other.kdb")).toWide().c_str(), 0), 0u);
        testing::internal::GetCapturedStdout();
        comm = on.text();
    }
    EXPECT_NE(comm.find("hlxCO_UpdateSSLKdbFile processing file"), std::string::npos);
    EXPECT_NE(comm.find("Used cached ssl pwd"), std::string::npos);
    const std::string toolkit = readFile(std::string(ProductConfig().getTraceFolder()) + "/tsqtrace");
    // Finding the import step shows that the toolkit's trace was written. Without this and the two
    // checks before it, the searches for passwords would pass on empty text.
    EXPECT_NE(toolkit.find("TSQKM_ImportKeysEx"), std::string::npos);
    for (const std::string& trace : {comm, toolkit}) {
        EXPECT_EQ(trace.find(kClientPassword), std::string::npos);
        EXPECT_EQ(trace.find(kDefaultPassword), std::string::npos);
    }
    // "Root" and "B" are both there, so the traces come from calls that did their work and not
    // from early failures.
    EXPECT_EQ(labelsOf(client_, kClientPassword).size(), 2u);
}

// A key database that another user planted where the caller looks is never read.
TEST_F(KeyDbMaintenanceTest, APlantedKeyDatabaseOfAnotherUserIsRefused) {
    // Only root can start the tool under another user's id, so the test is skipped for everyone
    // else.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    makeDatabase(client_, kClientPassword, {{"A", &first_}});
    cachePassword(kClientPassword);
    const std::string shared = hlx::test::makeTempDirectory("hlx-planted");
    // The directory is writable for all and has the sticky bit, as a shared temporary directory
    // does, so the other user can create a file in it.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/planted.kdb";
    const std::string input = std::string(kDefaultPassword) + "\n";
    // The tool itself creates the file under user 65534. It is therefore a valid key database with
    // the default password, and its owner is the reason left for refusing it.
    ASSERT_EQ(hlx::test::runProgramWithInput(
                  "/usr/bin/setpriv",
                  {"--reuid=65534", "--regid=65534", "--clear-groups", HLX_TOOLKIT_DIR "/bin/tsq7cmd", "-keydb",
                   "-create", "-db", planted, "-pw", "-"},
                  &input),
              0);
    struct stat st {};
    ASSERT_EQ(::stat(planted.c_str(), &st), 0);
    // Makes sure that the file really belongs to the other user, because the refusal below would
    // otherwise prove nothing.
    ASSERT_EQ(st.st_uid, 65534u);
    testing::internal::CaptureStdout();
    const uint32_t rc = hlxCO_UpdateSSLKdb(0, PiString(shared).toWide().c_str(), 0);
    testing::internal::GetCapturedStdout();
    // The toolkit's code 6 comes back, and the client's labels below are unchanged.
    EXPECT_EQ(rc, 20006u);
    EXPECT_EQ(labelsOf(client_, kClientPassword), std::vector<std::string>{"A"});
    // This directory was made separately from the test's root, so the test removes it itself.
    hlx::test::removeTree(shared);
}

}  // namespace
