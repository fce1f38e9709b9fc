// The security toolkit's stand-in libraries, loaded as the library loads them and driven against an
// OpenSSL server of the test's own over a connected socket pair, with certificates made here.
#include <gtest/gtest.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/module.h"
#include "os/toolkit/tsq_toolkit.h"
#include "support/test_root.h"
#include "support/tls_peer.h"

namespace {

// The toolkit's entry points, resolved by name from its two libraries.
struct Toolkit {
    // Both handles must stay declared ahead of the entry points. Members are initialised in
    // declaration order, and the initialisers of the entry points read these two, so moving them
    // down would resolve names through handles not yet set.
    void* ssl = nullptr;
    void* km = nullptr;
// Declares a member named like the global function, with its pointer type taken from the header's
// declaration, and fills it by looking up the same name as a string. The type therefore follows
// the header when a signature changes. The `::` is needed because the member's own name hides the
// function inside the struct.
#define TSQ_ENTRY(lib, name) decltype(&::name) name = reinterpret_cast<decltype(&::name)>(hlx::os::getProcAddress(lib, #name))
    Toolkit()
        : ssl(hlx::os::loadLibraryFile(HLX_TOOLKIT_DIR "/libtsq7ssl.so")),
          km(hlx::os::loadLibraryFile(HLX_TOOLKIT_DIR "/libtsq7km.so")) {}
    ~Toolkit() {
        hlx::os::freeLibrary(ssl);
        hlx::os::freeLibrary(km);
    }
    TSQ_ENTRY(ssl, tsq_environment_open);
    TSQ_ENTRY(ssl, tsq_environment_init);
    TSQ_ENTRY(ssl, tsq_environment_close);
    TSQ_ENTRY(ssl, tsq_secure_soc_open);
    TSQ_ENTRY(ssl, tsq_secure_soc_init);
    TSQ_ENTRY(ssl, tsq_secure_soc_read);
    TSQ_ENTRY(ssl, tsq_secure_soc_write);
    TSQ_ENTRY(ssl, tsq_secure_soc_close);
    TSQ_ENTRY(ssl, tsq_attribute_set_buffer);
    TSQ_ENTRY(ssl, tsq_attribute_set_enum);
    TSQ_ENTRY(ssl, tsq_attribute_set_callback);
    TSQ_ENTRY(ssl, tsq_attribute_set_numeric_value);
    TSQ_ENTRY(ssl, tsq_attribute_get_buffer);
    TSQ_ENTRY(ssl, tsq_attribute_get_enum);
    TSQ_ENTRY(ssl, tsq_attribute_get_numeric_value);
    TSQ_ENTRY(ssl, tsq_attribute_get_data);
    TSQ_ENTRY(km, TSQKM_Init);
    TSQ_ENTRY(km, TSQKM_StartTrace);
    TSQ_ENTRY(km, TSQKM_StopTrace);
    TSQ_ENTRY(km, TSQKM_CreateKeyDb);
    TSQ_ENTRY(km, TSQKM_OpenKeyDb);
    TSQ_ENTRY(km, TSQKM_CloseKeyDb);
    TSQ_ENTRY(km, TSQKM_GetKeyDbPwdExpireTime);
    TSQ_ENTRY(km, TSQKM_ChangeKeyDbPwd);
    TSQ_ENTRY(km, TSQKM_StashKeyDbPwd);
    TSQ_ENTRY(km, TSQKM_GetKeyDbLabelList);
    TSQ_ENTRY(km, TSQKM_GetReqKeyDbLabelList);
    TSQ_ENTRY(km, TSQKM_FreeLabelList);
    TSQ_ENTRY(km, TSQKM_IsPrivateKeyPresent);
    TSQ_ENTRY(km, TSQKM_DeleteKey);
    TSQ_ENTRY(km, TSQKM_DeleteRequestKeyPair);
    TSQ_ENTRY(km, TSQKM_StoreCACert);
    TSQ_ENTRY(km, TSQKM_ImportKeysEx);
    TSQ_ENTRY(km, TSQKM_Kyr2Kdb);
    TSQ_ENTRY(km, TSQKM_Base64DecodeBufToBuf);
    TSQ_ENTRY(km, TSQKM_Free);
#undef TSQ_ENTRY
};

// Loads both libraries on first use and shares them among the tests until the process ends.
// Callbacks and captureless lambdas reach the toolkit through this function, as they have no local
// reference to use. State inside the libraries, such as a running trace, would carry over from one
// test to the next.
Toolkit& toolkit() {
    static Toolkit instance;
    return instance;
}

using hlx::test::Credential;
using hlx::test::makeCredential;
using Server = hlx::test::TlsEchoServer;

// Returns the raw bytes; a file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tests also search the files written by the toolkit for this exact text, so it has to be
// something that would not turn up there by chance.
constexpr char kPassword[] = "Kdb-pass-4711";

// Gives each test a fresh root certificate and a server certificate for "host.test" issued by it.
// The key database is just a path at first; a test creates the file itself or calls makeDatabase,
// and then goes from openEnvironment through tsq_environment_init to handshake.
class ToolkitTest : public hlx::test::TestRoot {
protected:
    // The base set-up comes first because path() relies on it. A failed assertion here keeps the
    // test body from running, so no test calls through entry points of a library that did not
    // load.
    void SetUp() override {
        TestRoot::SetUp();
        ASSERT_NE(toolkit().ssl, nullptr);
        ASSERT_NE(toolkit().km, nullptr);
        // The root has to exist before the server certificate, which is signed with it.
        makeCredential(&ca_, "Test Root CA", nullptr, true);
        makeCredential(&server_, "host.test", &ca_, false);
        kdb_ = path("client.kdb");
    }

