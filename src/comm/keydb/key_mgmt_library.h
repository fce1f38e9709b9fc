// The security toolkit's key-management library as the key-database calls use it: loaded at the
// start of every call and unloaded before the call returns, its toolkit trace running only while it
// is loaded and tracing is on.
//
// Toolkit codes become the library's own through TSQtoRC: 0 and 21 to 29 (warnings) are success,
// any other code is code + 20000. No password given to these entry points reaches a trace: the
// toolkit traces call names, files and codes only, and nothing here traces a password.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/toolkit/tsq_toolkit.h"
#include "platform/pi_string.h"

// The library and its 19 entry points, in the order they are resolved.
struct KeyMgmtLibrary {
    void* library = nullptr;
    decltype(&::TSQKM_Init) init = nullptr;
    decltype(&::TSQKM_OpenKeyDb) openKeyDb = nullptr;
    decltype(&::TSQKM_CloseKeyDb) closeKeyDb = nullptr;
    decltype(&::TSQKM_StoreCACert) storeCACert = nullptr;
    decltype(&::TSQKM_Kyr2Kdb) kyr2Kdb = nullptr;
    decltype(&::TSQKM_StashKeyDbPwd) stashKeyDbPwd = nullptr;
    decltype(&::TSQKM_GetKeyDbPwdExpireTime) getKeyDbPwdExpireTime = nullptr;
    decltype(&::TSQKM_StartTrace) startTrace = nullptr;
    decltype(&::TSQKM_StopTrace) stopTrace = nullptr;
    decltype(&::TSQKM_DeleteKey) deleteKey = nullptr;
    decltype(&::TSQKM_DeleteRequestKeyPair) deleteRequestKeyPair = nullptr;
    decltype(&::TSQKM_GetKeyDbLabelList) getKeyDbLabelList = nullptr;
    decltype(&::TSQKM_GetReqKeyDbLabelList) getReqKeyDbLabelList = nullptr;
    decltype(&::TSQKM_FreeLabelList) freeLabelList = nullptr;
    decltype(&::TSQKM_IsPrivateKeyPresent) isPrivateKeyPresent = nullptr;
    decltype(&::TSQKM_ImportKeysEx) importKeysEx = nullptr;
    decltype(&::TSQKM_ChangeKeyDbPwd) changeKeyDbPwd = nullptr;
    decltype(&::TSQKM_Base64DecodeBufToBuf) base64DecodeBufToBuf = nullptr;
    decltype(&::TSQKM_Free) free = nullptr;
    uint8_t traceStarted = 0;

    KeyMgmtLibrary() = default;
    KeyMgmtLibrary(const KeyMgmtLibrary&) = delete;
    KeyMgmtLibrary& operator=(const KeyMgmtLibrary&) = delete;
    ~KeyMgmtLibrary() { unload(); }

    // Stops the toolkit trace when it was started, frees the library; the table is empty afterwards.
    void unload();

    // True when the password opens the key-database file (TSQKM_GetKeyDbPwdExpireTime); *rc gets
    // the code through TSQtoRC with the label "tsqGetPwdTime".
    bool passwordOpens(const char* file, const char* password, uint32_t* rc) const;
};

// 0 for the toolkit codes 0 and 21 to 29, else code + 20000; a failure is traced with the label.
uint32_t TSQtoRC(int32_t code, const char* label);

// Loads the key-management library from the toolkit's library directory and resolves its 19 entry
// points (0 at once when the table holds them already); the toolkit trace starts when tracing is on.
// The result is TSQtoRC of TSQKM_Init, or the loader's Windows error (8403 when the toolkit is not
// installed). A failure leaves the table empty.
uint32_t loadKeyMgmt(KeyMgmtLibrary& table);

// An open key database, closed (label "tsqClose") when the handle ends.
class KeyDbHandle {
public:
    explicit KeyDbHandle(const KeyMgmtLibrary& table) : table_(table) {}
    KeyDbHandle(const KeyDbHandle&) = delete;
    KeyDbHandle& operator=(const KeyDbHandle&) = delete;
    ~KeyDbHandle() { close(); }

    // TSQKM_OpenKeyDb with the label "tsqOpen".
    uint32_t open(const char* file, const char* password);
    uint32_t close();
    tsq_handle get() const { return handle_; }

private:
    const KeyMgmtLibrary& table_;
    tsq_handle handle_ = 0;
};

// The label list of an open key database (label "tsqGetList"), freed when the list ends.
class KeyDbLabelList {
public:
    KeyDbLabelList(const KeyMgmtLibrary& table, tsq_handle database);
    KeyDbLabelList(const KeyDbLabelList&) = delete;
    KeyDbLabelList& operator=(const KeyDbLabelList&) = delete;
    ~KeyDbLabelList();

    uint32_t rc() const { return rc_; }
    const TsqkmLabelList* list() const { return list_; }
    // The labels in list order.
    std::vector<PiString> toVector() const;

private:
    const KeyMgmtLibrary& table_;
    TsqkmLabelList* list_ = nullptr;
    uint32_t rc_ = 0;
};
