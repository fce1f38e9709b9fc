// hlxverify: signs on to a host and reports, service by service, which of its host servers answer.
//
// A thin caller of the library: it reads its arguments, makes the flat hlxCO_ calls of the public
// headers, hands the signed-on system object to fullVerify with a console callback, and prints what
// the library answers. A password comes only from standard input (--password-stdin) or from the
// library's own signon prompt; the program's copies are wiped once the library holds it.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "comm/full_verify.h"
#include "comm/pi_co_system.h"
#include "hlx/hlxco.h"
#include "hlx/hlxsv.h"
#include "service/sv_message.h"
#include "transport/pi_co_callback.h"

namespace {

// Turns command-line options into calls on one system handle: it creates the system, applies TLS,
// time-out, user ID and password, signs on, prints what the host reports and then runs fullVerify
// on the object behind the handle. Library calls take UTF-16 and the terminal gets UTF-8, so text
// passes through toUtf16 on the way in and toUtf8 on the way out. During the verification the
// interrupt handler and ConsoleCallback share gInterrupted and the callback's cancel word. The
// library's final code selects the exit status.
constexpr int kExitAllReached = 0;
constexpr int kExitSomeReached = 1;
constexpr int kExitNoneReached = 2;
constexpr int kExitSignonFailed = 3;
constexpr int kExitOther = 4;
constexpr int kExitCancelled = 130;

// These two selectors lie outside 1 to 18, so they cannot be confused with the number of a single
// service in Options::services.
constexpr uint32_t kVerifySet = 200;
constexpr uint32_t kAllServices = 101;
// Used in both directions: the program stores it in the cancel word, and compares the codes of the
// signon and the verification with it to choose exit status 130.
constexpr uint32_t kCancelled = 8013;
constexpr uint32_t kSomeReached = 8408;
constexpr uint32_t kNoneReached = 4019;
// Used only in the text of the connection hint; changing it does not change the port that is
// connected.
constexpr uint32_t kMapperPort = 449;

// Codes the hints are chosen by.
constexpr uint32_t kUserIDUnknown = 8001;
constexpr uint32_t kPasswordIncorrect = 8002;
constexpr uint32_t kPasswordExpired = 8003;
constexpr uint32_t kUserIDDisabled = 8011;
constexpr uint32_t kInvalidSystemName = 8014;
constexpr uint32_t kUserIDNotFound = 8015;  // also a user ID over 10 characters
constexpr uint32_t kTimedOut = 8411;
constexpr uint32_t kSocketTimedOut = 10060;
constexpr uint32_t kRefused = 10061;
constexpr uint32_t kHostUnreachable = 10065;
constexpr uint32_t kNetworkUnreachable = 10051;
constexpr uint32_t kHostNotFound = 11001;
constexpr uint32_t kNoData = 11004;

constexpr size_t kPasswordUnits = 257;  // the longest password a host takes, and its terminator

const char kUsage[] =
    "usage: hlxverify [SYSTEM] [--user ID] [--password-stdin] [--services verify|all|N]\n"
    "                 [--timeout SECONDS] [--tls] [--key-database] [--help]\n"
    "\n"
    "Signs on to SYSTEM (a configured system, a host name or an address) and connects each host\n"
    "server of the set, one line per service.\n"
    "\n"
    "  --user ID          the user ID to sign on with (else the configured or default one)\n"
    "  --password-stdin   read the password from the first line of standard input; without it the\n"
    "                     library asks on the terminal when HLX_UI_HOST=terminal\n"
    "  --services SET     verify: the verify set (default); all: services 1 to 18; N: service N (1-18)\n"
    "  --timeout SECONDS  the connect time-out of every connection\n"
    "  --tls              connect over TLS (secure sockets): the host's certificate chain is checked\n"
    "                     against the client's key database, its name against the system name\n"
    "  --key-database     print the key database and stash file that TLS connections use, then end\n"
    "  --help             this text\n"
    "\n"
    "Exit status: 0 every service was reached, 1 some were, 2 none was, 3 the signon failed,\n"
    "130 cancelled (Ctrl-C), 4 any other failure.\n";

// ---- Text ----

// UTF-8 to UTF-16. Never more units than bytes: the one buffer reserved first is the only one, so
// that wiping it wipes every copy of a password.
std::u16string toUtf16(std::string_view in) {
    std::u16string out;
    out.reserve(in.size() + 1);
    for (size_t i = 0; i < in.size();) {
        const auto byte = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0xFFFD;
        // The shifts test the lead bits 110, 1110 and 11110. A stray continuation byte, or a byte
        // from 0xF8 up, gets length 0 and becomes one U+FFFD, as does the lead byte of a sequence
        // cut off by the end of the input.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > in.size()) {
            length = 1;
        } else {
            // The mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
            // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
            cp = length == 1 ? byte : byte & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(in[i + k]);
                if ((next & 0xC0) != 0x80) {
                    cp = 0xFFFD;
                    // Skips only the bytes before the bad one, which is then decoded afresh: C3 41
                    // gives U+FFFD and then "A", so no valid character is swallowed.
                    length = k;
                    break;
                }
                cp = (cp << 6) | (next & 0x3F);
            }
        }
        i += length;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
            // 0xD83D and whose lower ten bits give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t cp = in[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            // The increment inside the expression consumes the low surrogate too, so the loop does
            // not meet it again: D83D DE00 gives U+1F600. A surrogate without its partner falls to
            // the next branch and becomes U+FFFD.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// A wide text that the library fills through a (buffer, size in units) pair.
template <typename Call>
std::string wideValue(Call call) {
    // The zero fill means that the view below finds a terminator even when the call succeeds
    // without writing anything. A failed call gives an empty string, which callers must treat as
    // "no value".
    char16_t buffer[512] = {};
    uint32_t size = sizeof buffer / sizeof buffer[0];
    if (call(buffer, &size) != 0) return {};
    return toUtf8(std::u16string_view(buffer));
}

// The message text of a return code, with the system name and user ID as its inserts.
std::string codeText(const std::u16string& system, const std::u16string& user, uint32_t code) {
    char16_t buffer[1024] = {};
    uint32_t length = sizeof buffer / sizeof buffer[0];
    // Falls back to the bare number when the lookup fails or gives an empty text, so a failure is
    // not reported as a blank line.
    if (hlxCO_RcToMsg2W(system.c_str(), user.c_str(), code, buffer, &length) != 0 || buffer[0] == 0)
        return "return code " + std::to_string(code);
    return toUtf8(std::u16string_view(buffer));
}

// ---- The console callback ----

// One line per service as its message arrives, then the summary. The connection's own progress
// messages arrive here too and are not shown. Ctrl-C stores the cancel code into `cancel`.
// Set by Ctrl-C, and kept: each connection clears the cancel word as it starts, so every report puts
// the word back once Ctrl-C was pressed (as the verify dialog does after its Cancel).
std::atomic<bool> gInterrupted{false};

// Each override ends in cancelled(), so every report both restores a lost cancel request and
// returns the current cancel word to the library.
class ConsoleCallback : public PiCoCallback {
  public:
    uint32_t setSteps(uint32_t count) override {
        PiCoCallback::setSteps(count);
        // Five steps count as one service, so 90 steps are shown as a total of 18.
        total_ = count / 5;
        return cancelled();
    }
    uint32_t stepDone(uint32_t step, SvMessage*) override {
        // Step 1 marks the start of a service, which makes started_ the running number in
        // "[3/18]".
        if (step == 1) ++started_;
        return cancelled();
    }
    uint32_t message(uint32_t, SvMessage* message) override {
        if (message == nullptr) return cancelled();
        const std::string id = toUtf8(message->getMessageId());
        const std::string text = toUtf8(message->getTextWithoutId());
        const uint32_t messageClass = message->getClass();
        const char* outcome = messageClass == 0 ? "ok" : messageClass == 1 ? "warning" : "failed";
        // The message id decides the form: a numbered line with an outcome for these two, the bare
        // text for HLX1060, id and text for the four below. Other messages are dropped, but still
        // pass through the cancel check.
        if (id == "HLX1063" || id == "HLX1008") {
            std::printf("[%u/%u] %-7s %s  %s\n", started_, total_, outcome, id.c_str(), text.c_str());
        } else if (id == "HLX1060") {
            std::printf("%s\n", text.c_str());
        } else if (id == "HLX1062" || id == "HLX1015" || id == "HLX1016" || id == "HLX1017") {
            std::printf("%s  %s\n", id.c_str(), text.c_str());
        }
        // Without the flush, lines would wait in the buffer when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
        return cancelled();
    }