    // A key database trusting `trusted`, with its stash file.
    void makeDatabase(const Credential& trusted) {
        // Create, store, close and stash, in that order: the stash call works on the file by its
        // path and password, not through the open handle. It writes client.sth beside client.kdb,
        // the name openEnvironment expects.
        Toolkit& t = toolkit();
        tsq_handle db = 0;
        ASSERT_EQ(t.TSQKM_CreateKeyDb(kdb_.c_str(), kPassword, 0, &db), 0);
        const std::vector<unsigned char> der = trusted.der();
        ASSERT_EQ(t.TSQKM_StoreCACert(db, der.data(), static_cast<int32_t>(der.size()), "Root CA"), 0);
        ASSERT_EQ(t.TSQKM_CloseKeyDb(db), 0);
        ASSERT_EQ(t.TSQKM_StashKeyDbPwd(kdb_.c_str(), kPassword), 0);
    }

    // Returns an environment that is configured but not yet initialised, so a test can add
    // settings such as ciphers or callbacks; after tsq_environment_init they are refused with
    // TSQ_INVALID_STATE. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    tsq_handle openEnvironment(const TsqIoRoutines* io = nullptr) {
        Toolkit& t = toolkit();
        tsq_handle env = 0;
        EXPECT_EQ(t.tsq_environment_open(&env), 0);
        // A length of 0 goes with a null-terminated string; binary values, such as the user data
        // in a later test, are passed with their size.
        EXPECT_EQ(t.tsq_attribute_set_buffer(env, TSQ_KEYRING_FILE, kdb_.c_str(), 0), 0);
        const std::string stash = path("client.sth");
        EXPECT_EQ(t.tsq_attribute_set_buffer(env, TSQ_KEYRING_STASH_FILE, stash.c_str(), 0), 0);
        EXPECT_EQ(t.tsq_attribute_set_enum(env, TSQ_PROTOCOL_TLSV1, TSQ_PROTOCOL_TLSV1_ON), 0);
        EXPECT_EQ(t.tsq_attribute_set_enum(env, TSQ_PROTOCOL_SSLV2, TSQ_PROTOCOL_SSLV2_OFF), 0);
        EXPECT_EQ(t.tsq_attribute_set_enum(env, TSQ_USE_SOC_MUTEX, TSQ_USE_SOC_MUTEX_OFF), 0);
        // Without routines the toolkit does its own reading and writing on the descriptor set for
        // each socket.
        if (io != nullptr) {
            EXPECT_EQ(t.tsq_attribute_set_callback(env, TSQ_IO_CALLBACK, io), 0);
        }
        return env;
    }

    // Connects a secure socket over the descriptor to `server`; the handshake's code.
    int32_t handshake(tsq_handle env, Server& server, const char* hostName, tsq_handle* socket, int* clientFd) {
        // The two ends of a local stream pair stand in for a network connection: one goes to the
        // server, the other to the toolkit and, through clientFd, to the caller.
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The server must be running before the init call at the end, which carries out the whole
        // handshake and needs the other side to answer.
        server.start(fds[1]);
        *clientFd = fds[0];
        Toolkit& t = toolkit();
        EXPECT_EQ(t.tsq_secure_soc_open(env, socket), 0);
        EXPECT_EQ(t.tsq_attribute_set_numeric_value(*socket, TSQ_FD, fds[0]), 0);
        // Null leaves the expected peer name unset.
        if (hostName != nullptr) {
            EXPECT_EQ(t.tsq_attribute_set_buffer(*socket, TSQ_PEER_HOST_NAME, hostName, 0), 0);
        }
        // The code is returned unchecked so that tests of failing handshakes can use it too. The
        // socket is left open either way: the caller may still query it, and must close both it
        // and the descriptor.
        return t.tsq_secure_soc_init(*socket);
    }

