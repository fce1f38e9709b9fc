/*
 * Loads the toolkit's key-management library into a table of function pointers and wraps the
 * databases and label lists obtained through it. loadKeyMgmt has to succeed first, because the
 * other calls use the pointers without checking them. KeyDbHandle and KeyDbLabelList keep a
 * reference to the table and call into the library when they end, so they must be gone before the
 * table is unloaded. Toolkit codes pass through TSQtoRC on their way to the caller.
 */
#include "comm/keydb/key_mgmt_library.h"

#include <string>
#include <type_traits>

#include "config/product_config.h"
#include "os/last_error.h"
#include "os/logical_names.h"
#include "os/module.h"
#include "service/trace_stream.h"
#include "transport/ssl_library.h"
#include "transport/ssl_toolkit_info.h"

namespace {

constexpr uint32_t kKeyMgmtBase = 20000;

}  // namespace

uint32_t TSQtoRC(int32_t code, const char* label) {
    // For example, 25 gives 0, while 19 gives 20019 and 30 gives 20030.
    if (code == 0 || (code >= 21 && code <= 29)) return 0;
    const uint32_t rc = static_cast<uint32_t>(code) + kKeyMgmtBase;
    if (dTraceCommAPI.isActive()) {
        dTraceCommAPI << label << ":TSQtoRC " << code << " to " << rc << std::endl;
    }
    return rc;
}

void KeyMgmtLibrary::unload() {
    if (library != nullptr) {
        // The trace has to stop before the library is freed, because stopTrace points into it.
        if (traceStarted != 0 && stopTrace != nullptr) stopTrace();
        hlx::os::freeLibrary(library);
    }
    library = nullptr;
    // The pointers are dead once the library is freed. Clearing init also matters to loadKeyMgmt,
    // which takes a non-null init as the sign of a loaded table.
    init = nullptr;
    openKeyDb = nullptr;
    closeKeyDb = nullptr;
    storeCACert = nullptr;
    kyr2Kdb = nullptr;
    stashKeyDbPwd = nullptr;
    getKeyDbPwdExpireTime = nullptr;
    startTrace = nullptr;
    stopTrace = nullptr;
    deleteKey = nullptr;
    deleteRequestKeyPair = nullptr;
    getKeyDbLabelList = nullptr;
    getReqKeyDbLabelList = nullptr;
    freeLabelList = nullptr;
    isPrivateKeyPresent = nullptr;
    importKeysEx = nullptr;
    changeKeyDbPwd = nullptr;
    base64DecodeBufToBuf = nullptr;
    free = nullptr;
    traceStarted = 0;
}

bool KeyMgmtLibrary::passwordOpens(const char* file, const char* password, uint32_t* rc) const {
    // The expiry time is required by the call but not used; just the code counts, and a warning
    // from 21 to 29 still means that the password opens the file.
    int64_t expires = 0;
    *rc = TSQtoRC(getKeyDbPwdExpireTime(file, password, &expires), "tsqGetPwdTime");
    return *rc == 0;
}

uint32_t loadKeyMgmt(KeyMgmtLibrary& table) {
    if (table.init != nullptr) return 0;
    char directory[hlx::transport::kLibraryDirectoryChars] = {};
    char name[32] = {};
    uint32_t rc = hlxCO_GetSSLLibraryInfo(nullptr, nullptr, directory, name);
    if (rc != 0) return rc;
    rc = loadToolkitLibrary(directory, name, &table.library);
    if (rc != 0) {
        table.unload();
        return rc;
    }
    ToolkitEntries resolve(table.library);
    resolve(table.init, "TSQKM_Init");
    resolve(table.openKeyDb, "TSQKM_OpenKeyDb");
    resolve(table.closeKeyDb, "TSQKM_CloseKeyDb");
    resolve(table.storeCACert, "TSQKM_StoreCACert");
    resolve(table.kyr2Kdb, "TSQKM_Kyr2Kdb");
    resolve(table.stashKeyDbPwd, "TSQKM_StashKeyDbPwd");
    resolve(table.getKeyDbPwdExpireTime, "TSQKM_GetKeyDbPwdExpireTime");
    resolve(table.startTrace, "TSQKM_StartTrace");
    resolve(table.stopTrace, "TSQKM_StopTrace");
    resolve(table.deleteKey, "TSQKM_DeleteKey");
    resolve(table.deleteRequestKeyPair, "TSQKM_DeleteRequestKeyPair");
    resolve(table.getKeyDbLabelList, "TSQKM_GetKeyDbLabelList");
    resolve(table.getReqKeyDbLabelList, "TSQKM_GetReqKeyDbLabelList");
    resolve(table.freeLabelList, "TSQKM_FreeLabelList");
    resolve(table.isPrivateKeyPresent, "TSQKM_IsPrivateKeyPresent");
    resolve(table.importKeysEx, "TSQKM_ImportKeysEx");
    resolve(table.changeKeyDbPwd, "TSQKM_ChangeKeyDbPwd");
    resolve(table.base64DecodeBufToBuf, "TSQKM_Base64DecodeBufToBuf");
    resolve(table.free, "TSQKM_Free");
    // Checked once after all the lookups, so a table with some entries absent is not handed out.
    if (!resolve.complete()) {
        // The error is read before unload, whose own system calls could change it. The fallback
        // 127 keeps a failure from being returned as 0.
        rc = hlx::os::getLastError();
        table.unload();
        return rc != 0 ? rc : 127;
    }
    // Started before init so that the trace covers the initialisation too; traceStarted tells
    // unload to stop it.
    if (dTraceCommAPI.isActive()) {
        const std::string folder(ProductConfig().getTraceFolder());
        const std::string trace = folder + "/tsqtrace";
        const std::string dump = folder + "/tsqdump";
        table.startTrace(trace.c_str(), dump.c_str(), 0, 0);
        table.traceStarted = 1;
    }
    rc = TSQtoRC(table.init(), "tsqInit");
    if (rc != 0) table.unload();
    return rc;
}

uint32_t KeyDbHandle::open(const char* file, const char* password) {
    // Without this, a second open would overwrite the earlier handle and leave that database open.
    close();
    return TSQtoRC(table_.openKeyDb(file, password, &handle_), "tsqOpen");
}

uint32_t KeyDbHandle::close() {
    if (handle_ == 0) return 0;
    const uint32_t rc = TSQtoRC(table_.closeKeyDb(handle_), "tsqClose");
    // Cleared even if closing failed, so the destructor does not close the same handle twice.
    handle_ = 0;
    return rc;
}

KeyDbLabelList::KeyDbLabelList(const KeyMgmtLibrary& table, tsq_handle database) : table_(table) {
    // A constructor returns no code, so the result is kept for rc(), which callers check before
    // relying on the list.
    rc_ = TSQtoRC(table_.getKeyDbLabelList(database, &list_), "tsqGetList");
}

KeyDbLabelList::~KeyDbLabelList() {
    if (list_ != nullptr) table_.freeLabelList(list_);
}

std::vector<PiString> KeyDbLabelList::toVector() const {
    std::vector<PiString> labels;
    for (const TsqkmLabelList* entry = list_; entry != nullptr; entry = entry->next) {
        // A null label becomes an empty text instead of being skipped, so three entries give three
        // elements in the same positions.
        labels.emplace_back(entry->label != nullptr ? entry->label : "");
    }
    return labels;
}