  private:
    uint32_t cancelled() {
        // Stores before loading, so the report during which Ctrl-C is noticed already returns
        // 8013.
        if (gInterrupted.load()) cancel.store(kCancelled);
        return cancel.load();
    }

    uint32_t total_ = 0;
    uint32_t started_ = 0;
};

// Null except while verify() runs the verification, because the word belongs to a callback on that
// function's stack.
std::atomic<uint32_t>* gCancelWord = nullptr;

void onInterrupt(int) {
    // A lock-free atomic store is safe in a signal handler; the verification reads the word between
    // the slices of each connect, as it does for the dialog's Cancel.
    gInterrupted.store(true);
    // gInterrupted is set first: if a starting connection clears this word right afterwards, the
    // next report finds the flag and puts the code back.
    if (gCancelWord != nullptr) gCancelWord->store(kCancelled);
}

// An atomic that used a lock could deadlock when the signal arrives while the interrupted thread
// holds that lock, so such a platform fails to compile instead.
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// ---- Arguments ----

struct Options {
    std::string system;
    std::string user;
    bool passwordFromStdin = false;
    uint32_t services = kVerifySet;
    // Negative means that the option was not given, which leaves 0 free as a value to hand to the
    // library.
    long timeout = -1;
    bool tls = false;
    bool keyDatabase = false;
    bool help = false;
};

bool parseNumber(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Rejects text without digits, trailing characters such as "18x", and values outside the
    // range. On overflow strtol returns the limit of long, which both callers' ranges exclude.
    // `out` is left alone on failure.
    if (end == text || *end != 0 || value < low || value > high) return false;
    *out = value;
    return true;
}

// false with a message on a bad argument.
bool parseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "hlxverify: %s needs a value\n", name);
                return nullptr;
            }
            // Moves the loop's own index, captured by reference, so that the value is not read
            // again as an option. The value is taken as it stands, even when it begins with a
            // dash.
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--tls") {
            options->tls = true;
        } else if (arg == "--key-database") {
            options->keyDatabase = true;
        } else if (arg == "--password-stdin") {
            options->passwordFromStdin = true;
        } else if (arg == "--user") {
            const char* v = value("--user");
            if (v == nullptr) return false;
            options->user = v;
        } else if (arg == "--services") {
            const char* v = value("--services");
            if (v == nullptr) return false;
            long number = 0;
            if (std::string_view(v) == "verify") {
                options->services = kVerifySet;
            } else if (std::string_view(v) == "all") {
                options->services = kAllServices;
            } else if (parseNumber(v, 1, 18, &number)) {
                options->services = static_cast<uint32_t>(number);
            } else {
                std::fprintf(stderr, "hlxverify: --services takes verify, all or a service from 1 to 18\n");
                return false;
            }
        } else if (arg == "--timeout") {
            const char* v = value("--timeout");
            if (v == nullptr) return false;
            if (!parseNumber(v, 0, 3600, &options->timeout)) {
                std::fprintf(stderr, "hlxverify: --timeout takes seconds from 0 to 3600\n");
                return false;
            }
        } else if (arg == "--password" || arg.substr(0, 11) == "--password=") {
            // This branch must stay ahead of the one for unknown options, which prints the
            // argument and would so show a password given as --password=.
            std::fprintf(stderr,
                         "hlxverify: a password is never taken from the command line; use --password-stdin\n");
            return false;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "hlxverify: unknown option %s (see --help)\n", argv[i]);
            return false;
        } else if (options->system.empty()) {
            options->system = argv[i];
        } else {
            std::fprintf(stderr, "hlxverify: one system name only (see --help)\n");
            return false;
        }
    }
    return true;
}