    Credential ca_;
    Credential server_;
    std::string kdb_;
};

TEST_F(ToolkitTest, KeyDatabaseKeepsCertificatesBehindItsPassword) {
    Toolkit& t = toolkit();
    ASSERT_EQ(t.TSQKM_Init(), 0);
    tsq_handle db = 0;
    ASSERT_EQ(t.TSQKM_CreateKeyDb(kdb_.c_str(), kPassword, 0, &db), 0);
    tsq_handle again = 0;
    // An existing database is refused, not overwritten.
    EXPECT_EQ(t.TSQKM_CreateKeyDb(kdb_.c_str(), kPassword, 0, &again), TSQKM_ERR_FILE_EXISTS);
    const std::vector<unsigned char> der = ca_.der();
    ASSERT_EQ(t.TSQKM_StoreCACert(db, der.data(), static_cast<int32_t>(der.size()), "Root CA"), 0);
    EXPECT_EQ(t.TSQKM_StoreCACert(db, der.data(), static_cast<int32_t>(der.size()), "Root CA"), TSQKM_ERR_LABEL_EXISTS);
    // The three refusals differ in one argument each. The same label gives a label error even
    // though the certificate is a duplicate as well; a new label with the same certificate gives
    // the duplicate warning; a certificate one byte short does not parse. The list read further
    // down holds one entry, so none of them stored anything.
    EXPECT_EQ(t.TSQKM_StoreCACert(db, der.data(), static_cast<int32_t>(der.size()), "Again"), TSQKM_WARN_DUPLICATE_CERT);
    EXPECT_EQ(t.TSQKM_StoreCACert(db, der.data(), static_cast<int32_t>(der.size()) - 1, "Cut"), TSQKM_ERR_BAD_CERTIFICATE);
    ASSERT_EQ(t.TSQKM_CloseKeyDb(db), 0);
    // The handle was passed by value and keeps its number after closing, but that number no longer
    // names a database.
    EXPECT_EQ(t.TSQKM_CloseKeyDb(db), TSQKM_ERR_INVALID_HANDLE);

    struct stat st {};
    ASSERT_EQ(::stat(kdb_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The password itself must not appear in the stored file.
    EXPECT_EQ(readFile(kdb_).find(kPassword), std::string::npos);

    EXPECT_EQ(t.TSQKM_OpenKeyDb(kdb_.c_str(), "wrong", &db), TSQKM_ERR_BAD_PASSWORD);
    // The variable still held the number of the closed handle, so a zero here shows that a failed
    // open clears it.
    EXPECT_EQ(db, 0u);
    EXPECT_EQ(t.TSQKM_OpenKeyDb(path("none.kdb").c_str(), kPassword, &db), TSQKM_ERR_FILE_OPEN);
    ASSERT_EQ(t.TSQKM_OpenKeyDb(kdb_.c_str(), kPassword, &db), 0);
    TsqkmLabelList* list = nullptr;
    ASSERT_EQ(t.TSQKM_GetKeyDbLabelList(db, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->label, "Root CA");
    EXPECT_EQ(list->next, nullptr);
    // The caller owns the list and returns it through the toolkit.
    t.TSQKM_FreeLabelList(list);
    // A start value that is neither 0 nor 1 shows that the call really stored its answer. A
    // certificate added as an authority comes without a private key, hence the 0.
    unsigned char present = 9;
    EXPECT_EQ(t.TSQKM_IsPrivateKeyPresent(db, "Root CA", &present), 0);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(t.TSQKM_IsPrivateKeyPresent(db, "Other", &present), TSQKM_ERR_LABEL_NOT_FOUND);
    EXPECT_EQ(t.TSQKM_DeleteKey(db, "Root CA"), 0);
    EXPECT_EQ(t.TSQKM_DeleteKey(db, "Root CA"), TSQKM_ERR_LABEL_NOT_FOUND);
    ASSERT_EQ(t.TSQKM_GetKeyDbLabelList(db, &list), 0);
    // An empty database is a success with a null list, not an error. The pointer must be
    // overwritten by the call, since it still refers to the list released above.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(t.TSQKM_CloseKeyDb(db), 0);
}

TEST_F(ToolkitTest, PasswordChangeAndExpiryAreProvedByTheFile) {
    Toolkit& t = toolkit();
    tsq_handle db = 0;
    // The third argument is the password's lifetime, here 3600; 0 means no expiry, which is what
    // the change further down sets and reads back.
    ASSERT_EQ(t.TSQKM_CreateKeyDb(kdb_.c_str(), kPassword, 3600, &db), 0);
    t.TSQKM_CloseKeyDb(db);
    int64_t expires = 0;
    ASSERT_EQ(t.TSQKM_GetKeyDbPwdExpireTime(kdb_.c_str(), kPassword, &expires), 0);
    EXPECT_GT(expires, 0);
    EXPECT_EQ(t.TSQKM_GetKeyDbPwdExpireTime(kdb_.c_str(), "wrong", &expires), TSQKM_ERR_BAD_PASSWORD);
    EXPECT_EQ(t.TSQKM_ChangeKeyDbPwd(kdb_.c_str(), "wrong", "new-pass", 0), TSQKM_ERR_BAD_PASSWORD);
    ASSERT_EQ(t.TSQKM_ChangeKeyDbPwd(kdb_.c_str(), kPassword, "new-pass", 0), 0);
    // After the change the old password is refused at once, so the file itself was rewritten.
    EXPECT_EQ(t.TSQKM_GetKeyDbPwdExpireTime(kdb_.c_str(), kPassword, &expires), TSQKM_ERR_BAD_PASSWORD);
    ASSERT_EQ(t.TSQKM_GetKeyDbPwdExpireTime(kdb_.c_str(), "new-pass", &expires), 0);
    EXPECT_EQ(expires, 0);

    // A changed header byte (here the expiry) fails the password test instead of extending the time.
    std::string bytes = readFile(kdb_);
    // Flipping one bit keeps the length, so the file still has a valid shape and the right
    // password is what appears to be wrong.
    bytes[35] ^= 1;
    std::ofstream(kdb_, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(t.TSQKM_GetKeyDbPwdExpireTime(kdb_.c_str(), "new-pass", &expires), TSQKM_ERR_BAD_PASSWORD);
    // A file cut to 60 bytes is reported as a format error even though the password given is the
    // right one.
    std::ofstream(kdb_, std::ios::binary | std::ios::trunc) << bytes.substr(0, 60);
    EXPECT_EQ(t.TSQKM_OpenKeyDb(kdb_.c_str(), "new-pass", &db), TSQKM_ERR_FILE_FORMAT);
}

TEST_F(ToolkitTest, ImportCopiesListedEntriesWithTheirKeys) {
    Toolkit& t = toolkit();
    tsq_handle target = 0;
    ASSERT_EQ(t.TSQKM_CreateKeyDb(kdb_.c_str(), kPassword, 0, &target), 0);
    tsq_handle source = 0;
    const std::string other = path("other.kdb");
    ASSERT_EQ(t.TSQKM_CreateKeyDb(other.c_str(), "source-pw", 0, &source), 0);
    const std::vector<unsigned char> a = ca_.der();
    const std::vector<unsigned char> b = server_.der();
    ASSERT_EQ(t.TSQKM_StoreCACert(source, a.data(), static_cast<int32_t>(a.size()), "A"), 0);
    ASSERT_EQ(t.TSQKM_StoreCACert(source, b.data(), static_cast<int32_t>(b.size()), "B"), 0);
    // The import below opens the source by path and password, so the handle is no longer needed.
    t.TSQKM_CloseKeyDb(source);

    char labelB[] = "B";
    // A list of one node built on the stack, ended by the null link. It selects "B" and leaves "A"
    // out; being the test's own, it is not handed to TSQKM_FreeLabelList.
    TsqkmLabelList only{labelB, nullptr};
    EXPECT_EQ(t.TSQKM_ImportKeysEx(target, other.c_str(), "wrong", &only, 0), TSQKM_ERR_BAD_PASSWORD);
    ASSERT_EQ(t.TSQKM_ImportKeysEx(target, other.c_str(), "source-pw", &only, 0), 0);
    // Closing and opening again makes the list below come from the file, which proves that the
    // import was saved.
    t.TSQKM_CloseKeyDb(target);
    ASSERT_EQ(t.TSQKM_OpenKeyDb(kdb_.c_str(), kPassword, &target), 0);
    TsqkmLabelList* list = nullptr;
    ASSERT_EQ(t.TSQKM_GetKeyDbLabelList(target, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->label, "B");
    EXPECT_EQ(list->next, nullptr);
    t.TSQKM_FreeLabelList(list);
    t.TSQKM_CloseKeyDb(target);
}

TEST_F(ToolkitTest, Base64DecodingMatchesTheStandardVectors) {
    struct Case { const char* text; const char* bytes; };
    // The cases cover the three padding lengths, empty input, and line feeds inside and after the
    // text, which are skipped.
    const Case cases[] = {{"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"},
                          {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}, {"Zm9v\nYmFy\n", "foobar"}};
    Toolkit& t = toolkit();
    for (const Case& c : cases) {
        unsigned char* data = nullptr;
        // Starts at -1 so that the empty case has to store a real 0; an untouched value would
        // become an enormous length in the string below.
        int32_t size = -1;
        ASSERT_EQ(t.TSQKM_Base64DecodeBufToBuf(c.text, static_cast<int32_t>(std::strlen(c.text)), &data, &size), 0) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), c.bytes) << c.text;
        t.TSQKM_Free(data);
    }
    unsigned char* data = nullptr;
    int32_t size = 0;
    // The first four characters decode to "foo" on their own, but one character outside the
    // alphabet refuses the whole input.
    EXPECT_EQ(t.TSQKM_Base64DecodeBufToBuf("Zm9v!!", 6, &data, &size), TSQKM_ERR_INVALID_PARAMETER);
}

TEST_F(ToolkitTest, TraceNamesCallsButNoPassword) {
    Toolkit& t = toolkit();
    const std::string trace = path("tsqtrace");
    // The database calls below run under this trace, one with the right password and one with a
    // wrong one, as both kinds must stay out of the text.
    ASSERT_EQ(t.TSQKM_StartTrace(trace.c_str(), path("tsqdump").c_str(), 0, 0), 0);
    tsq_handle db = 0;
    ASSERT_EQ(t.TSQKM_CreateKeyDb(kdb_.c_str(), kPassword, 0, &db), 0);
    t.TSQKM_CloseKeyDb(db);
    EXPECT_EQ(t.TSQKM_OpenKeyDb(kdb_.c_str(), "wrong-secret", &db), TSQKM_ERR_BAD_PASSWORD);
    // Stopped before the file is read, so that the text is complete, and because the toolkit is
    // shared and would go on tracing the tests that follow.
    ASSERT_EQ(t.TSQKM_StopTrace(), 0);
    const std::string text = readFile(trace);
    // This check comes first for a reason: it shows the trace was written and read. On an empty
    // text the two searches for passwords would succeed without proving anything.
    EXPECT_NE(text.find("TSQKM_OpenKeyDb"), std::string::npos);
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    EXPECT_EQ(text.find("wrong-secret"), std::string::npos);
}

TEST_F(ToolkitTest, HandshakeOverTheDescriptorCarriesData) {
    makeDatabase(ca_);
    Toolkit& t = toolkit();
    // The stash holds the database's key, not the password.
    EXPECT_EQ(readFile(path("client.sth")).find(kPassword), std::string::npos);
    tsq_handle env = openEnvironment();
    ASSERT_EQ(t.tsq_environment_init(env), 0);
    // Initialising fixes the settings; a later change is refused.
    EXPECT_EQ(t.tsq_attribute_set_buffer(env, TSQ_KEYRING_FILE, "x.kdb", 0), TSQ_INVALID_STATE);

    Server server(server_);
    tsq_handle socket = 0;
    int fd = -1;
    ASSERT_EQ(handshake(env, server, "host.test", &socket, &fd), 0);
    // Each id names one object: a socket is no environment, an environment no socket.
    EXPECT_NE(socket, env);
    EXPECT_EQ(t.tsq_environment_init(socket), TSQ_INVALID_HANDLE);
    EXPECT_EQ(t.tsq_secure_soc_init(env), TSQ_INVALID_HANDLE);
    const char message[] = "hello over tls";
    int32_t count = 0;
    ASSERT_EQ(t.tsq_secure_soc_write(socket, message, sizeof message, &count), 0);
    // The terminator is sent too, so the count is 15 for the 14 visible characters.
    EXPECT_EQ(count, static_cast<int32_t>(sizeof message));
    std::string echoed;
    // One read may deliver just part of the echo, so pieces are gathered until the full length has
    // arrived. A read error ends the test through the ASSERT, which also ends the loop.
    while (echoed.size() < sizeof message) {
        char buffer[64];
        ASSERT_EQ(t.tsq_secure_soc_read(socket, buffer, sizeof buffer, &count), 0);
        echoed.append(buffer, static_cast<size_t>(count));
    }
    EXPECT_EQ(echoed, std::string(message, sizeof message));

    // The connection's texts are those the server negotiated.
    const void* data = nullptr;
    int32_t length = 0;
    ASSERT_EQ(t.tsq_attribute_get_buffer(socket, TSQ_CONNECTION_CIPHER, &data, &length), 0);
    // The value comes as a pointer and a length, and the string is built from both, without
    // relying on a terminator.
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(length)), server.cipher);
    ASSERT_EQ(t.tsq_attribute_get_buffer(socket, TSQ_CONNECTION_PROTOCOL, &data, &length), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(length)), server.version);

    // Close takes the address of the id and sets it to 0, which is why closing the same variable
    // twice gives an invalid handle and not a stale one. The descriptor remains the test's to
    // close.
    ASSERT_EQ(t.tsq_secure_soc_close(&socket), 0);
    EXPECT_EQ(socket, 0u);
    EXPECT_EQ(t.tsq_secure_soc_close(&socket), TSQ_INVALID_HANDLE);
    ::close(fd);
    EXPECT_EQ(t.tsq_environment_close(&env), 0);
}

