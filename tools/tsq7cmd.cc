// tsq7cmd: the security toolkit's command tool, over the toolkit's own key-database code.
//
//   -keydb -create  -db F -pw P [-stash]                 a new, empty key database (and its stash)
//   -keydb -convert -db K -pw P -old_format cms -new_format jceks
//                                                        a Java trust store beside K (K's extension
//                                                        replaced by ".jck") of K's certificates that
//                                                        have no private key, protected by P
//   -cert  -list all -db F -pw P                         the labels, one a line
//   -cert  -add -db F -pw P -file C -label L             certificate C (DER or PEM) added under label L
//
// "-db" names a key database or a Java trust store, told apart by the file's first bytes. "-pw -"
// reads the password from the first line of standard input, so that it never shows in a process
// list; "-jh DIR" is accepted and ignored. Every file is written under a unique temporary name and
// renamed into place, so a failure leaves the old file; a trust store holds only public trust anchors
// and is 0644 for the Java programs of every user, key databases stay 0600. Output goes to standard
// output; the exit code is 0, or 1 for any failure.
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "os/toolkit/jceks_store.h"
#include "os/toolkit/key_database.h"

namespace {

constexpr size_t kMaxInputFile = 16 * 1024 * 1024;

struct Arguments {
    std::string object;  // "-keydb" or "-cert"
    std::string action;  // "-create", "-convert", "-list", "-add"
    std::map<std::string, std::string> values;
    bool stash = false;

    bool has(const char* name) const { return values.count(name) != 0; }
    const std::string& get(const char* name) const { return values.at(name); }
};

// A password held for the run and wiped at its end.
class Secret {
public:
    ~Secret() { OPENSSL_cleanse(text_.data(), text_.size()); }
    std::string& text() { return text_; }
    const std::string& text() const { return text_; }
    const char* c_str() const { return text_.c_str(); }

private:
    std::string text_;
};

int fail(const std::string& message) {
    std::printf("tsq7cmd: %s\n", message.c_str());
    return 1;
}

bool parse(int argc, char** argv, Arguments* args) {
    static const char* const kWithValue[] = {"-db", "-pw", "-file", "-label", "-jh", "-old_format", "-new_format"};
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-keydb" || word == "-cert") {
            if (!args->object.empty()) return false;
            args->object = word;
        } else if (word == "-create" || word == "-convert" || word == "-add") {
            if (!args->action.empty()) return false;
            args->action = word;
        } else if (word == "-list") {
            if (!args->action.empty() || i + 1 >= argc || std::strcmp(argv[i + 1], "all") != 0) return false;
            args->action = word;
            ++i;
        } else if (word == "-stash") {
            args->stash = true;
        } else {
            bool known = false;
            for (const char* name : kWithValue) known = known || word == name;
            if (!known || i + 1 >= argc || args->values.count(word) != 0) return false;
            args->values[word] = argv[++i];
        }
    }
    return !args->object.empty() && !args->action.empty() && args->has("-db") && args->has("-pw");
}

bool readPassword(const std::string& given, Secret* password) {
    if (given != "-") {
        password->text() = given;
        return true;
    }
    std::string& text = password->text();
    text.reserve(256);
    for (;;) {
        char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0) return false;
        if (n == 0 || c == '\n') break;
        text.push_back(c);
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
}

bool readFile(const std::string& path, std::vector<unsigned char>* bytes) {
    bool missing = false;
    return tsq::readWholeFile(path, kMaxInputFile, bytes, &missing);
}

// A certificate from DER or PEM bytes.
tsq::X509Ptr readCertificate(const std::vector<unsigned char>& bytes) {
    const unsigned char* p = bytes.data();
    tsq::X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(bytes.size())));
    if (cert != nullptr && p == bytes.data() + bytes.size()) return cert;
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    cert.reset(bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(bio);
    return cert;
}

