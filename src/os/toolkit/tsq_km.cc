// The key-management library: key databases opened by password, their labelled entries, stash files,
// and a trace of the calls (names, files and codes only).
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "os/toolkit/handle_registry.h"
#include "os/toolkit/key_database.h"
#include "os/toolkit/tsq_toolkit.h"

namespace {

// Offers key databases to callers through integer handles and C-style calls that answer with a
// status code. Creating or opening a database puts an OpenDatabase in a handle table, and later
// calls look it up and run a small action under its own lock through withDatabase. Actions that
// change the entries save the file at once and undo the change in memory when saving fails, so
// closing a handle has nothing left to write. Calls that take a file name and a password work on a
// database of their own and need no handle; these file calls also leave a line in the trace.
struct OpenDatabase {
    std::mutex lock;
    std::unique_ptr<tsq::KeyDatabase> db;
};

// Outlives the module's destructor step for callers that close their databases later (see
// ModuleRegistry); freed when the module is unloaded.
tsq::ModuleRegistry<OpenDatabase> gDatabases;

tsq::HandleRegistry<OpenDatabase>& databases() { return gDatabases.get(); }

__attribute__((destructor)) void releaseDatabases() { gDatabases.release(); }

// Guards gTrace and the writes through it, so that the trace file cannot be closed between the
// null test and the write in traced().
std::mutex gTraceLock;
FILE* gTrace = nullptr;

// Hands the code back unchanged, so that a call can end with "return traced(...)". A null file
// name is written as an empty one, since the parameter checks report through here too.
int32_t traced(const char* call, const char* file, int32_t code) {
    std::lock_guard<std::mutex> lock(gTraceLock);
    if (gTrace != nullptr) {
        std::fprintf(gTrace, "%s file=%s rc=%d\n", call, file != nullptr ? file : "", code);
        // Flushed line by line, so that the trace is already with the system if the process ends
        // abruptly.
        std::fflush(gTrace);
    }
    return code;
}

// NotFound and Unreadable share one code, so a caller of this interface cannot tell a missing file
// from one that was refused. The switch has no default, which lets a compiler warn when KdbStatus
// gains a value; the return after it covers a value outside the enumeration.
int32_t codeOf(tsq::KdbStatus status) {
    switch (status) {
        case tsq::KdbStatus::Ok: return TSQKM_OK;
        case tsq::KdbStatus::NotFound:
        case tsq::KdbStatus::Unreadable: return TSQKM_ERR_FILE_OPEN;
        case tsq::KdbStatus::Damaged: return TSQKM_ERR_FILE_FORMAT;
        case tsq::KdbStatus::BadPassword: return TSQKM_ERR_BAD_PASSWORD;
        case tsq::KdbStatus::WriteFailed: return TSQKM_ERR_FILE_WRITE;
        case tsq::KdbStatus::Exists: return TSQKM_ERR_FILE_EXISTS;
    }
    return TSQKM_ERR_FILE_FORMAT;
}

// Turns a lifetime in seconds into a point in time: 3600 gives now plus 3600, while 0 or a
// negative number gives 0, the mark for a password that does not expire. The clock is widened to
// 64 bits before the addition.
int64_t expiryFor(int32_t lifetime) { return lifetime > 0 ? static_cast<int64_t>(std::time(nullptr)) + lifetime : 0; }

// A password that is there and whose time has not passed.
int32_t checkExpiry(const tsq::KeyDatabase& db) {
    // An expiry of 0 passes at once. The comparison is strict, so a password with expiry 1000 is
    // still good at second 1000 and expired from 1001 on.
    return db.expireTime() != 0 && db.expireTime() < static_cast<int64_t>(std::time(nullptr)) ? TSQKM_ERR_PASSWORD_EXPIRED
                                                                                                 : TSQKM_OK;
}

// The shared pointer keeps the database alive when another thread closes the handle while the
// action runs, and the lock lets one action at a time touch the entries. The action is a plain
// function pointer, so its lambda captures nothing and gets its inputs and outputs through
// `argument`. An action must not call withDatabase on the same handle, as the mutex is not
// recursive.
int32_t withDatabase(tsq_handle handle, int32_t (*action)(OpenDatabase&, void*), void* argument) {
    std::shared_ptr<OpenDatabase> open = databases().get(handle);
    if (!open) return TSQKM_ERR_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(open->lock);
    return action(*open, argument);
}

// Puts a new element in front of `next` and returns it as the new head. Both blocks come from
// malloc because TSQKM_FreeLabelList gives them back with free. On failure nothing new is kept and
// `next` still belongs to the caller.
TsqkmLabelList* newLabelEntry(const std::string& label, TsqkmLabelList* next) {
    auto* entry = static_cast<TsqkmLabelList*>(std::malloc(sizeof(TsqkmLabelList)));
    if (entry == nullptr) return nullptr;
    entry->label = static_cast<char*>(std::malloc(label.size() + 1));
    if (entry->label == nullptr) {
        std::free(entry);
        return nullptr;
    }
    std::memcpy(entry->label, label.c_str(), label.size() + 1);
    entry->next = next;
    return entry;
}

}  // namespace