// The I/O routines of the test: they read and write the descriptor kept in the user data.
struct RoutineLog {
    int fd = -1;
    // Counts reads and writes together; state reports are not included.
    int calls = 0;
    std::vector<int32_t> states;  // in the order reported
};
// The user data is the stored bytes of a RoutineLog pointer, not a RoutineLog, so the pointer is
// copied out first. The descriptor argument is ignored in favour of the one in the log. The result
// of recv is passed on as it is: 0 at the end of the stream, -1 on an error.
int32_t logRead(int32_t, void* buffer, int32_t size, void* userData) {
    RoutineLog* log = nullptr;
    std::memcpy(&log, userData, sizeof log);
    ++log->calls;
    return static_cast<int32_t>(::recv(log->fd, buffer, static_cast<size_t>(size), 0));
}
// MSG_NOSIGNAL turns a write to a closed peer into a -1 result; without it SIGPIPE would end the
// test process.
int32_t logWrite(int32_t, void* buffer, int32_t size, void* userData) {
    RoutineLog* log = nullptr;
    std::memcpy(&log, userData, sizeof log);
    ++log->calls;
    return static_cast<int32_t>(::send(log->fd, buffer, static_cast<size_t>(size), MSG_NOSIGNAL));
}
int32_t logState(int32_t, int32_t state, void* userData) {
    RoutineLog* log = nullptr;
    std::memcpy(&log, userData, sizeof log);
    log->states.push_back(state);
    return 0;
}