// The first line of standard input as the password (wide, terminated), the narrow copy wiped. false
// when standard input ends before any character or the line is too long.
bool readPassword(char16_t* out, size_t units) {
    // A UTF-16 unit needs at most three bytes of UTF-8, so 256 units fit in 768 of these 1028
    // bytes.
    char line[4 * kPasswordUnits] = {};
    size_t length = 0;
    bool tooLong = false;
    for (;;) {
        char c = 0;
        // Reading single bytes without stdio leaves no copy of the password in a stream buffer,
        // and leaves input after the newline for a later reader.
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        // A signal may interrupt the read before a byte arrives; that is neither the end of the
        // input nor an error.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n') break;
        if (length + 1 >= sizeof line) {
            // The rest of an overlong line is still read, up to its newline, but not stored; the
            // line is then refused as a whole, not cut short.
            tooLong = true;
            continue;
        }
        line[length++] = c;
    }
    // Drops the carriage return of a line ending in CR LF, which would otherwise count as part of
    // the password.
    if (length > 0 && line[length - 1] == '\r') --length;
    std::u16string wide = toUtf16(std::string_view(line, length));
    explicit_bzero(line, sizeof line);
    // The strict comparison keeps one unit for the terminator: with 257 units, 256 fit and 257 do
    // not. An empty line is refused as well.
    const bool fits = !tooLong && length > 0 && wide.size() < units;
    if (fits) {
        wide.copy(out, wide.size());
        out[wide.size()] = 0;
    }
    // Runs for a refused password too, and explicit_bzero is used because a compiler may drop an
    // ordinary memset on memory that is not read again.
    explicit_bzero(wide.data(), wide.size() * sizeof(char16_t));
    return fits;
}