std::vector<unsigned char> derOf(X509* cert) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    std::vector<unsigned char> bytes;
    if (length > 0) bytes.assign(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

const char* statusText(tsq::KdbStatus status) {
    switch (status) {
        case tsq::KdbStatus::Ok: return "ok";
        case tsq::KdbStatus::NotFound: return "not found";
        case tsq::KdbStatus::Unreadable: return "cannot be read";
        case tsq::KdbStatus::Damaged: return "damaged";
        case tsq::KdbStatus::BadPassword: return "wrong password";
        case tsq::KdbStatus::WriteFailed: return "cannot be written";
        case tsq::KdbStatus::Exists: return "exists already";
    }
    return "failed";
}

int createDatabase(const Arguments& args, const Secret& password) {
    std::unique_ptr<tsq::KeyDatabase> db;
    const tsq::KdbStatus status = tsq::KeyDatabase::create(args.get("-db"), password.c_str(), 0, &db);
    if (status != tsq::KdbStatus::Ok) return fail("key database " + args.get("-db") + ": " + statusText(status));
    if (args.stash && db->writeStash(tsq::KeyDatabase::stashPathFor(args.get("-db"))) != tsq::KdbStatus::Ok) {
        return fail("the stash file cannot be written");
    }
    std::printf("created %s\n", args.get("-db").c_str());
    return 0;
}

int convertDatabase(const Arguments& args, const Secret& password) {
    if (!args.has("-old_format") || args.get("-old_format") != "cms" || !args.has("-new_format") ||
        args.get("-new_format") != "jceks") {
        return fail("only -old_format cms -new_format jceks is converted");
    }
    std::unique_ptr<tsq::KeyDatabase> db;
    const tsq::KdbStatus status = tsq::KeyDatabase::open(args.get("-db"), password.c_str(), &db);
    if (status != tsq::KdbStatus::Ok) return fail("key database " + args.get("-db") + ": " + statusText(status));
    std::vector<tsq::TrustedCertificate> entries;
    const int64_t created = nowMs();
    for (const tsq::KeyEntry& entry : db->entries()) {
        if (entry.privateKey != nullptr || entry.certificate == nullptr) continue;
        entries.push_back({tsq::jceksAlias(entry.label), created, derOf(entry.certificate.get())});
    }
    std::vector<unsigned char> bytes;
    const std::string target = tsq::convertedStorePathFor(args.get("-db"));
    if (!tsq::encodeJceks(entries, password.text(), &bytes) || !tsq::writeFileReplacing(target, bytes, 0644)) {
        return fail("the trust store " + target + " cannot be written");
    }
    std::printf("converted %s to %s (%zu certificates)\n", args.get("-db").c_str(), target.c_str(), entries.size());
    return 0;
}

int listStore(const Arguments& args, const Secret& password, const std::vector<unsigned char>& bytes) {
    if (tsq::isJceks(bytes)) {
        std::vector<tsq::TrustedCertificate> entries;
        if (tsq::parseJceks(bytes, password.text(), &entries) != tsq::JceksStatus::Ok) {
            return fail("trust store " + args.get("-db") + ": damaged or wrong password");
        }
        for (const auto& entry : entries) std::printf("%s\n", entry.alias.c_str());
        return 0;
    }
    std::unique_ptr<tsq::KeyDatabase> db;
    const tsq::KdbStatus status = tsq::KeyDatabase::open(args.get("-db"), password.c_str(), &db);
    if (status != tsq::KdbStatus::Ok) return fail("key database " + args.get("-db") + ": " + statusText(status));
    for (const tsq::KeyEntry& entry : db->entries()) std::printf("%s\n", entry.label.c_str());
    return 0;
}

int addCertificate(const Arguments& args, const Secret& password, const std::vector<unsigned char>& store) {
    if (!args.has("-file") || !args.has("-label") || args.get("-label").empty()) return fail("-file and -label are needed");
    std::vector<unsigned char> certBytes;
    if (!readFile(args.get("-file"), &certBytes)) return fail("the certificate file cannot be read");
    tsq::X509Ptr cert = readCertificate(certBytes);
    if (cert == nullptr) return fail("the certificate file holds no certificate");
    const std::string& label = args.get("-label");
    if (tsq::isJceks(store)) {
        std::vector<tsq::TrustedCertificate> entries;
        if (tsq::parseJceks(store, password.text(), &entries) != tsq::JceksStatus::Ok) {
            return fail("trust store " + args.get("-db") + ": damaged or wrong password");
        }
        const std::string alias = tsq::jceksAlias(label);
        for (const auto& entry : entries) {
            if (entry.alias == alias) return fail("the label " + label + " exists already");
        }
        entries.push_back({alias, nowMs(), derOf(cert.get())});
        std::vector<unsigned char> bytes;
        if (!tsq::encodeJceks(entries, password.text(), &bytes) || !tsq::writeFileReplacing(args.get("-db"), bytes, 0644)) {
            return fail("the trust store cannot be written");
        }
    } else {
        std::unique_ptr<tsq::KeyDatabase> db;
        tsq::KdbStatus status = tsq::KeyDatabase::open(args.get("-db"), password.c_str(), &db);
        if (status != tsq::KdbStatus::Ok) return fail("key database " + args.get("-db") + ": " + statusText(status));
        if (db->find(label) != nullptr) return fail("the label " + label + " exists already");
        db->entries().push_back({label, std::move(cert), nullptr});
        status = db->save();
        if (status != tsq::KdbStatus::Ok) return fail(std::string("the key database ") + statusText(status));
    }
    std::printf("added %s\n", label.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse(argc, argv, &args)) {
        return fail("usage: tsq7cmd [-jh DIR] -keydb -create|-convert ... | -cert -list all|-add ... -db FILE -pw PASSWORD|-");
    }
    Secret password;
    if (!readPassword(args.get("-pw"), &password)) return fail("the password cannot be read");
    if (args.object == "-keydb" && args.action == "-create") return createDatabase(args, password);
    if (args.object == "-keydb" && args.action == "-convert") return convertDatabase(args, password);
    if (args.object != "-cert" || (args.action != "-list" && args.action != "-add")) return fail("unknown command");
    std::vector<unsigned char> store;
    if (!readFile(args.get("-db"), &store)) return fail("the file " + args.get("-db") + " cannot be read");
    return args.action == "-list" ? listStore(args, password, store) : addCertificate(args, password, store);
}