struct CertRequest {
    int calls = 0;
    std::vector<std::string> names;
};
// The callback receives a socket handle and nothing else, so the test leaves the address of its
// record here before the handshake. The record is a local of that test, hence the reset to null at
// its end.
CertRequest* gCertRequest = nullptr;
// Runs inside tsq_secure_soc_init and calls back into the toolkit for the same socket, so the
// attribute getters must work in the middle of a handshake. If the user data is missing it returns
// before counting, and the test then sees 0 calls. With the answer 403 the handshake still
// completes.
int32_t recordCertRequest(tsq_handle socket) {
    Toolkit& t = toolkit();
    const void* data = nullptr;
    int32_t length = 0;
    if (t.tsq_attribute_get_buffer(socket, TSQ_USER_DATA, &data, &length) != 0) return 1;
    ++gCertRequest->calls;
    const TsqDataList* list = nullptr;
    if (t.tsq_attribute_get_data(socket, TSQ_CA_NAME_LIST, &list) == 0) {
        // The names are copied into strings because the test looks at them after the callback has
        // returned.
        for (; list != nullptr; list = list->next) gCertRequest->names.emplace_back(list->text);
    }
    return 403;
}

TEST_F(ToolkitTest, HandshakeThroughTheRoutinesReportsACertificateRequest) {
    makeDatabase(ca_);
    Toolkit& t = toolkit();
    // Read, write and state routines are supplied; the null slots are left to the toolkit.
    const TsqIoRoutines routines{logRead, logWrite, nullptr, logState, nullptr, nullptr};
    tsq_handle env = openEnvironment(&routines);
    ASSERT_EQ(t.tsq_attribute_set_callback(env, TSQ_CLIENT_CERT_CALLBACK, reinterpret_cast<const void*>(&recordCertRequest)), 0);
    ASSERT_EQ(t.tsq_environment_init(env), 0);

    // Passing the authority as second argument makes the server ask for a client certificate and
    // send that authority's name.
    Server server(server_, &ca_);
    // The connection is set up by hand instead of through handshake(), because here the descriptor
    // travels in the log and TSQ_FD is not set.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    server.start(fds[1]);
    RoutineLog log;
    log.fd = fds[0];
    // A variable holding the pointer is needed because the attribute takes the address and size of
    // the bytes to keep, and those bytes are the pointer itself.
    RoutineLog* address = &log;
    CertRequest request;
    gCertRequest = &request;
    tsq_handle socket = 0;
    ASSERT_EQ(t.tsq_secure_soc_open(env, &socket), 0);
    ASSERT_EQ(t.tsq_attribute_set_buffer(socket, TSQ_USER_DATA, &address, sizeof address), 0);
    ASSERT_EQ(t.tsq_secure_soc_init(socket), 0);
    // A handshake needs at least one write and one read, so more than one call proves that the
    // traffic went through the routines.
    EXPECT_GT(log.calls, 1);
    // Writes leave at once during the handshake; afterwards the owner decides.
    EXPECT_EQ(log.states, (std::vector<int32_t>{kTsqSocketStateOpen, kTsqSocketStateEstablished}));
    EXPECT_EQ(request.calls, 1);
    ASSERT_EQ(request.names.size(), 1u);
    EXPECT_EQ(request.names[0], "CN=Test Root CA");
    t.tsq_secure_soc_close(&socket);
    ::close(fds[0]);
    t.tsq_environment_close(&env);
    gCertRequest = nullptr;
}