// No state needs preparing; the call succeeds however often it is made.
TSQ_API int32_t TSQKM_Init() { return TSQKM_OK; }

TSQ_API int32_t TSQKM_StartTrace(const char* traceFile, const char* /*dumpFile*/, int32_t, int32_t) {
    if (traceFile == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(gTraceLock);
    // A second start keeps the trace that is already running and ignores the new file name;
    // TSQKM_StopTrace must come first to change files.
    if (gTrace != nullptr) return TSQKM_OK;
    // An existing file is continued, not cut short. O_NOFOLLOW makes the open fail when the last
    // part of the path is a symbolic link, and a new file gets at most mode 0600.
    const int fd = ::open(traceFile, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return TSQKM_ERR_FILE_WRITE;
    gTrace = ::fdopen(fd, "a");
    // fdopen takes over the descriptor only when it succeeds, so on failure it is still ours to
    // close.
    if (gTrace == nullptr) {
        ::close(fd);
        return TSQKM_ERR_FILE_WRITE;
    }
    return TSQKM_OK;
}

TSQ_API int32_t TSQKM_StopTrace() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    // fclose also closes the descriptor under the stream. Setting the pointer to null afterwards
    // turns tracing off and lets a later start open a new file.
    if (gTrace != nullptr) std::fclose(gTrace);
    gTrace = nullptr;
    return TSQKM_OK;
}

TSQ_API int32_t TSQKM_CreateKeyDb(const char* file, const char* password, int32_t lifetime, tsq_handle* database) {
    // An empty password is refused here and in TSQKM_ChangeKeyDbPwd, the two calls that set one.
    if (file == nullptr || password == nullptr || database == nullptr || *password == '\0') {
        return traced("TSQKM_CreateKeyDb", file, TSQKM_ERR_INVALID_PARAMETER);
    }
    *database = 0;
    // The object gets its handle only after the file has been created; on failure the shared
    // pointer frees it and the caller's handle stays 0.
    auto open = std::make_shared<OpenDatabase>();
    const int32_t code = codeOf(tsq::KeyDatabase::create(file, password, expiryFor(lifetime), &open->db));
    if (code == TSQKM_OK) *database = databases().add(std::move(open));
    return traced("TSQKM_CreateKeyDb", file, code);
}

TSQ_API int32_t TSQKM_OpenKeyDb(const char* file, const char* password, tsq_handle* database) {
    if (file == nullptr || password == nullptr || database == nullptr) {
        return traced("TSQKM_OpenKeyDb", file, TSQKM_ERR_INVALID_PARAMETER);
    }
    *database = 0;
    auto open = std::make_shared<OpenDatabase>();
    int32_t code = codeOf(tsq::KeyDatabase::open(file, password, &open->db));
    // Expiry is looked at only after the password has opened the file, so a wrong password is
    // reported as such even when the time has passed. An expired database gets no handle and is
    // dropped on return.
    if (code == TSQKM_OK) code = checkExpiry(*open->db);
    if (code == TSQKM_OK) *database = databases().add(std::move(open));
    return traced("TSQKM_OpenKeyDb", file, code);
}

TSQ_API int32_t TSQKM_CloseKeyDb(tsq_handle database) {
    // Only the table's reference goes away here. A call still running on another thread holds its
    // own and finishes normally.
    return databases().remove(database) ? TSQKM_OK : TSQKM_ERR_INVALID_HANDLE;
}

TSQ_API int32_t TSQKM_GetKeyDbPwdExpireTime(const char* file, const char* password, int64_t* time) {
    if (file == nullptr || password == nullptr || time == nullptr) {
        return traced("TSQKM_GetKeyDbPwdExpireTime", file, TSQKM_ERR_INVALID_PARAMETER);
    }
    *time = 0;
    // The expiry is returned, not judged: a right password whose time has passed still gives
    // TSQKM_OK and the past time. A result of 0 means that it does not expire.
    return traced("TSQKM_GetKeyDbPwdExpireTime", file, codeOf(tsq::KeyDatabase::checkPassword(file, password, time)));
}

TSQ_API int32_t TSQKM_ChangeKeyDbPwd(const char* file, const char* oldPassword, const char* newPassword,
                                     int32_t lifetime) {
    if (file == nullptr || oldPassword == nullptr || newPassword == nullptr || *newPassword == '\0') {
        return traced("TSQKM_ChangeKeyDbPwd", file, TSQKM_ERR_INVALID_PARAMETER);
    }
    std::unique_ptr<tsq::KeyDatabase> db;
    // The expiry of the old password is deliberately not tested on this path, which means an
    // expired password can still be replaced. The new lifetime counts from now.
    int32_t code = codeOf(tsq::KeyDatabase::open(file, oldPassword, &db));
    if (code == TSQKM_OK) code = codeOf(db->changePassword(newPassword, expiryFor(lifetime)));
    return traced("TSQKM_ChangeKeyDbPwd", file, code);
}

TSQ_API int32_t TSQKM_StashKeyDbPwd(const char* file, const char* password) {
    if (file == nullptr || password == nullptr) return traced("TSQKM_StashKeyDbPwd", file, TSQKM_ERR_INVALID_PARAMETER);
    std::unique_ptr<tsq::KeyDatabase> db;
    int32_t code = codeOf(tsq::KeyDatabase::open(file, password, &db));
    // The stash is written only after the password has opened the database, and its path is
    // derived from the database path. SSL environments without a stash attribute derive it the
    // same way.
    if (code == TSQKM_OK) code = codeOf(db->writeStash(tsq::KeyDatabase::stashPathFor(file)));
    return traced("TSQKM_StashKeyDbPwd", file, code);
}

TSQ_API int32_t TSQKM_GetKeyDbLabelList(tsq_handle database, TsqkmLabelList** list) {
    if (list == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    *list = nullptr;
    return withDatabase(
        database,
        [](OpenDatabase& open, void* out) -> int32_t {
            TsqkmLabelList* head = nullptr;
            const auto& entries = open.db->entries();
            // Elements are put in front of the list, so the walk goes backwards to give the
            // entries' own order: for A, B, C it adds C, then B, then A, and the head is A.
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                TsqkmLabelList* entry = newLabelEntry(it->label, head);
                if (entry == nullptr) {
                    // The partial list is freed and the caller's pointer keeps the null it was
                    // given before the action started.
                    TSQKM_FreeLabelList(head);
                    return TSQKM_ERR_INVALID_PARAMETER;
                }
                head = entry;
            }
            *static_cast<TsqkmLabelList**>(out) = head;
            return TSQKM_OK;
        },
        list);
}

TSQ_API int32_t TSQKM_GetReqKeyDbLabelList(tsq_handle database, TsqkmLabelList** list) {
    // Certificate requests are not kept: the list is always empty.
    if (list == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    *list = nullptr;
    // The handle is still checked, so that a closed database is not mistaken for one without
    // requests.
    return databases().get(database) ? TSQKM_OK : TSQKM_ERR_INVALID_HANDLE;
}

TSQ_API int32_t TSQKM_FreeLabelList(TsqkmLabelList* list) {
    while (list != nullptr) {
        // The next pointer must be read before its element is freed. A null list is accepted and
        // does nothing.
        TsqkmLabelList* next = list->next;
        std::free(list->label);
        std::free(list);
        list = next;
    }
    return TSQKM_OK;
}

TSQ_API int32_t TSQKM_IsPrivateKeyPresent(tsq_handle database, const char* label, unsigned char* present) {
    if (label == nullptr || present == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    *present = 0;
    // The query can live on the stack because withDatabase runs the action before it returns.
    struct Query { const char* label; unsigned char* present; } query{label, present};
    return withDatabase(
        database,
        [](OpenDatabase& open, void* arg) -> int32_t {
            auto* q = static_cast<Query*>(arg);
            const tsq::KeyEntry* entry = open.db->find(q->label);
            // When the label is unknown, `present` has already been set to 0, so the return code
            // is what tells "no such entry" from "entry without a key".
            if (entry == nullptr) return TSQKM_ERR_LABEL_NOT_FOUND;
            *q->present = entry->privateKey ? 1 : 0;
            return TSQKM_OK;
        },
        &query);
}

TSQ_API int32_t TSQKM_DeleteKey(tsq_handle database, const char* label) {
    if (label == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    return withDatabase(
        database,
        [](OpenDatabase& open, void* arg) -> int32_t {
            auto& entries = open.db->entries();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->label != static_cast<const char*>(arg)) continue;
                // The entry is moved out before the erase so that it can be put back if saving
                // fails. The erase invalidates `it`, which is harmless because the loop is left
                // right after.
                tsq::KeyEntry removed = std::move(*it);
                entries.erase(it);
                const int32_t code = codeOf(open.db->save());
                // A restored entry goes to the end, so after a failed save the order in memory can
                // differ from the order in the file.
                if (code != TSQKM_OK) entries.push_back(std::move(removed));
                return code;
            }
            return TSQKM_ERR_LABEL_NOT_FOUND;
        },
        const_cast<char*>(label));
}

TSQ_API int32_t TSQKM_DeleteRequestKeyPair(tsq_handle database, const char* label) {
    if (label == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    // With no requests kept, a valid handle can only lead to "label not found".
    return databases().get(database) ? TSQKM_ERR_LABEL_NOT_FOUND : TSQKM_ERR_INVALID_HANDLE;
}

TSQ_API int32_t TSQKM_StoreCACert(tsq_handle database, const unsigned char* certificate, int32_t length,
                                  const char* label) {
    if (certificate == nullptr || length <= 0 || label == nullptr || *label == '\0') {
        return TSQKM_ERR_INVALID_PARAMETER;
    }
    const unsigned char* p = certificate;
    // d2i_X509 moves `p` past the bytes it used. The next line demands that this is the whole
    // input: with length 900 and a certificate of 880 bytes, `p` stops 20 bytes short and the
    // input is refused.
    tsq::X509Ptr cert(d2i_X509(nullptr, &p, length));
    if (!cert || p != certificate + length) return TSQKM_ERR_BAD_CERTIFICATE;
    struct Store { tsq::X509Ptr cert; const char* label; } store{std::move(cert), label};
    return withDatabase(
        database,
        [](OpenDatabase& open, void* arg) -> int32_t {
            auto* s = static_cast<Store*>(arg);
            // The label is tested before the certificate, so a repeat of both gives
            // TSQKM_ERR_LABEL_EXISTS. The same certificate under a new label gives the duplicate
            // warning, and nothing is stored.
            if (open.db->find(s->label) != nullptr) return TSQKM_ERR_LABEL_EXISTS;
            for (const tsq::KeyEntry& entry : open.db->entries()) {
                if (X509_cmp(entry.certificate.get(), s->cert.get()) == 0) return TSQKM_WARN_DUPLICATE_CERT;
            }
            auto& entries = open.db->entries();
            // The null private key is what marks the entry as a certificate authority; the SSL
            // environment puts just such entries in its trust store.
            entries.push_back(tsq::KeyEntry{s->label, std::move(s->cert), nullptr});
            const int32_t code = codeOf(open.db->save());
            // The database lock is still held, so the last entry is the one added above.
            if (code != TSQKM_OK) entries.pop_back();
            return code;
        },
        &store);
}

TSQ_API int32_t TSQKM_ImportKeysEx(tsq_handle database, const char* sourceFile, const char* sourcePassword,
                                   const TsqkmLabelList* labels, int32_t /*flags*/) {
    if (sourceFile == nullptr || sourcePassword == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    // Tests: a switch that makes every import fail as a failed write would, before anything changes.
    if (std::getenv("TSQKM_TEST_IMPORT_FAILS") != nullptr) {
        return traced("TSQKM_ImportKeysEx", sourceFile, TSQKM_ERR_FILE_WRITE);
    }
    std::unique_ptr<tsq::KeyDatabase> source;
    // The source is opened before the target's lock is taken, so deriving its key from the
    // password does not hold up other users of the target.
    int32_t code = codeOf(tsq::KeyDatabase::open(sourceFile, sourcePassword, &source));
    if (code != TSQKM_OK) return traced("TSQKM_ImportKeysEx", sourceFile, code);
    struct Import { tsq::KeyDatabase* source; const TsqkmLabelList* labels; } import{source.get(), labels};
    code = withDatabase(
        database,
        [](OpenDatabase& open, void* arg) -> int32_t {
            auto* im = static_cast<Import*>(arg);
            // Entries are gathered here first and join the target only after the whole source has
            // been walked. A label clash or a failed copy can therefore return early with the
            // target untouched.
            std::vector<tsq::KeyEntry> taken;
            for (tsq::KeyEntry& entry : im->source->entries()) {
                // A null label list takes every entry; otherwise the loop below stops at the first
                // matching name. Listed labels that the source lacks have no effect.
                bool wanted = im->labels == nullptr;
                for (const TsqkmLabelList* l = im->labels; l != nullptr && !wanted; l = l->next) {
                    wanted = l->label != nullptr && entry.label == l->label;
                }
                if (!wanted) continue;
                if (open.db->find(entry.label) != nullptr) return TSQKM_ERR_LABEL_EXISTS;
                taken.push_back(tsq::KeyEntry{entry.label, tsq::X509Ptr(X509_dup(entry.certificate.get())),
                                              nullptr});
                if (entry.privateKey) {
                    // The key itself is shared, not copied. Its count must go up before the new
                    // pointer takes it, because both pointers will free it.
                    EVP_PKEY_up_ref(entry.privateKey.get());
                    taken.back().privateKey.reset(entry.privateKey.get());
                }
                if (!taken.back().certificate) return TSQKM_ERR_BAD_CERTIFICATE;
            }
            auto& entries = open.db->entries();
            const size_t before = entries.size();
            for (tsq::KeyEntry& entry : taken) entries.push_back(std::move(entry));
            const int32_t result = codeOf(open.db->save());
            // Cuts the list back to its old length: with 3 entries before and 2 imported, a failed
            // save leaves the first 3.
            if (result != TSQKM_OK) entries.resize(before);
            return result;
        },
        &import);
    return traced("TSQKM_ImportKeysEx", sourceFile, code);
}

TSQ_API int32_t TSQKM_Kyr2Kdb(const char*, const char*, const char*) { return TSQKM_ERR_NOT_SUPPORTED; }

TSQ_API int32_t TSQKM_Base64DecodeBufToBuf(const char* text, int32_t length, unsigned char** data, int32_t* size) {
    if (text == nullptr || length < 0 || data == nullptr || size == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    *data = nullptr;
    *size = 0;
    // Four characters decode to at most three bytes, and the extra 3 cover an incomplete group and
    // keep the size above 0 for empty text. "TWFu" has length 4, gets 6 bytes and yields 3.
    auto* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) / 4 * 3 + 3));
    if (out == nullptr) return TSQKM_ERR_INVALID_PARAMETER;
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    int produced = 0;
    int last = 0;
    bool ok = ctx != nullptr;
    if (ok) {
        EVP_DecodeInit(ctx);
        // A result of 0 from the update means that the end of the data was seen, not an error,
        // hence ">= 0". The final call fails when a group of four was left incomplete.
        ok = EVP_DecodeUpdate(ctx, out, &produced, reinterpret_cast<const unsigned char*>(text), length) >= 0 &&
             EVP_DecodeFinal(ctx, out + produced, &last) == 1;
    }
    EVP_ENCODE_CTX_free(ctx);
    if (!ok) {
        std::free(out);
        return TSQKM_ERR_INVALID_PARAMETER;
    }
    *data = out;
    *size = produced + last;
    return TSQKM_OK;
}

TSQ_API int32_t TSQKM_Free(void* data) {
    // Fits the single block that TSQKM_Base64DecodeBufToBuf returns. A label list consists of many
    // blocks and needs TSQKM_FreeLabelList.
    std::free(data);
    return TSQKM_OK;
}