// ---- Errors ----

struct ErrorHandle {
    // Zero stands for "no handle", and both the destructor and printFailure skip it. Copying is
    // deleted so that a handle is not deleted twice.
    uint32_t handle = 0;
    ErrorHandle() { hlxSV_CreateErrHandle(&handle); }
    ~ErrorHandle() {
        if (handle != 0) hlxSV_DeleteErrHandle(handle);
    }
    ErrorHandle(const ErrorHandle&) = delete;
    ErrorHandle& operator=(const ErrorHandle&) = delete;
};

// The text of the code, then every message of the error handle that says something more.
void printFailure(const std::u16string& system, const std::u16string& user, uint32_t code, uint32_t errors) {
    const std::string main = codeText(system, user, code);
    std::fprintf(stderr, "%s\n", main.c_str());
    uint32_t count = 0;
    if (errors == 0 || hlxSV_GetErrCount(errors, &count) != 0) return;
    // Starts with the main text, so an entry of the error handle that repeats it, or repeats an
    // earlier entry, is not printed again.
    std::vector<std::string> shown = {main};
    // Entries are numbered from 1, so the last index equals the count.
    for (uint32_t i = 1; i <= count; ++i) {
        char16_t text[1024] = {};
        uint32_t needed = 0;
        // The result is not tested: if the call writes nothing, the zeroed text gives an empty
        // line, which is skipped.
        hlxSV_GetErrTextIndexedW(errors, i, text, sizeof text / sizeof text[0], &needed);
        const std::string line = toUtf8(std::u16string_view(text));
        if (line.empty() || std::find(shown.begin(), shown.end(), line) != shown.end()) continue;
        std::fprintf(stderr, "%s\n", line.c_str());
        shown.push_back(line);
    }
}

void printHint(uint32_t code, const std::string& address, const Options& options, bool prompted) {
    const char* hint = nullptr;
    // Lives outside the switch because hint may point into it until the final print; hint is
    // therefore set only after the last change to the text.
    std::string text;
    // Without a password and without a terminal the library signs on with an empty password (or none
    // for want of a user ID): the host's refusal says nothing more than that.
    const bool noPassword = !options.passwordFromStdin && !prompted;
    // Tested ahead of the switch, whose advice to check the password or user ID would mislead
    // someone who was never asked for one.
    if (noPassword && (code == kPasswordIncorrect || code == kUserIDUnknown || code == kUserIDNotFound)) {
        std::fprintf(stderr, "hlxverify: No password was given and there is no terminal to ask on: use "
                             "--password-stdin%s.\n", options.user.empty() ? " and --user ID" : "");
        return;
    }
    switch (code) {
        case kRefused:
        case kTimedOut:
        case kSocketTimedOut:
        case kHostUnreachable:
        case kNetworkUnreachable:
            text = "Could not connect to " + address + " port " + std::to_string(kMapperPort) +
                   " (the server mapper): check that the host is up and reachable";
            // A refusal is an answer from the other end, so waiting longer would not change it.
            if (code != kRefused) text += ", or allow more time with --timeout SECONDS";
            text += ".";
            hint = text.c_str();
            break;
        case kPasswordIncorrect:
            hint = "The password is wrong: check it (and the user ID) and try again.";
            break;
        case kUserIDUnknown:
            hint = "The host does not know the user ID: check --user.";
            break;
        case kUserIDDisabled:
            hint = "The user ID is disabled on the host: ask its administrator to enable it.";
            break;
        case kPasswordExpired:
            hint = "The password has expired: change it on the host, then try again.";
            break;
        case kInvalidSystemName:
        case kHostNotFound:
        case kNoData:
            text = "The name " + options.system + " does not resolve to an address: check the name or give an address.";
            hint = text.c_str();
            break;
        default:
            break;
    }
    if (hint != nullptr) std::fprintf(stderr, "hlxverify: %s\n", hint);
}