TEST_F(ToolkitTest, CertificateValidationFailuresEndTheHandshake) {
    Credential stranger;
    makeCredential(&stranger, "Other Root CA", nullptr, true);
    Credential untrusted;
    // The host name is right, so the unknown issuer is the single fault; the other cases are built
    // the same way, with one thing wrong in each.
    makeCredential(&untrusted, "host.test", &stranger, false);
    Credential expired;
    // Valid from 30 days ago until 2 days ago, in seconds relative to now.
    makeCredential(&expired, "host.test", &ca_, false, -86400L * 30, -86400L * 2);
    // The three failures share one toolkit code, so the OpenSSL verify result is what tells them
    // apart.
    struct Case { const char* what; const Credential* credential; const char* host; long verify; };
    const Case cases[] = {
        {"untrusted issuer", &untrusted, "host.test", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"wrong host name", &server_, "other.test", X509_V_ERR_HOSTNAME_MISMATCH},
        {"expired", &expired, "host.test", X509_V_ERR_CERT_HAS_EXPIRED},
    };
    makeDatabase(ca_);
    Toolkit& t = toolkit();
    tsq_handle env = openEnvironment();
    ASSERT_EQ(t.tsq_environment_init(env), 0);
    // One environment serves all three rounds, so a failed connection must not spoil it for the
    // next.
    for (const Case& c : cases) {
        Server server(*c.credential);
        tsq_handle socket = 0;
        int fd = -1;
        EXPECT_EQ(handshake(env, server, c.host, &socket, &fd), TSQ_ERROR_BAD_CERTIFICATE) << c.what;
        int32_t verify = 0;
        // The reason can still be read after the failed handshake, because the socket stays open
        // until it is closed below.
        EXPECT_EQ(t.tsq_attribute_get_numeric_value(socket, TSQ_PEER_VERIFY_RESULT, &verify), 0);
        EXPECT_EQ(verify, c.verify) << c.what;
        int32_t count = 0;
        char byte = 0;
        // A connection whose peer was rejected must not carry data.
        EXPECT_EQ(t.tsq_secure_soc_write(socket, &byte, 1, &count), TSQ_INVALID_STATE) << c.what;
        t.tsq_secure_soc_close(&socket);
        ::close(fd);
    }
    t.tsq_environment_close(&env);
}

