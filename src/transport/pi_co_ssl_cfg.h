// PiCoSslCfg: the secure-sockets settings of the current user in the configuration key "Secure
// Sockets": which key-database and stash files the client uses, how the key-database password is
// obtained, a cached copy of that password, and a one-time request to rebuild the Java trust store.
//
// Reads look at a policy's mandate first, then the configured value, then a suggestion, then the
// default; a read that fails gives the default. The object holds nothing between calls: construct,
// ask, destroy. Every change that can make the cached password wrong (the default database switched
// on, a new database name, a new prompt mode) clears it.
#pragma once

#include <cstdint>

#include "config/pi_config_key_base.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

class HLX_EXPORT PiCoSslCfg : public PiConfigKeyBase {
public:
    // "KDBPromptMode": 1 always prompt, 2 prompt when nothing is cached, 3 use the Windows logon password.
    static constexpr uint32_t kPromptAlways = 1;
    static constexpr uint32_t kPromptWhenNotCached = 2;
    static constexpr uint32_t kPromptUseWindowsLogon = 3;
    // The longest key-database name stored, in characters.
    static constexpr size_t kMaxKeyDatabaseName = 259;

    PiCoSslCfg();
    ~PiCoSslCfg() override;

    // "UseDefaultKeyDatabase", default 1: true when not 0.
    bool getUseDefaultKeyDatabase();
    void setUseDefaultKeyDatabaseOn();
    uint32_t setUseDefaultKeyDatabaseOff();
    // False when a policy mandates "UseDefaultKeyDatabase".
    bool canModifyUseDefaultKeyDatabase();

    // The default files: the common writable directory with "/hlxssldf.kdb" and "/hlxssldf.sth".
    PiString getDefaultKeyDatabaseName();
    PiWString getDefaultKeyDatabaseNameW();
    PiString getDefaultStashFileName();
    PiWString getDefaultStashFileNameW();

    // "KeyDatabaseName", default empty. The setters take a path with ".kdb" somewhere (any case) of at
    // most 259 characters: 0 stored, 2 without ".kdb", 1 too long (nothing stored for 1 and 2).
    PiString getKeyDatabaseName();
    PiWString getKeyDatabaseNameW();
    uint32_t setKeyDatabaseName(const PiString& path);
    uint32_t setKeyDatabaseNameW(const PiWString& path);
    // The stored name with its first ".kdb" (any case) replaced by ".sth"; unchanged without one.
    PiString getStashFileName();
    PiWString getStashFileNameW();
    // The default files while the default is on, else the stored name and its stash name.
    void getKeyDatabaseFiles(PiString& keyDatabase, PiString& stashFile);
    void getKeyDatabaseFilesW(PiWString& keyDatabase, PiWString& stashFile);

    // "KDBPromptMode", default 2; a value other than 1, 2 or 3 reads as 2. The setter stores any value.
    uint32_t getKDBPromptMode();
    void setKDBPromptMode(uint32_t mode);

    // The cached key-database password while its stamp is fresh (true); else an empty text (false).
    bool getCachedKeyDbPassword(PiString& password);
    bool getCachedKeyDbPasswordW(PiWString& password);
    // Caches the password with the current time; an empty text removes it. Always 0.
    uint32_t setCachedKeyDbPassword(const PiString& password);
    uint32_t setCachedKeyDbPasswordW(const PiWString& password);

    // "UpdateSSLJava" of the all-users writable scope (configured value only, default 0); the value is
    // deleted as it is read, so that a request is seen once.
    uint32_t getUpdateSSLJava();
};
