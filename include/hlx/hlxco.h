/* hlxco.h: the communications calls of libhlxcore (hlxCO_): system objects (one configured host
 * system as one caller sees it: its properties, signon and service connections), host connections
 * and their seeds, the message texts of return codes, and byte streams between processes of one
 * machine over loopback TCP (the IPC calls).
 *
 * Plain C (C99 and later, or C++). Every call returns 0 or a code named below or the code of the
 * operation. A system handle that names no live system object gives HLXCO_NO_SUCH_OBJECT.
 *
 * Text forms: a call without suffix takes and returns narrow text in the OEM code page, its A twin
 * in the ANSI code page, its W twin UTF-16. User IDs and passwords pass unconverted in every form. A
 * text output goes to a buffer with a pointer to its size in bytes (for wide text too): when the text
 * does not fit, HLXCO_BUFFER_TOO_SMALL is returned, the size receives the size needed and nothing is
 * written. Calls taking an error handle (0: none) leave a failure's messages in it. */
#ifndef HLX_HLXCO_H
#define HLX_HLXCO_H

#include "hlxdefs.h"

/* Return codes. */
#define HLXCO_OK 0u
#define HLXCO_OUT_OF_MEMORY 8u
#define HLXCO_INVALID_PARAMETER 87u
#define HLXCO_BUFFER_TOO_SMALL 111u
#define HLXCO_VRM_NOT_KNOWN 6004u
#define HLXCO_NOT_SIGNED_ON 8022u
#define HLXCO_VALIDATED 8400u
#define HLXCO_SSL_NOT_INSTALLED 8403u
#define HLXCO_INVALID_SERVICE 8406u
#define HLXCO_COPY_INCOMPLETE 8408u
#define HLXCO_NOT_CONNECTED 8409u
#define HLXCO_CCSID_NOT_KNOWN 8410u
#define HLXCO_MANDATED 8500u
#define HLXCO_UNEXPECTED 8999u
#define HLXCO_NO_SUCH_OBJECT 4010u
#define HLXCO_NULL_POINTER 4014u
#define HLXCO_PEER_CLOSED 8405u
#define HLXCO_TIMED_OUT 8411u
#define HLXCO_IO_TIMED_OUT 8413u
#define HLXCO_CONNECTION_REFUSED 10061u
/* Results of the system-list and environment calls. */
#define HLXCO_INVALID_ARGUMENT 4011u
#define HLXCO_LIST_END 6001u
#define HLXCO_NO_DEFAULT_SYSTEM 6002u
#define HLXCO_NOT_SIGNED_ON_SYSTEM 6004u
#define HLXCO_NOT_CONFIGURED 6005u
#define HLXCO_ENVIRONMENTS_NOT_READ 6007u
#define HLXCO_NO_SUCH_ENVIRONMENT 6008u
#define HLXCO_ENVIRONMENT_EXISTS 6102u
#define HLXCO_TOO_MANY_ENVIRONMENTS 6105u

/* Services of a system object: 1 to 18 a host service; 100 any, 101 all services. */
#define HLXCO_SERVICE_ANY 100u
#define HLXCO_SERVICE_ALL 101u