TEST_F(ToolkitTest, CipherSpecificationsChooseTheCipher) {
    makeDatabase(ca_);
    Toolkit& t = toolkit();
    tsq_handle env = openEnvironment();
    // The text is read in groups of four hex digits: "13x2" has a character that is no digit,
    // "130" is an incomplete group. Neither refusal keeps a good list from being set afterwards.
    EXPECT_EQ(t.tsq_attribute_set_buffer(env, TSQ_V3_CIPHER_SPECS, "13x2", 0), TSQ_ATTRIBUTE_INVALID_PARAMETER_VALUE);
    EXPECT_EQ(t.tsq_attribute_set_buffer(env, TSQ_V3_CIPHER_SPECS, "130", 0), TSQ_ATTRIBUTE_INVALID_PARAMETER_VALUE);
    // FFFF names no cipher and is passed over; 1302 is the TLS 1.3 number of the suite expected
    // below.
    ASSERT_EQ(t.tsq_attribute_set_buffer(env, TSQ_V3_CIPHER_SPECS, "FFFF1302", 0), 0);
    ASSERT_EQ(t.tsq_environment_init(env), 0);
    Server server(server_);
    tsq_handle socket = 0;
    int fd = -1;
    ASSERT_EQ(handshake(env, server, "host.test", &socket, &fd), 0);
    const void* data = nullptr;
    int32_t length = 0;
    ASSERT_EQ(t.tsq_attribute_get_buffer(socket, TSQ_CONNECTION_CIPHER, &data, &length), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(length)), "TLS_AES_256_GCM_SHA384");
    t.tsq_secure_soc_close(&socket);
    ::close(fd);
    t.tsq_environment_close(&env);
}

