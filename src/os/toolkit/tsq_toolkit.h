// The security toolkit's C interface: the secure-socket library "tsq7ssl.dll" (libtsq7ssl.so) and the
// key-management library "tsq7km.dll" (libtsq7km.so), built over OpenSSL 3 as separate modules that the
// library loads at run time and resolves by name.
//
// Every handle is a 32-bit id from a table of live objects (0 is never one); every call returns 0 on
// success or one of the codes below. Texts are terminated UTF-8. The libraries never write a password
// or a key to a trace, a log or a file in the clear.
#pragma once

#include <cstdint>

#define TSQ_API extern "C" __attribute__((visibility("default")))

typedef uint32_t tsq_handle;

// Secure-socket codes.
enum : int32_t {
    TSQ_OK = 0,
    TSQ_INVALID_HANDLE = 1,
    TSQ_INTERNAL_ERROR = 3,
    TSQ_INVALID_STATE = 5,
    TSQ_NO_KEYFILE_PASSWORD = 201,     // the stash file is missing or unreadable
    TSQ_KEYRING_OPEN_ERROR = 202,      // the key database is missing, unreadable or damaged
    TSQ_ERROR_HANDSHAKE = 404,         // the peer refused the handshake or spoke no TLS
    TSQ_ERROR_NO_CIPHERS = 405,        // no cipher of the cipher specifications is known
    TSQ_ERROR_IO = 406,                // an I/O routine or the descriptor failed
    TSQ_ERROR_BAD_KEYFILE_PASSWORD = 408,
    TSQ_ERROR_BAD_CERTIFICATE = 414,   // the peer's certificate failed validation (see 230)
    TSQ_SOCKET_CLOSED = 420,           // the peer closed the secure connection
    TSQ_ATTRIBUTE_INVALID_ID = 701,
    TSQ_ATTRIBUTE_INVALID_LENGTH = 702,
    TSQ_ATTRIBUTE_INVALID_ENUMERATION = 703,
    TSQ_ATTRIBUTE_INVALID_PARAMETER_VALUE = 705,
    TSQ_FIPS_MODE_UNAVAILABLE = 710,
};

// Attribute ids and enumeration values.
enum : int32_t {
    TSQ_USER_DATA = 200,            // socket: bytes kept as a copy; get gives the copy's address
    TSQ_KEYRING_FILE = 201,         // environment: key-database file
    TSQ_KEYRING_STASH_FILE = 204,   // environment: its stash file
    TSQ_V3_CIPHER_SPECS = 206,      // environment: cipher specifications (below)
    TSQ_CONNECTION_CIPHER = 207,    // socket, after the handshake: the cipher's standard name
    TSQ_CONNECTION_PROTOCOL = 208,  // socket, after the handshake: the protocol ("TLSv1.3")
    TSQ_PEER_HOST_NAME = 209,       // socket: the host name the peer's certificate must name (and SNI)
    TSQ_TLS_CIPHER_SPECS = 218,     // environment: cipher specifications in FIPS mode
    TSQ_PEER_VERIFY_RESULT = 230,   // socket, numeric: OpenSSL's X509_V_* code of the last handshake
    TSQ_FD = 300,                   // socket, numeric: the connected descriptor used without I/O routines
    TSQ_PROTOCOL_SSLV2 = 403,
    TSQ_PROTOCOL_TLSV1 = 407,
    TSQ_FIPS_MODE_PROCESSING = 415,
    TSQ_USE_SOC_MUTEX = 424,
    TSQ_CA_NAME_LIST = 720,         // socket, inside the client-certificate routine: requested CA names
    TSQ_IO_CALLBACK = 800,          // environment: address of a TsqIoRoutines record
    TSQ_CLIENT_CERT_CALLBACK = 802, // environment: a TsqClientCertRoutine