std::string dateText(const uint8_t date[8]) {
    // The year is stored low byte first: E8 07 is 0x07E8, or 2024. Year 0 is shown as "not known".
    const unsigned year = date[0] | (date[1] << 8);
    if (year == 0) return "not known";
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, date[2], date[3], date[4], date[5],
                  date[6]);
    return text;
}

// ---- The run ----

struct KeyDatabaseFiles {
    std::string keyDatabase;
    std::string stashFile;
};

// The key database and stash file of the client's settings; the library's code when it has none.
uint32_t readKeyDatabaseFiles(KeyDatabaseFiles* files) {
    char16_t keyDatabase[260] = {};
    char16_t stashFile[260] = {};
    const uint32_t rc = hlxCO_GetSSLKeyDatabaseW(keyDatabase, nullptr, stashFile);
    // The strings are filled only on success, so after a failure the caller's structure keeps what
    // it had.
    if (rc == 0) {
        files->keyDatabase = toUtf8(keyDatabase);
        files->stashFile = toUtf8(stashFile);
    }
    return rc;
}

int printKeyDatabase() {
    KeyDatabaseFiles files;
    // No system exists on this path, so the message text is made with empty inserts for the system
    // and the user.
    if (uint32_t rc = readKeyDatabaseFiles(&files)) {
        std::fprintf(stderr, "%s\n", codeText(u"", u"", rc).c_str());
        return kExitOther;
    }
    std::printf("Key database: %s\nStash file:   %s\n", files.keyDatabase.c_str(), files.stashFile.c_str());
    return 0;
}