TEST_F(ToolkitTest, EnvironmentRefusesBadSettings) {
    Toolkit& t = toolkit();
    makeDatabase(ca_);
    // The calls are plain function pointers, so the lambdas cannot capture and fetch the toolkit
    // through toolkit().
    struct Case { const char* what; int32_t (*call)(tsq_handle); int32_t code; };
    const Case cases[] = {
        {"unknown attribute", [](tsq_handle e) { return toolkit().tsq_attribute_set_enum(e, 999, 1); }, TSQ_ATTRIBUTE_INVALID_ID},
        {"SSL 2 on", [](tsq_handle e) { return toolkit().tsq_attribute_set_enum(e, TSQ_PROTOCOL_SSLV2, 510); }, TSQ_ATTRIBUTE_INVALID_ENUMERATION},
        {"unknown buffer", [](tsq_handle e) { return toolkit().tsq_attribute_set_buffer(e, 999, "x", 0); }, TSQ_ATTRIBUTE_INVALID_ID},
        {"null buffer", [](tsq_handle e) { return toolkit().tsq_attribute_set_buffer(e, TSQ_KEYRING_FILE, nullptr, 0); }, TSQ_ATTRIBUTE_INVALID_LENGTH},
        {"socket before init", [](tsq_handle e) { tsq_handle s = 0; return toolkit().tsq_secure_soc_open(e, &s); }, TSQ_INVALID_STATE},
        {"no such handle", [](tsq_handle) { return toolkit().tsq_environment_init(77777); }, TSQ_INVALID_HANDLE},
    };
    tsq_handle env = openEnvironment();
    for (const Case& c : cases) EXPECT_EQ(c.call(env), c.code) << c.what;
    t.tsq_environment_close(&env);

    // The set-up fails on a missing stash and on the stash of another key database.
    const std::string stash = path("client.sth");
    const std::string saved = readFile(stash);
    ::unlink(stash.c_str());
    // Setting the path of a missing stash succeeds; the file is looked for when the environment is
    // initialised.
    env = openEnvironment();
    EXPECT_EQ(t.tsq_environment_init(env), TSQ_NO_KEYFILE_PASSWORD);
    t.tsq_environment_close(&env);
    tsq_handle other = 0;
    const std::string otherKdb = path("other.kdb");
    ASSERT_EQ(t.TSQKM_CreateKeyDb(otherKdb.c_str(), kPassword, 0, &other), 0);
    t.TSQKM_CloseKeyDb(other);
    ASSERT_EQ(t.TSQKM_StashKeyDbPwd(otherKdb.c_str(), kPassword), 0);
    // The other database has the same password, yet its stash does not open this one: a stash is
    // tied to its own key database. Renaming puts it under the name openEnvironment uses.
    ASSERT_EQ(::rename(path("other.sth").c_str(), stash.c_str()), 0);
    env = openEnvironment();
    EXPECT_EQ(t.tsq_environment_init(env), TSQ_ERROR_BAD_KEYFILE_PASSWORD);
    t.tsq_environment_close(&env);
}

TEST_F(ToolkitTest, FipsProcessingNeedsTheFipsProvider) {
    // The probe has its own library context, so loading the provider does not alter the default
    // one. The provider is unloaded before the context that holds it is freed.
    OSSL_LIB_CTX* probe = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* fips = OSSL_PROVIDER_load(probe, "fips");
    const bool available = fips != nullptr;
    if (fips != nullptr) OSSL_PROVIDER_unload(fips);
    OSSL_LIB_CTX_free(probe);
    Toolkit& t = toolkit();
    tsq_handle env = 0;
    ASSERT_EQ(t.tsq_environment_open(&env), 0);
    // The expected code depends on the machine: switching on succeeds just where OpenSSL can load
    // its FIPS provider. Switching off has to work in both cases, and the value read back must be
    // the off setting.
    EXPECT_EQ(t.tsq_attribute_set_enum(env, TSQ_FIPS_MODE_PROCESSING, TSQ_FIPS_MODE_PROCESSING_ON),
              available ? TSQ_OK : TSQ_FIPS_MODE_UNAVAILABLE);
    EXPECT_EQ(t.tsq_attribute_set_enum(env, TSQ_FIPS_MODE_PROCESSING, TSQ_FIPS_MODE_PROCESSING_OFF), 0);
    int32_t value = 0;
    ASSERT_EQ(t.tsq_attribute_get_enum(env, TSQ_FIPS_MODE_PROCESSING, &value), 0);
    EXPECT_EQ(value, TSQ_FIPS_MODE_PROCESSING_OFF);
    t.tsq_environment_close(&env);
}

}  // namespace