    TSQ_PROTOCOL_SSLV2_OFF = 511,
    TSQ_PROTOCOL_TLSV1_ON = 518,
    TSQ_PROTOCOL_TLSV1_OFF = 519,
    TSQ_FIPS_MODE_PROCESSING_ON = 544,
    TSQ_FIPS_MODE_PROCESSING_OFF = 545,
    TSQ_USE_SOC_MUTEX_ON = 590,
    TSQ_USE_SOC_MUTEX_OFF = 591,
};

// The socket states handed to the state routine: 900 when a secure socket starts its handshake
// (writes are to reach the peer at once), 901 once the handshake is done (the owner of the
// connection decides when written records leave, as it does for plain data).
inline constexpr int32_t kTsqSocketStateOpen = 900;
inline constexpr int32_t kTsqSocketStateEstablished = 901;

// I/O routines: descriptor (the TSQ_FD value, or -1), buffer, size, address of the toolkit's copy of
// the user data; they return the byte count, or -1 on failure. A read of 0 bytes is the peer's end.
typedef int32_t (*TsqIoRoutine)(int32_t fd, void* buffer, int32_t size, void* userData);
typedef int32_t (*TsqStateRoutine)(int32_t fd, int32_t state, void* userData);
// Six pointer-sized slots: read, write, empty, state, empty, empty.
struct TsqIoRoutines {
    TsqIoRoutine read;
    TsqIoRoutine write;
    void* reserved1;
    TsqStateRoutine setState;
    void* reserved2;
    void* reserved3;
};
// Called during the handshake when the server asks for a client certificate; no certificate is sent.
typedef int32_t (*TsqClientCertRoutine)(tsq_handle socket);

// An entry of a list attribute (TSQ_CA_NAME_LIST); owned by the socket until it closes.
struct TsqDataList {
    const char* text;
    TsqDataList* next;
};

// Cipher specifications: a text of 4-hex-digit cipher-suite numbers from the TLS registry, one after
// the other ("13011302C02F"); numbers OpenSSL does not know are left out.

TSQ_API int32_t tsq_environment_open(tsq_handle* environment);
TSQ_API int32_t tsq_environment_init(tsq_handle environment);
TSQ_API int32_t tsq_environment_close(tsq_handle* environment);
TSQ_API int32_t tsq_secure_soc_open(tsq_handle environment, tsq_handle* socket);
TSQ_API int32_t tsq_secure_soc_init(tsq_handle socket);
TSQ_API int32_t tsq_secure_soc_read(tsq_handle socket, void* buffer, int32_t length, int32_t* count);
TSQ_API int32_t tsq_secure_soc_write(tsq_handle socket, const void* buffer, int32_t length, int32_t* count);
TSQ_API int32_t tsq_secure_soc_close(tsq_handle* socket);
// Length 0 takes the data as a terminated text.
TSQ_API int32_t tsq_attribute_set_buffer(tsq_handle handle, int32_t id, const void* data, int32_t length);
TSQ_API int32_t tsq_attribute_set_enum(tsq_handle handle, int32_t id, int32_t value);
TSQ_API int32_t tsq_attribute_set_callback(tsq_handle handle, int32_t id, const void* routine);
TSQ_API int32_t tsq_attribute_set_numeric_value(tsq_handle handle, int32_t id, int32_t value);
// The data stay owned by the handle, valid until the attribute changes or the handle closes.
TSQ_API int32_t tsq_attribute_get_buffer(tsq_handle handle, int32_t id, const void** data, int32_t* length);
TSQ_API int32_t tsq_attribute_get_enum(tsq_handle handle, int32_t id, int32_t* value);
TSQ_API int32_t tsq_attribute_get_numeric_value(tsq_handle handle, int32_t id, int32_t* value);
TSQ_API int32_t tsq_attribute_get_data(tsq_handle handle, int32_t id, const TsqDataList** list);