int verify(const Options& options) {
    const std::u16string systemName = toUtf16(options.system);
    uint32_t system = 0;
    if (uint32_t rc = hlxCO_CreateSystemW(systemName.c_str(), &system)) {
        std::fprintf(stderr, "%s\n", codeText(systemName, u"", rc).c_str());
        if (options.system.empty()) std::fprintf(stderr, "hlxverify: name the system to verify (see --help).\n");
        return kExitOther;
    }
    // Declared right after the handle is created, so each return from here on deletes the system.
    // The error handle is declared later and so goes first.
    struct DeleteSystem {
        uint32_t handle;
        ~DeleteSystem() { hlxCO_DeleteSystem(handle); }
    } deleteSystem{system};

    const std::string name = wideValue([&](char16_t* b, uint32_t* s) { return hlxCO_GetSystemNameW(system, b, s); });
    // The options from here to the password are applied before hlxCO_Signon, so that the signon
    // already runs with them; a refused setting ends the run before any signon.
    if (options.tls) {
        if (uint32_t rc = hlxCO_UseSecureSockets(system, 1)) {
            std::fprintf(stderr, "%s\n", codeText(systemName, u"", rc).c_str());
            return kExitOther;
        }
    }
    if (options.timeout >= 0) {
        if (uint32_t rc = hlxCO_SetConnectTimeout(system, static_cast<uint32_t>(options.timeout))) {
            std::fprintf(stderr, "%s\n", codeText(systemName, u"", rc).c_str());
            return kExitOther;
        }
    }
    const std::u16string user = toUtf16(options.user);
    // Without --user the call is skipped altogether, which leaves the configured or default user
    // ID in force.
    if (!options.user.empty()) {
        if (uint32_t rc = hlxCO_SetUserIDExW(system, user.c_str())) {
            std::fprintf(stderr, "%s\n", codeText(systemName, user, rc).c_str());
            return kExitOther;
        }
    }
    if (options.passwordFromStdin) {
        char16_t password[kPasswordUnits] = {};
        const bool read = readPassword(password, kPasswordUnits);
        // The password is wiped before either result is looked at, so neither error return leaves
        // it in the array. When nothing was read, rc is a placeholder 0 and the test of `read`
        // reports the failure.
        const uint32_t rc = read ? hlxCO_SetPasswordW(system, password) : 0;
        explicit_bzero(password, sizeof password);
        if (!read) {
            std::fprintf(stderr, "hlxverify: --password-stdin: no password on standard input (one line, at most "
                                 "256 characters)\n");
            return kExitOther;
        }
        if (rc != 0) {
            std::fprintf(stderr, "%s\n", codeText(systemName, user, rc).c_str());
            return kExitOther;
        }
    }

    // Only selects the hint after a failed signon; it does not turn the prompt on or off. The null
    // test comes first because a string_view must not be built from a null pointer.
    const bool canPrompt = isatty(STDIN_FILENO) != 0 && std::getenv("HLX_UI_HOST") != nullptr &&
                           std::string_view(std::getenv("HLX_UI_HOST")) == "terminal";
    ErrorHandle errors;
    if (uint32_t rc = hlxCO_Signon(system, errors.handle)) {
        // The address may be empty if the signon failed before the name was resolved; the hint
        // then names the system as typed.
        const std::string address =
            wideValue([&](char16_t* b, uint32_t* s) { return hlxCO_GetIPAddressW(system, b, s); });
        printFailure(systemName, user, rc, errors.handle);
        printHint(rc, address.empty() ? options.system : address, options, canPrompt);
        return rc == kCancelled ? kExitCancelled : kExitSignonFailed;
    }

    const std::string signedOn =
        wideValue([&](char16_t* b, uint32_t* s) { return hlxCO_GetUserIDExW(system, b, s); });
    std::printf("System:         %s\n", name.c_str());
    std::printf("User:           %s\n", signedOn.c_str());
    uint32_t version = 0, release = 0, level = 0;
    // The host details are extras: when one of these calls fails, its line is left out and the run
    // goes on.
    if (hlxCO_GetHostVersionEx(system, &version, &release) == 0)
        std::printf("Host version:   V%uR%u\n", version, release);
    if (hlxCO_GetHostPasswordLevel(system, &level) == 0) std::printf("Password level: %u\n", level);
    uint8_t expires[8] = {};
    if (hlxCO_GetPasswordExpireDate(system, expires) == 0)
        std::printf("Password expires: %s\n", dateText(expires).c_str());
    uint32_t secure = 0;
    if (hlxCO_IsSecureSockets(system, &secure) == 0 && secure != 0) {
        KeyDatabaseFiles files;
        std::printf("Secure sockets: on (key database %s)\n", readKeyDatabaseFiles(&files) == 0
                                                                   ? files.keyDatabase.c_str() : "not known");
    }
    // Brings the summary out before the verification, which may wait a long time on connections.
    std::fflush(stdout);

    PiCoSystem* object = nullptr;
    // From a successful call here to releaseObject there is no return, so the object is released
    // on each path, and before deleteSystem deletes the handle.
    if (uint32_t rc = PiCoSystem::getObject(system, &object)) {
        std::fprintf(stderr, "%s\n", codeText(systemName, user, rc).c_str());
        return kExitOther;
    }
    ConsoleCallback callback;
    // The pointer is set before the handler is installed, and cleared only after the default
    // action is back, so the handler does not find a callback that has gone. Until this point
    // Ctrl-C has its inherited action, which normally just ends the program.
    gCancelWord = &callback.cancel;
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    const uint32_t rc = hlx::comm::fullVerify(object, options.services, &callback, 1, nullptr, 0);
    signal(SIGINT, SIG_DFL);
    gCancelWord = nullptr;
    PiCoSystem::releaseObject(object);

    // The library's code for a partial or a complete miss is a result, not an error, so only codes
    // outside this list get a message on standard error.
    switch (rc) {
        case 0: return kExitAllReached;
        case kSomeReached: return kExitSomeReached;
        case kNoneReached: return kExitNoneReached;
        case kCancelled: return kExitCancelled;
        default:
            std::fprintf(stderr, "%s\n", codeText(systemName, user, rc).c_str());
            return kExitOther;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // The whole command line is parsed before an option acts, so a bad argument wins over --help.
    // After that --help wins over --key-database, and both end the program without creating a
    // system.
    if (!parseArguments(argc, argv, &options)) return kExitOther;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.keyDatabase) return printKeyDatabase();
    return verify(options);
}