#ifdef __cplusplus
extern "C" {
#endif

/* ---- System objects ---- */

/* A new system object for the system as configured in the active environment; its handle. */
HLX_API uint32_t hlxCO_CreateSystem(const char* systemName, uint32_t* handle);
HLX_API uint32_t hlxCO_CreateSystemA(const char* systemName, uint32_t* handle);
HLX_API uint32_t hlxCO_CreateSystemW(const hlx_wchar* systemName, uint32_t* handle);
/* A new system object (newSystemName null or empty: the source's system) with the source's
 * properties where its configuration allows them; 0 also when some were refused. */
HLX_API uint32_t hlxCO_CreateSystemLike(uint32_t source, const char* newSystemName, uint32_t* handle);
HLX_API uint32_t hlxCO_CreateSystemLikeA(uint32_t source, const char* newSystemName, uint32_t* handle);
HLX_API uint32_t hlxCO_CreateSystemLikeW(uint32_t source, const hlx_wchar* newSystemName, uint32_t* handle);
/* Ends the handle at once; the object ends when the last call using it returns. Of two threads
 * deleting one handle, one gets 0 and the other HLXCO_NO_SUCH_OBJECT. */
HLX_API uint32_t hlxCO_DeleteSystem(uint32_t system);
/* Signs on and connects the service (1 to 18). */
HLX_API uint32_t hlxCO_Connect(uint32_t system, uint32_t service, uint32_t errorHandle);
/* Tries each service of the selector (0 to 18 that one, 101 services 1 to 18, 200 the central,
 * file, print, database, data-queue, remote-command, signon, DRDA and telnet services) on a copy of
 * the object that never prompts, validates or is stored: 0 when every service was reached,
 * HLXCO_COPY_INCOMPLETE when some, 4019 when none; HLXCO_INVALID_SERVICE for another selector. */
HLX_API uint32_t hlxCO_Verify(uint32_t system, uint32_t service, uint32_t errorHandle);
/* One connect less on the service; HLXCO_SERVICE_ALL forces every service down. */
HLX_API uint32_t hlxCO_Disconnect(uint32_t system, uint32_t service, uint32_t errorHandle);
/* 0 when connected, HLXCO_NOT_CONNECTED when not; count (may be null) the connected services. */
HLX_API uint32_t hlxCO_IsConnected(uint32_t system, uint32_t service, uint32_t* count);
/* Persistence mode: 0 the object is stored with the configuration after a signon, 1 not. */
HLX_API uint32_t hlxCO_SetPersistenceMode(uint32_t system, uint32_t mode);
HLX_API uint32_t hlxCO_GetPersistenceMode(uint32_t system, uint32_t* mode);
/* The user ID: at most 10 characters; the buffer receives at most 11 units. */
HLX_API uint32_t hlxCO_SetUserIDEx(uint32_t system, const char* userId);
HLX_API uint32_t hlxCO_SetUserIDExA(uint32_t system, const char* userId);
HLX_API uint32_t hlxCO_SetUserIDExW(uint32_t system, const hlx_wchar* userId);
HLX_API uint32_t hlxCO_GetUserIDEx(uint32_t system, char* buffer, uint32_t* size);
HLX_API uint32_t hlxCO_GetUserIDExA(uint32_t system, char* buffer, uint32_t* size);
HLX_API uint32_t hlxCO_GetUserIDExW(uint32_t system, hlx_wchar* buffer, uint32_t* size);
/* The password for the next signon: at most 256 characters. */
HLX_API uint32_t hlxCO_SetPassword(uint32_t system, const char* password);
HLX_API uint32_t hlxCO_SetPasswordA(uint32_t system, const char* password);
HLX_API uint32_t hlxCO_SetPasswordW(uint32_t system, const hlx_wchar* password);
/* Validate mode: 0 the signon is checked with the host, 1 not. */
HLX_API uint32_t hlxCO_SetValidateMode(uint32_t system, uint32_t mode);
HLX_API uint32_t hlxCO_GetValidateMode(uint32_t system, uint32_t* mode);
/* Default-user mode, 0 to 4. */
HLX_API uint32_t hlxCO_SetDefaultUserMode(uint32_t system, uint32_t mode);
HLX_API uint32_t hlxCO_GetDefaultUserMode(uint32_t system, uint32_t* mode);
/* Prompt mode: 0 if necessary, 1 always, 2 never. */
HLX_API uint32_t hlxCO_SetPromptMode(uint32_t system, uint32_t mode);
HLX_API uint32_t hlxCO_GetPromptMode(uint32_t system, uint32_t* mode);
/* The owner window of the signon dialogs. */
HLX_API uint32_t hlxCO_SetWindowHandle(uint32_t system, uint32_t window);
HLX_API uint32_t hlxCO_GetWindowHandle(uint32_t system, uint32_t* window);
/* Signs on to the system (validated once: the signon and connection properties are frozen). */
HLX_API uint32_t hlxCO_Signon(uint32_t system, uint32_t errorHandle);
HLX_API uint32_t hlxCO_VerifyUserIDPassword(uint32_t system, const char* userId, const char* password,
                                            uint32_t errorHandle);
HLX_API uint32_t hlxCO_VerifyUserIDPasswordA(uint32_t system, const char* userId, const char* password,
                                             uint32_t errorHandle);
HLX_API uint32_t hlxCO_VerifyUserIDPasswordW(uint32_t system, const hlx_wchar* userId,
                                             const hlx_wchar* password, uint32_t errorHandle);
/* Dates of the signon as 8-byte time stamps. */
HLX_API uint32_t hlxCO_GetSignonDate(uint32_t system, uint8_t date[8]);
HLX_API uint32_t hlxCO_GetPrevSignonDate(uint32_t system, uint8_t date[8]);
HLX_API uint32_t hlxCO_GetPasswordExpireDate(uint32_t system, uint8_t date[8]);
HLX_API uint32_t hlxCO_GetFailedSignons(uint32_t system, uint16_t* count);
HLX_API uint32_t hlxCO_ChangePassword(uint32_t system, const char* userId, const char* oldPassword,
                                      const char* newPassword, uint32_t errorHandle);
HLX_API uint32_t hlxCO_ChangePasswordA(uint32_t system, const char* userId, const char* oldPassword,
                                       const char* newPassword, uint32_t errorHandle);
HLX_API uint32_t hlxCO_ChangePasswordW(uint32_t system, const hlx_wchar* userId, const hlx_wchar* oldPassword,
                                       const hlx_wchar* newPassword, uint32_t errorHandle);
HLX_API uint32_t hlxCO_GetSystemName(uint32_t system, char* buffer, uint32_t* size);
HLX_API uint32_t hlxCO_GetSystemNameA(uint32_t system, char* buffer, uint32_t* size);
HLX_API uint32_t hlxCO_GetSystemNameW(uint32_t system, hlx_wchar* buffer, uint32_t* size);
/* Secure sockets: any flag but 0 turns them on. */
HLX_API uint32_t hlxCO_UseSecureSockets(uint32_t system, uint32_t flag);
HLX_API uint32_t hlxCO_IsSecureSockets(uint32_t system, uint32_t* flag);
/* IP address lookup mode 0 to 5 (4: the address set by hlxCO_SetIPAddress); port lookup mode 0 to 2. */
HLX_API uint32_t hlxCO_SetIPAddressLookupMode(uint32_t system, uint32_t mode);
HLX_API uint32_t hlxCO_GetIPAddressLookupMode(uint32_t system, uint32_t* mode);
HLX_API uint32_t hlxCO_SetPortLookupMode(uint32_t system, uint32_t mode);
HLX_API uint32_t hlxCO_GetPortLookupMode(uint32_t system, uint32_t* mode);
/* 1 when the property may still be changed (not signed on, not mandated), else 0. */
HLX_API uint32_t hlxCO_CanModifyDefaultUserMode(uint32_t system, uint32_t* flag);
HLX_API uint32_t hlxCO_CanModifyIPAddressLookupMode(uint32_t system, uint32_t* flag);
HLX_API uint32_t hlxCO_CanModifyPortLookupMode(uint32_t system, uint32_t* flag);
HLX_API uint32_t hlxCO_CanModifyPersistenceMode(uint32_t system, uint32_t* flag);
HLX_API uint32_t hlxCO_CanModifyUseSecureSockets(uint32_t system, uint32_t* flag);
HLX_API uint32_t hlxCO_CanModifyIPAddress(uint32_t system, uint32_t* flag);
/* HLXCO_CCSID_NOT_KNOWN with 500 before the host told it. */
HLX_API uint32_t hlxCO_GetHostCCSID(uint32_t system, uint32_t* ccsid);
/* The dotted IPv4 address of the system (buffer of up to 47 bytes needed). */
HLX_API uint32_t hlxCO_GetIPAddress(uint32_t system, char* buffer, uint32_t* size);
HLX_API uint32_t hlxCO_GetIPAddressA(uint32_t system, char* buffer, uint32_t* size);
HLX_API uint32_t hlxCO_GetIPAddressW(uint32_t system, hlx_wchar* buffer, uint32_t* size);
/* Sets the lookup mode to 4 with this dotted IPv4 address; a refused address keeps the mode. */
HLX_API uint32_t hlxCO_SetIPAddress(uint32_t system, const char* address);
HLX_API uint32_t hlxCO_SetIPAddressA(uint32_t system, const char* address);
HLX_API uint32_t hlxCO_SetIPAddressW(uint32_t system, const hlx_wchar* address);
/* HLXCO_NOT_CONNECTED before the host's version is known. */
HLX_API uint32_t hlxCO_GetHostVersionEx(uint32_t system, uint32_t* version, uint32_t* release);
HLX_API uint32_t hlxCO_HasSignedOn(uint32_t system, uint32_t* flag);
HLX_API uint32_t hlxCO_GetDescription(uint32_t system, char* buffer, uint32_t* size);
HLX_API uint32_t hlxCO_GetDescriptionA(uint32_t system, char* buffer, uint32_t* size);
HLX_API uint32_t hlxCO_GetDescriptionW(uint32_t system, hlx_wchar* buffer, uint32_t* size);
/* Connect time-out in seconds: 0 none, at most 3600. */
HLX_API uint32_t hlxCO_SetConnectTimeout(uint32_t system, uint32_t seconds);
HLX_API uint32_t hlxCO_GetConnectTimeout(uint32_t system, uint32_t* seconds);

/* ---- System lists, environments and policies ----
 *
 * A system list is a snapshot of the systems configured in one environment when the list is made,
 * read front to back: each successful read returns the next name, HLXCO_LIST_END after the last. Any
 * text form may read a list made by any other. One list handle must not be read or deleted by two
 * threads at once: that is the caller's duty (of two deletes of one handle, exactly one gets 0).
 * A deleted handle may come to name a later list. Parameter errors come with message 4011 (the
 * parameter's position and the call's name), in the error handle for the calls that take one.
 * Needed lengths count bytes, the terminator included (2 per character for wide text). */

/* A list of the active environment's systems (environment null or empty: the same). */
HLX_API uint32_t hlxCO_CreateSysListHandle(uint32_t* listHandle, uint32_t errorHandle);
HLX_API uint32_t hlxCO_CreateSysListHandleEnv(uint32_t* listHandle, uint32_t errorHandle, const char* environment);
HLX_API uint32_t hlxCO_CreateSysListHandleEnvA(uint32_t* listHandle, uint32_t errorHandle, const char* environment);
HLX_API uint32_t hlxCO_CreateSysListHandleEnvW(uint32_t* listHandle, uint32_t errorHandle,
                                               const hlx_wchar* environment);
HLX_API uint32_t hlxCO_DeleteSysListHandle(uint32_t listHandle);
/* The number of names of the list, read or not. */
HLX_API uint32_t hlxCO_GetSysListSize(uint32_t listHandle, uint32_t* count);
/* The next name: *needed receives its size; a buffer of fewer bytes gives HLXCO_BUFFER_TOO_SMALL and
 * the next read returns the same name. */
HLX_API uint32_t hlxCO_GetNextSysName(uint32_t listHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxCO_GetNextSysNameA(uint32_t listHandle, char* buffer, uint32_t size, uint32_t* needed);
HLX_API uint32_t hlxCO_GetNextSysNameW(uint32_t listHandle, hlx_wchar* buffer, uint32_t size, uint32_t* needed);
/* The active environment's default system; HLXCO_NO_DEFAULT_SYSTEM (needed 0) when it has none. The
 * buffer is emptied on a failure. */
HLX_API uint32_t hlxCO_GetDefaultSysName(char* buffer, uint32_t size, uint32_t* needed, uint32_t errorHandle);
HLX_API uint32_t hlxCO_GetDefaultSysNameA(char* buffer, uint32_t size, uint32_t* needed, uint32_t errorHandle);
HLX_API uint32_t hlxCO_GetDefaultSysNameW(hlx_wchar* buffer, uint32_t size, uint32_t* needed, uint32_t errorHandle);
/* The system of the index-th (from 0) system object of this process with a connected service. */
HLX_API uint32_t hlxCO_GetConnectedSysName(char* buffer, uint32_t* length, uint32_t index);
HLX_API uint32_t hlxCO_GetConnectedSysNameA(char* buffer, uint32_t* length, uint32_t index);
HLX_API uint32_t hlxCO_GetConnectedSysNameW(hlx_wchar* buffer, uint32_t* length, uint32_t index);
/* 1 when the system is configured in the active (or the named) environment, else 0. */
HLX_API uint32_t hlxCO_IsSystemConfigured(const char* systemName);
HLX_API uint32_t hlxCO_IsSystemConfiguredA(const char* systemName);
HLX_API uint32_t hlxCO_IsSystemConfiguredW(const hlx_wchar* systemName);
HLX_API uint32_t hlxCO_IsSystemConfiguredEnv(const char* systemName, const char* environment);
HLX_API uint32_t hlxCO_IsSystemConfiguredEnvA(const char* systemName, const char* environment);
HLX_API uint32_t hlxCO_IsSystemConfiguredEnvW(const hlx_wchar* systemName, const hlx_wchar* environment);
/* 1 when a system object of this process for the system (any case) has a connected service. */
HLX_API uint32_t hlxCO_IsSystemConnected(const char* systemName);
HLX_API uint32_t hlxCO_IsSystemConnectedA(const char* systemName);
HLX_API uint32_t hlxCO_IsSystemConnectedW(const hlx_wchar* systemName);
/* The user ID the system signs on with: source 1 the user of a signed-on system object of this
 * process (HLXCO_NOT_SIGNED_ON_SYSTEM without one), source 0 the configured one by the system's signon
 * mode (HLXCO_NOT_CONFIGURED). User IDs pass unconverted: the A form is the plain one. */
HLX_API uint32_t hlxCO_GetUserID(const char* systemName, char* buffer, uint32_t source, uint32_t* length);
HLX_API uint32_t hlxCO_GetUserIDA(const char* systemName, char* buffer, uint32_t source, uint32_t* length);
HLX_API uint32_t hlxCO_GetUserIDW(const hlx_wchar* systemName, hlx_wchar* buffer, uint32_t source,
                                  uint32_t* length);
/* The number of connected services over the system objects of this process for the system. */
HLX_API uint32_t hlxCO_GetActiveConversations(const char* systemName);
HLX_API uint32_t hlxCO_GetActiveConversationsA(const char* systemName);
HLX_API uint32_t hlxCO_GetActiveConversationsW(const hlx_wchar* systemName);
HLX_API uint32_t hlxCO_GetActiveEnvironment(char* buffer, uint32_t* length);
HLX_API uint32_t hlxCO_GetActiveEnvironmentA(char* buffer, uint32_t* length);
HLX_API uint32_t hlxCO_GetActiveEnvironmentW(hlx_wchar* buffer, uint32_t* length);
/* The name of the index-th (from 0) environment; HLXCO_LIST_END beyond the last. */
HLX_API uint32_t hlxCO_GetEnvironmentName(char* buffer, uint32_t* length, uint32_t index);
HLX_API uint32_t hlxCO_GetEnvironmentNameA(char* buffer, uint32_t* length, uint32_t index);
HLX_API uint32_t hlxCO_GetEnvironmentNameW(hlx_wchar* buffer, uint32_t* length, uint32_t index);
HLX_API uint32_t hlxCO_GetNumberOfEnvironments(uint32_t* count);
/* The host version and release stored for a configured system; HLXCO_VRM_NOT_KNOWN when none is. */
HLX_API uint32_t hlxCO_GetHostVersion(const char* systemName, uint32_t* version, uint32_t* release);
HLX_API uint32_t hlxCO_GetHostVersionA(const char* systemName, uint32_t* version, uint32_t* release);
HLX_API uint32_t hlxCO_GetHostVersionW(const hlx_wchar* systemName, uint32_t* version, uint32_t* release);
/* 1 when the administrator's policies allow it, else 0. */
HLX_API uint32_t hlxCO_CanConnectNewSystem(void);
HLX_API uint32_t hlxCO_CanSetActiveEnvironment(void);
HLX_API uint32_t hlxCO_CanModifyEnvironmentList(void);
HLX_API uint32_t hlxCO_CanModifySystemList(void);
/* 1 unless the environment (null: the active one) is mandated; no restriction is asked. */
HLX_API uint32_t hlxCO_CanModifySystemListEnv(const char* environment);
HLX_API uint32_t hlxCO_CanModifySystemListEnvA(const char* environment);
HLX_API uint32_t hlxCO_CanModifySystemListEnvW(const hlx_wchar* environment);

/* ---- System objects: calls reached by ordinal (on Linux they link by their C names) ---- */

/* Version, release and modification of the host (each pointer may be null); HLXCO_VRM_NOT_KNOWN
 * before the host reported them. */
HLX_API uint32_t hlxCO_GetHostVRM(uint32_t system, uint32_t* version, uint32_t* release, uint32_t* modification);

/* Hands the object to another process or thread of the same user: its record is stored under a
 * new name (at most 32 characters: a buffer of 34 bytes holds it) until one load of that name. */
HLX_API uint32_t hlxCO_StoreSystemObject(uint32_t system, char name[34]);
/* A new object from the stored record (the record is gone afterwards, whatever the load gave);
 * HLXCO_COPY_INCOMPLETE comes with a usable handle: a value was mandated otherwise here. */
HLX_API uint32_t hlxCO_LoadSystemObject(const char* name, uint32_t* handle);
/* A new object equal to the source (HLXCO_COPY_INCOMPLETE as for the load). */
HLX_API uint32_t hlxCO_CloneSystemObject(uint32_t system, uint32_t* handle);
/* The communication provider: 10 (provider may be null); the name is not looked at. */
HLX_API uint32_t hlxCO_GetCommProviderEx(const char* systemName, uint32_t* provider, uint32_t reserved);
HLX_API uint32_t hlxCO_GetCommProviderExA(const char* systemName, uint32_t* provider, uint32_t reserved);
HLX_API uint32_t hlxCO_GetCommProviderExW(const hlx_wchar* systemName, uint32_t* provider, uint32_t reserved);
/* User-profile-usage, function-usage and function-hierarchy time stamps (8 bytes each). */
HLX_API uint32_t hlxCO_GetAdminTimeStamps(uint32_t system, uint8_t profileUsage[8], uint8_t functionUsage[8],
                                          uint8_t functionHierarchy[8]);
/* The application-administration record; its first 32-bit word holds its size on entry: 71 for the
 * narrow, 93 for the wide record (else 4011). */
HLX_API uint32_t hlxCO_GetAppAdminInfo(uint32_t system, uint8_t* record);
HLX_API uint32_t hlxCO_IsSignedOn(uint32_t system, uint32_t* flag);
/* The user ID (a buffer of 11 units) and the password (257 units) into the buffers given (each may
 * be null); a text that does not fit gives HLXCO_BUFFER_TOO_SMALL and writes nothing. Then
 * HLXCO_NOT_SIGNED_ON when the signon is not validated. The password comes in the clear: wipe it. */
HLX_API uint32_t hlxCO_GetUserIDPassword(uint32_t system, char* userId, char* password);
HLX_API uint32_t hlxCO_GetUserIDPasswordA(uint32_t system, char* userId, char* password);
HLX_API uint32_t hlxCO_GetUserIDPasswordW(uint32_t system, hlx_wchar* userId, hlx_wchar* password);
/* The default user ID into a buffer of 11 units. */
HLX_API uint32_t hlxCO_GetDefaultUserID(uint32_t system, char* buffer);
HLX_API uint32_t hlxCO_GetDefaultUserIDA(uint32_t system, char* buffer);
HLX_API uint32_t hlxCO_GetDefaultUserIDW(uint32_t system, hlx_wchar* buffer);
HLX_API uint32_t hlxCO_SetDefaultUserID(uint32_t system, const char* userId);
HLX_API uint32_t hlxCO_SetDefaultUserIDA(uint32_t system, const char* userId);
HLX_API uint32_t hlxCO_SetDefaultUserIDW(uint32_t system, const hlx_wchar* userId);
HLX_API uint32_t hlxCO_GetUserIDOrigin(uint32_t system, uint32_t* origin);
HLX_API uint32_t hlxCO_GetHostPasswordLevel(uint32_t system, uint32_t* level);
HLX_API uint32_t hlxCO_IsAdminSystem(uint32_t system, uint32_t* flag);
/* Signs on and connects to a service by name (null: none) or port (0: none). */
HLX_API uint32_t hlxCO_ConnectTCP(uint32_t system, const char* serviceName, uint32_t port);
HLX_API uint32_t hlxCO_ConnectTCPA(uint32_t system, const char* serviceName, uint32_t port);
HLX_API uint32_t hlxCO_ConnectTCPW(uint32_t system, const hlx_wchar* serviceName, uint32_t port);
/* The remote port of a live server's connection. */
HLX_API uint32_t hlxCO_ServerRemotePort(uint32_t server, uint16_t* port);
/* Appends the directory to the ':'-separated list of the variable unless an entry equals it. */
HLX_API uint32_t hlxCO_UpdateEnvVarPath(const char* name, const char* directory, uint32_t reserved);
HLX_API uint32_t hlxCO_UpdateEnvVarPathA(const char* name, const char* directory, uint32_t reserved);
HLX_API uint32_t hlxCO_UpdateEnvVarPathW(const hlx_wchar* name, const hlx_wchar* directory, uint32_t reserved);
HLX_API uint32_t hlxCO_CanModifyDescription(uint32_t system, uint32_t* flag);
HLX_API uint32_t hlxCO_SetDescription(uint32_t system, const char* text);
HLX_API uint32_t hlxCO_SetDescriptionA(uint32_t system, const char* text);
HLX_API uint32_t hlxCO_SetDescriptionW(uint32_t system, const hlx_wchar* text);
HLX_API uint32_t hlxCO_IsSystemMandatedEnv(const char* systemName, const char* environment, uint32_t* flag);
HLX_API uint32_t hlxCO_IsSystemMandatedEnvA(const char* systemName, const char* environment, uint32_t* flag);
HLX_API uint32_t hlxCO_IsSystemMandatedEnvW(const hlx_wchar* systemName, const hlx_wchar* environment,
                                            uint32_t* flag);
/* environment null: the active one. */
HLX_API uint32_t hlxCO_IsEnvironmentMandated(const char* environment, uint32_t* flag);
HLX_API uint32_t hlxCO_IsEnvironmentMandatedA(const char* environment, uint32_t* flag);
HLX_API uint32_t hlxCO_IsEnvironmentMandatedW(const hlx_wchar* environment, uint32_t* flag);
HLX_API uint32_t hlxCO_IsActiveEnvironmentMandated(uint32_t* flag);
/* One more use count: the object outlives hlxCO_DeleteSystem until the matching release. A release
 * without an add drops a count that another holder owns. */
HLX_API uint32_t hlxCO_AddSysRef(uint32_t system);
HLX_API uint32_t hlxCO_ReleaseSysRef(uint32_t system);
/* The resource-signon flag and the resource text of the signon prompts (at most 260 characters). */
HLX_API uint32_t hlxCO_SetResourceText(uint32_t system, uint32_t resourceSignon, const char* text);
HLX_API uint32_t hlxCO_SetResourceTextW(uint32_t system, uint32_t resourceSignon, const hlx_wchar* text);
/* Verifies the services of the selector as hlxCO_Verify does, showing the progress in a modal dialog
 * owned by the object's window, and returns the verification's result when the user closes it.
 * HLXCO_UNEXPECTED (8999) when the dialog cannot be shown (after a fall-back box) or its worker
 * cannot start: nothing was verified. */
HLX_API uint32_t hlxCO_VerifySystem(uint32_t system, uint32_t service);

/* Environments and the stored systems. A required name that is null or empty gives
 * HLXCO_INVALID_PARAMETER; a named environment that does not exist HLXCO_NO_SUCH_ENVIRONMENT; codes of
 * the configuration (policies, mandates) come unchanged. An environment argument that may be null
 * stands for the active environment. */
HLX_API uint32_t hlxCO_RenameEnvironment(const char* oldName, const char* newName);
HLX_API uint32_t hlxCO_RenameEnvironmentA(const char* oldName, const char* newName);
HLX_API uint32_t hlxCO_RenameEnvironmentW(const hlx_wchar* oldName, const hlx_wchar* newName);
/* A new system object from the system's configuration in the environment; the caller deletes it with
 * hlxCO_DeleteSystem. HLXCO_NO_SUCH_OBJECT for a null handle place. */
HLX_API uint32_t hlxCO_LoadPersistentConfig(const char* environment, uint32_t* system, const char* systemName);
HLX_API uint32_t hlxCO_LoadPersistentConfigA(const char* environment, uint32_t* system, const char* systemName);
HLX_API uint32_t hlxCO_LoadPersistentConfigW(const hlx_wchar* environment, uint32_t* system,
                                             const hlx_wchar* systemName);
/* Stores the object's settings (overwrite 1: all of them, 0: a system configured already keeps its own). */
HLX_API uint32_t hlxCO_SavePersistentConfig(const char* environment, uint32_t system, uint8_t overwrite);
HLX_API uint32_t hlxCO_SavePersistentConfigA(const char* environment, uint32_t system, uint8_t overwrite);
HLX_API uint32_t hlxCO_SavePersistentConfigW(const hlx_wchar* environment, uint32_t system, uint8_t overwrite);
/* Removes the system's configuration from the environment. */
HLX_API uint32_t hlxCO_DeletePersistentConfig(const char* environment, const char* systemName);
HLX_API uint32_t hlxCO_DeletePersistentConfigA(const char* environment, const char* systemName);
HLX_API uint32_t hlxCO_DeletePersistentConfigW(const hlx_wchar* environment, const hlx_wchar* systemName);
HLX_API uint32_t hlxCO_SetActiveEnvironment(const char* environment);
HLX_API uint32_t hlxCO_SetActiveEnvironmentA(const char* environment);
HLX_API uint32_t hlxCO_SetActiveEnvironmentW(const hlx_wchar* environment);
/* HLXCO_ENVIRONMENT_EXISTS for a name in use; HLXCO_TOO_MANY_ENVIRONMENTS at 6105 environments or when
 * they cannot be counted. */
HLX_API uint32_t hlxCO_CreateEnvironment(const char* environment);
HLX_API uint32_t hlxCO_CreateEnvironmentA(const char* environment);
HLX_API uint32_t hlxCO_CreateEnvironmentW(const hlx_wchar* environment);
HLX_API uint32_t hlxCO_DeleteEnvironment(const char* environment);
HLX_API uint32_t hlxCO_DeleteEnvironmentA(const char* environment);
HLX_API uint32_t hlxCO_DeleteEnvironmentW(const hlx_wchar* environment);
/* The environment's default system; HLXCO_INVALID_ARGUMENT for a null or empty system name. */
HLX_API uint32_t hlxCO_SetDefaultSysName(const char* systemName);
HLX_API uint32_t hlxCO_SetDefaultSysNameA(const char* systemName);
HLX_API uint32_t hlxCO_SetDefaultSysNameW(const hlx_wchar* systemName);
HLX_API uint32_t hlxCO_SetDefaultSysNameEnv(const char* systemName, const char* environment);
HLX_API uint32_t hlxCO_SetDefaultSysNameEnvA(const char* systemName, const char* environment);
HLX_API uint32_t hlxCO_SetDefaultSysNameEnvW(const hlx_wchar* systemName, const hlx_wchar* environment);
/* The environment's default system into a buffer of size bytes: HLXCO_NO_DEFAULT_SYSTEM (needed 0)
 * without one, HLXCO_BUFFER_TOO_SMALL with *needed the size; the buffer is emptied on both. */
HLX_API uint32_t hlxCO_GetDefaultSysNameEnv(char* buffer, uint32_t size, uint32_t* needed, const char* environment);
HLX_API uint32_t hlxCO_GetDefaultSysNameEnvA(char* buffer, uint32_t size, uint32_t* needed, const char* environment);
HLX_API uint32_t hlxCO_GetDefaultSysNameEnvW(hlx_wchar* buffer, uint32_t size, uint32_t* needed,
                                             const hlx_wchar* environment);

/* The wide record of hlxCO_GetAppAdminInfo (exported by name). */
HLX_API uint32_t hlxCO_GetAppAdminInfoW(uint32_t system, uint8_t* record);

/* Writes an 8-byte client seed for a host connection, from the kernel's random source, in the form
 * hosts expect (bit 0x20 of byte 0 and the high bit of bytes 1, 3, 5 and 7 clear). 0; HLXCO_NULL_POINTER
 * for a null seed; or the random source's code with the seed zeroed. */
HLX_API uint32_t hlxCO_GenerateSeed(uint8_t seed[8]);

/* The security toolkit (reached by ordinal). Every call but hlxCO_SetupSSLCiphers answers
 * HLXCO_SSL_NOT_INSTALLED (8403) when the secure-sockets component is not installed, and also when a
 * value of the toolkit is missing or does not fit. The plain forms give OEM text, the A forms ANSI
 * text; sizes are in characters, the terminator included. Outputs that may be null say so. */
HLX_API int32_t hlxCO_IsSSLInstalled(void);
HLX_API uint32_t hlxCO_IsSSLInstalledEx(uint32_t* installed);
/* The toolkit's install directory (260). */
HLX_API uint32_t hlxCO_GetSSLInstallPath(char* path);
HLX_API uint32_t hlxCO_GetSSLInstallPathA(char* path);
HLX_API uint32_t hlxCO_GetSSLInstallPathW(hlx_wchar* path);
/* The directories (261 each) and names of the secure-socket and key-management libraries; each may
 * be null, and the directory is read only when one of its outputs is given. */
HLX_API uint32_t hlxCO_GetSSLLibraryInfo(char* sslDirectory, char* sslName, char* kmDirectory, char* kmName);
HLX_API uint32_t hlxCO_GetSSLLibraryInfoA(char* sslDirectory, char* sslName, char* kmDirectory, char* kmName);
HLX_API uint32_t hlxCO_GetSSLLibraryInfoW(hlx_wchar* sslDirectory, hlx_wchar* sslName, hlx_wchar* kmDirectory,
                                          hlx_wchar* kmName);
/* The toolkit's key-management program (272). */
HLX_API uint32_t hlxCO_GetSSLKeyMgmtPgm(char* path);
HLX_API uint32_t hlxCO_GetSSLKeyMgmtPgmA(char* path);
HLX_API uint32_t hlxCO_GetSSLKeyMgmtPgmW(hlx_wchar* path);
/* The toolkit's version (65); the wide form's buffer holds 130 bytes (HLXCO_BUFFER_TOO_SMALL). */
HLX_API uint32_t hlxCO_GetSSLVersionInfo(char* version);
HLX_API uint32_t hlxCO_GetSSLVersionInfoA(char* version);
HLX_API uint32_t hlxCO_GetSSLVersionInfoW(hlx_wchar* version);
/* The client's key-database and stash files (260 each; each may be null; the second output is
 * always empty). A stored name that does not fit gives 8403 with empty outputs. */
HLX_API uint32_t hlxCO_GetSSLKeyDatabaseW(hlx_wchar* keyDatabase, hlx_wchar* reserved, hlx_wchar* stashFile);
HLX_API uint32_t hlxCO_GetSSLKeyDatabaseA(char* keyDatabase, char* reserved, char* stashFile);
/* The Java trust and key stores beside the key database (260 each), their type ("jceks") and their
 * password (the default key-database password setting; empty when none is set); each may be null.
 * The passwords come in the clear: wipe them. */
HLX_API uint32_t hlxCO_GetSSLJavaInfoW(hlx_wchar* trustStore, hlx_wchar* trustType, hlx_wchar* trustPassword,
                                       hlx_wchar* keyStore, hlx_wchar* keyType, hlx_wchar* keyPassword);
/* Nothing to set up: 0. */
HLX_API uint32_t hlxCO_SetupSSLCiphers(void);
/* Adds the certificate of a certificate authority (DER, or PEM with its header line) to the client's
 * key database under "<name> CA - <local date and time>", with the cached key-database password
 * (20016 when none is cached). The plain form's name is in the ANSI code page. */
HLX_API uint32_t hlxCO_AddSSLCertAuthW(const hlx_wchar* name, const uint8_t* certificate, uint32_t length);
HLX_API uint32_t hlxCO_AddSSLCertAuth(const char* name, const uint8_t* certificate, uint32_t length);
/* Asks for the key-database password with the system object's window and prompt mode, for reason 1,
 * 2 or 3 (else 87), and caches it; 8013 when the user cancels, 20016 when it
 * cannot be asked for. */
HLX_API uint32_t hlxCO_PromptSSLKeyDatabase(uint32_t system, uint32_t reason);
/* Merges the keys of every "*.kdb" file of the directory (or of the file itself) into the client's
 * key database, a line per file on standard output; the largest of the codes. */
HLX_API uint32_t hlxCO_UpdateSSLKdb(uint32_t window, const hlx_wchar* path, uint32_t prompting);
/* Rebuilds the Java programs' trust store (hlxCO_GetSSLJavaInfoW) from the certificates of the client
 * key database, through the toolkit's command tool, when flag bit 0 forces it, when "UpdateSSLJava"
 * asks for it once, or when the store is missing; the key-database password is asked for with the
 * window when neither the cached nor the default one opens it. 0 when the toolkit is not installed;
 * 8403 without the default key-database password; 8412 when the tool fails (the old store stays).
 * The third argument is ignored. The tool's output goes to "keyringdb.txt" in the trace folder. */
HLX_API uint32_t hlxCO_UpdateSSLJava(uint32_t window, uint32_t flags, uint32_t reserved);
/* Adds the certificate of a certificate authority (the bytes as the tool reads them) to the Java trust
 * store under "<name> CA - <local date and time>", building the store first when it is missing; a
 * length of 0 lists the store into "keyringdb.txt" instead. 8403 unless the toolkit and the Java
 * component (16) are installed and the default key-database password is set; 8412 when the tool
 * fails. The plain form's name is in the ANSI code page. */
HLX_API uint32_t hlxCO_AddSSLCertAuthJavaW(const hlx_wchar* name, const uint8_t* certificate, uint32_t length);
HLX_API uint32_t hlxCO_AddSSLCertAuthJava(const char* name, const uint8_t* certificate, uint32_t length);

/* ---- Server handles and host lookups: calls reached by ordinal ---- */

/* A server handle names the connection of one service of a system object. hlxCO_GetSrvHandle gives
 * one (0 when the system handle names no live system object or the service has no server: services
 * 0 to 18), making the server when the service has none yet, and keeps a use count of the system
 * object until hlxCO_ReleaseSrvHandle with the same system handle gives it back. A handle whose
 * counts were all given back, or that was never given, makes the calls below return
 * HLXCO_NO_SUCH_OBJECT (hlxCO_ReleaseSrvHandle: HLXCO_INVALID_HANDLE, as for 0); the send, flush,
 * receive and alive calls return HLXCO_NOT_CONNECTED while the service is not connected. */
#define HLXCO_INVALID_HANDLE 6u
HLX_API uint32_t hlxCO_GetSrvHandle(uint32_t system, uint32_t service);
HLX_API uint32_t hlxCO_ReleaseSrvHandle(uint32_t system, uint32_t server);
/* Sends length bytes; they are buffered until the buffer fills or hlxCO_ServerFlush. */
HLX_API uint32_t hlxCO_ServerSend(uint32_t server, const uint8_t* bytes, uint32_t length);
HLX_API uint32_t hlxCO_ServerFlush(uint32_t server);
/* Receives at least *length (on entry) and at most atMost bytes; *length becomes the count received. */
HLX_API uint32_t hlxCO_ServerReceive(uint32_t server, uint8_t* bytes, uint32_t* length, uint32_t atMost);
/* 0 while the connection is open. */
HLX_API uint32_t hlxCO_ServerIsAlive(uint32_t server);
/* The connection's client seed and server seed (8 bytes each); returns serverSeed, or null (nothing
 * copied) for a handle that names no server. */
HLX_API uint8_t* hlxCO_GetServerSeeds(uint32_t server, uint8_t clientSeed[8], uint8_t serverSeed[8]);
/* The local IP address text of the connection into text (size bytes); empty when not connected or
 * for a handle that names no server. Returns text; the W form null when the wide text does not fit. */
HLX_API char* hlxCO_GetLocalName(uint32_t server, char* text, uint32_t size);
HLX_API char* hlxCO_GetLocalNameA(uint32_t server, char* text, uint32_t size);
HLX_API hlx_wchar* hlxCO_GetLocalNameW(uint32_t server, hlx_wchar* text, uint32_t size);

/* The first address of the system object's name by the name service (the lookup mode, address
 * cache and address override take no part), as text into a buffer of size bytes. */
HLX_API uint32_t hlxCO_GetHostByName(uint32_t system, char* text, uint32_t size);
HLX_API uint32_t hlxCO_GetHostByNameA(uint32_t system, char* text, uint32_t size);
HLX_API uint32_t hlxCO_GetHostByNameW(uint32_t system, hlx_wchar* text, uint32_t size);
/* The local computer's host name into a buffer of size bytes. */
HLX_API uint32_t hlxCO_GetHostName(char* text, uint32_t size);
HLX_API uint32_t hlxCO_GetHostNameA(char* text, uint32_t size);
HLX_API uint32_t hlxCO_GetHostNameW(hlx_wchar* text, uint32_t size);
/* The IPv4 address of a dotted text in network order; 0xFFFFFFFF for null or no address. */
HLX_API uint32_t hlxCO_ipAddrtoul(const char* text);
HLX_API uint32_t hlxCO_ipAddrtoulA(const char* text);
HLX_API uint32_t hlxCO_ipAddrtoulW(const hlx_wchar* text);
/* The dotted text of an address in network order into text (at least 16 bytes; the W form writes at
 * most 32 bytes). The text's length (the W form: in bytes, without the terminator); 0 when nothing
 * was written. */
HLX_API uint32_t hlxCO_ultoipAddr(uint32_t address, char* text);
HLX_API uint32_t hlxCO_ultoipAddrA(uint32_t address, char* text);
HLX_API uint32_t hlxCO_ultoipAddrW(uint32_t address, hlx_wchar* text);
HLX_API uint32_t hlxCO_htonl(uint32_t value);
HLX_API uint16_t hlxCO_htons(uint16_t value);
HLX_API uint32_t hlxCO_ntohl(uint32_t value);
HLX_API uint16_t hlxCO_ntohs(uint16_t value);
/* The communications provider of the system object (10). */
HLX_API uint32_t hlxCO_GetCommProvider(uint32_t system, uint32_t* provider);

/* ---- Password substitutes, tokens and Kerberos tickets: calls reached by ordinal ---- */

/* Each takes the system object's user ID (upper-cased) and password and the seeds of the caller's
 * connection (8 bytes each), with sequence number 1. HLXCO_CONVERSION_FAILED when a text cannot be
 * converted for the host. */
#define HLXCO_INVALID_TOKEN_TYPE 4011u
#define HLXCO_PASSWORD_TOO_LONG 8002u
#define HLXCO_CONVERSION_FAILED 8007u
#define HLXCO_NEW_PASSWORD_TOO_LONG 8257u

/* The protected passwords of a password change (536 bytes); zeroed by the calls first. */
typedef struct hlxCO_ProtectedPwds {
    uint8_t protectedOld[260];    /* the old password protected under the new password's token */
    uint32_t protectedOldLength;  /* bytes used in protectedOld */
    uint32_t oldLength;           /* the old password's length in UCS-2 bytes */
    uint8_t protectedNew[260];    /* the new password protected under the old password's token */
    uint32_t protectedNewLength;  /* bytes used in protectedNew */
    uint32_t newLength;           /* the new password's length in UCS-2 bytes */
} hlxCO_ProtectedPwds;
typedef char hlxCO_ProtectedPwds_is_536_bytes[sizeof(hlxCO_ProtectedPwds) == 536 ? 1 : -1];

/* The DES form (host password levels 0 and 1; the password upper-cased): substitute and verify
 * token of 8 bytes. */
HLX_API uint32_t hlxCO_GetSubstitutedPwd(uint32_t system, const uint8_t clientSeed[8], const uint8_t serverSeed[8],
                                         uint8_t substitute[8], uint8_t verifyToken[8]);
/* The SHA-1 form (levels 2 and 3): substitute and verify token of 20 bytes. */
HLX_API uint32_t hlxCO_GetSubstitutedPwdEx(uint32_t system, const uint8_t clientSeed[8],
                                           const uint8_t serverSeed[8], uint8_t substitute[20],
                                           uint8_t verifyToken[20]);
/* The substitute of the current password and the protected passwords of a change to newPassword. */
HLX_API uint32_t hlxCO_GetProtectedPwdsEx(uint32_t system, const char* newPassword, const uint8_t clientSeed[8],
                                          const uint8_t serverSeed[8], uint8_t substitute[20],
                                          hlxCO_ProtectedPwds* pwds);
/* The 20-byte password token; tokenType 2 only (else HLXCO_INVALID_TOKEN_TYPE, nothing written). */
HLX_API uint32_t hlxCO_GetToken(uint32_t system, uint32_t tokenType, uint8_t token[20]);
/* The user ID in EBCDIC (upper case) into targetSize - 1 bytes, filled with EBCDIC blanks when
 * fillWithBlanks is not 0, then a NUL: at the last byte when filled, else after the characters.
 * targetSize 0 gives HLXCO_INVALID_PARAMETER and writes nothing. */
HLX_API uint32_t hlxCO_UserIDToEBCDIC(const char* userID, uint8_t* target, uint32_t targetSize,
                                      uint32_t fillWithBlanks);
/* The substitute under a token the caller has. */
HLX_API uint32_t hlxCO_GenerateSubstitutedPwd(uint32_t system, const uint8_t token[20], const uint8_t clientSeed[8],
                                              const uint8_t serverSeed[8], uint8_t substitute[20]);
/* As hlxCO_GetProtectedPwdsEx under the tokens given; a current password over 10 characters gives
 * HLXCO_PASSWORD_TOO_LONG, a new one over 10 HLXCO_NEW_PASSWORD_TOO_LONG, before anything is written. */
HLX_API uint32_t hlxCO_GenerateProtectedPwds(uint32_t system, const char* newPassword, const uint8_t oldToken[20],
                                             const uint8_t newToken[20], const uint8_t clientSeed[8],
                                             const uint8_t serverSeed[8], uint8_t substitute[20],
                                             hlxCO_ProtectedPwds* pwds);
/* 1 when Kerberos tickets can be had, else 0. */
HLX_API uint32_t hlxCO_IsKerberosAvailable(void);
/* A Kerberos ticket for the host named by the reverse lookup of the system object's address; *length
 * holds the room on entry and the ticket's length on return. */
HLX_API uint32_t hlxCO_GetKerberosTicket(uint32_t system, uint8_t* ticket, uint32_t* length);
/* A 32-byte profile token of tokenType 1, 2 or 3 (else HLXCO_INVALID_PARAMETER) valid for timeout
 * seconds (1 to 3600; other values are brought into that range), authenticated by token (32 bytes)
 * or, when it is null, by the user's credentials. */
HLX_API uint32_t hlxCO_GetProfileToken(uint32_t system, uint32_t tokenType, uint32_t timeout,
                                       const uint8_t token[32], uint8_t profileToken[32]);

/* The message text of a return code, with the system name, the user ID and the code as its inserts
 * (a null name or user ID reads as ""). The buffer (null: only the length is asked for) holds *length
 * units, bytes for narrow text and characters for wide text, the terminator included; it is emptied
 * first. HLXCO_BUFFER_TOO_SMALL stores the units needed in *length; without a length nothing is
 * copied. Code 0 gives an empty text. The plain forms take and give text in the OEM code page, the A
 * forms in the ANSI code page (HLXCO_OUT_OF_MEMORY when a conversion copy cannot be made). */
HLX_API uint32_t hlxCO_RcToMsg2(const char* systemName, const char* userID, uint32_t code, char* buffer,
                                uint32_t* length);
HLX_API uint32_t hlxCO_RcToMsg2A(const char* systemName, const char* userID, uint32_t code, char* buffer,
                                 uint32_t* length);
HLX_API uint32_t hlxCO_RcToMsg2W(const hlx_wchar* systemName, const hlx_wchar* userID, uint32_t code,
                                 hlx_wchar* buffer, uint32_t* length);
/* The same with the system name and user ID of a system object; a handle that names no live system
 * object gives the text with both empty. */
HLX_API uint32_t hlxCO_RcToMsg(uint32_t systemHandle, uint32_t code, char* buffer, uint32_t* length);
HLX_API uint32_t hlxCO_RcToMsgA(uint32_t systemHandle, uint32_t code, char* buffer, uint32_t* length);
HLX_API uint32_t hlxCO_RcToMsgW(uint32_t systemHandle, uint32_t code, hlx_wchar* buffer, uint32_t* length);
/* Folds a security, connection or sockets code into one of the general codes 4000, 4004, 4012, 4015,
 * 4019 and 4022; codes below 8000 and from 20000 to 25999 are returned as they are. */
HLX_API uint32_t hlxCO_QuendaRCmap(uint32_t code);

/* Loopback IPC. The bytes sent are the bytes the peer receives, without framing. Any local process
 * may connect to a listener. Handles name connections (Connect, Wait) or listeners (Start) and stay
 * valid until Disconnect or Stop; a handle naming nothing gives HLXCO_NO_SUCH_OBJECT, a null
 * out-pointer HLXCO_NULL_POINTER, an object that cannot be made HLXCO_OUT_OF_MEMORY. */

/* Connects to the port (its low 16 bits) of "localhost" within connectTimeout seconds (0: no limit);
 * the handle is written only on success. */
HLX_API uint32_t hlxCO_IPCConnect(uint32_t port, uint32_t* handle, uint32_t connectTimeout);
/* Sends length bytes. */
HLX_API uint32_t hlxCO_IPCSend(uint32_t handle, const uint8_t* data, uint32_t length);
/* Receives at least *length (on entry) and at most atMost bytes; *length becomes the number received.
 * HLXCO_PEER_CLOSED when the peer closed first, HLXCO_IO_TIMED_OUT after 65 seconds without data. */
HLX_API uint32_t hlxCO_IPCReceive(uint32_t handle, uint8_t* data, uint32_t* length, uint32_t atMost);
/* Closes the connection (discType's low byte: 0 orderly, else abortive) and frees its handle. */
HLX_API uint32_t hlxCO_IPCDisconnect(uint32_t handle, uint32_t discType);
/* Listens on the loopback addresses at *port (0: one the system chooses); *port becomes the port bound. */
HLX_API uint32_t hlxCO_IPCStart(uint32_t* port, uint32_t* listener);
/* Waits up to timeout seconds (0: no limit) for one client: its connection handle, or HLXCO_TIMED_OUT. */
HLX_API uint32_t hlxCO_IPCWait(uint32_t listener, uint32_t* handle, uint32_t timeout);
/* Closes the listener and frees its handle; connections accepted from it stay open. */
HLX_API uint32_t hlxCO_IPCStop(uint32_t listener, uint32_t discType);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXCO_H */