// Key-management codes: 0 and 21 to 29 are success.
enum : int32_t {
    TSQKM_OK = 0,
    TSQKM_ERR_INVALID_PARAMETER = 1,
    TSQKM_ERR_NOT_SUPPORTED = 3,
    TSQKM_ERR_INVALID_HANDLE = 5,
    TSQKM_ERR_FILE_OPEN = 6,        // missing or unreadable file
    TSQKM_ERR_FILE_FORMAT = 7,      // not a key database, or damaged
    TSQKM_ERR_FILE_WRITE = 8,
    TSQKM_ERR_FILE_EXISTS = 9,
    TSQKM_ERR_LABEL_NOT_FOUND = 10,
    TSQKM_ERR_LABEL_EXISTS = 11,
    TSQKM_ERR_BAD_CERTIFICATE = 12,
    TSQKM_ERR_NO_PASSWORD = 16,
    TSQKM_ERR_BAD_PASSWORD = 19,
    TSQKM_ERR_PASSWORD_EXPIRED = 20,
    TSQKM_WARN_DUPLICATE_CERT = 21,  // the certificate is stored already under another label
};

// A label list entry; the list belongs to the caller until TSQKM_FreeLabelList.
struct TsqkmLabelList {
    char* label;
    TsqkmLabelList* next;
};

TSQ_API int32_t TSQKM_Init();
TSQ_API int32_t TSQKM_StartTrace(const char* traceFile, const char* dumpFile, int32_t level, int32_t flags);
TSQ_API int32_t TSQKM_StopTrace();
// Creates a new key database (0600; an existing file is refused) with its password and the password's
// lifetime in seconds (0: never expires), and opens it.
TSQ_API int32_t TSQKM_CreateKeyDb(const char* file, const char* password, int32_t lifetime, tsq_handle* database);
TSQ_API int32_t TSQKM_OpenKeyDb(const char* file, const char* password, tsq_handle* database);
TSQ_API int32_t TSQKM_CloseKeyDb(tsq_handle database);
// Proves the password; gives the time (seconds since 1970) after which it expires, 0 for never.
TSQ_API int32_t TSQKM_GetKeyDbPwdExpireTime(const char* file, const char* password, int64_t* time);
TSQ_API int32_t TSQKM_ChangeKeyDbPwd(const char* file, const char* oldPassword, const char* newPassword,
                                     int32_t lifetime);
// Writes the stash file (the key database's name with ".kdb" replaced by ".sth", else with ".sth"
// appended): it holds the database's own random key, never the password, in a 0600 file.
TSQ_API int32_t TSQKM_StashKeyDbPwd(const char* file, const char* password);
TSQ_API int32_t TSQKM_GetKeyDbLabelList(tsq_handle database, TsqkmLabelList** list);
TSQ_API int32_t TSQKM_GetReqKeyDbLabelList(tsq_handle database, TsqkmLabelList** list);
TSQ_API int32_t TSQKM_FreeLabelList(TsqkmLabelList* list);
TSQ_API int32_t TSQKM_IsPrivateKeyPresent(tsq_handle database, const char* label, unsigned char* present);
TSQ_API int32_t TSQKM_DeleteKey(tsq_handle database, const char* label);
TSQ_API int32_t TSQKM_DeleteRequestKeyPair(tsq_handle database, const char* label);
// Stores a DER certificate as a trusted certificate authority under the label.
TSQ_API int32_t TSQKM_StoreCACert(tsq_handle database, const unsigned char* certificate, int32_t length,
                                  const char* label);
// Copies the entries of the labels listed (every entry for a null list) from the source file.
TSQ_API int32_t TSQKM_ImportKeysEx(tsq_handle database, const char* sourceFile, const char* sourcePassword,
                                   const TsqkmLabelList* labels, int32_t flags);
TSQ_API int32_t TSQKM_Kyr2Kdb(const char* source, const char* target, const char* password);
// Decodes base64 text into new memory, freed with TSQKM_Free.
TSQ_API int32_t TSQKM_Base64DecodeBufToBuf(const char* text, int32_t length, unsigned char** data, int32_t* size);
TSQ_API int32_t TSQKM_Free(void* data);
