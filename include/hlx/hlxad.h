/* hlxad.h: the administration calls of libhlxcore (hlxAD_): installed components and their registry
 * keys, the product's fix level and version, the product paths, the Dalvex plug-ins and install
 * state, start-up items, and the export and import of environments.
 *
 * Plain C (C99 and later, or C++). Every call returns 0 or one of the HLXAD_ codes below (a registry
 * call's own code where noted). Three text forms: the plain form takes and returns OEM text, the A form
 * ANSI text, the W form wide UTF-16 text (hlx_wchar). A size word is the buffer's size on entry and,
 * on success and on HLXAD_BUFFER_TOO_SMALL, the needed size on return; narrow sizes count characters
 * with the terminator, wide sizes bytes, unless a call says otherwise. File paths are joined with '/'. */
#ifndef HLX_HLXAD_H
#define HLX_HLXAD_H

#include "hlxdefs.h"

/* Return codes. */
#define HLXAD_OK 0u
#define HLXAD_INVALID_ROOT 6u            /* a root other than the current user's or the local machine's */
#define HLXAD_OUT_OF_MEMORY 8u
#define HLXAD_GENERAL_FAILURE 31u        /* a registry failure; an unknown component (last error 6001) */
#define HLXAD_FILE_EXISTS 80u            /* export: the file exists and overwrite is 0 */
#define HLXAD_BUFFER_TOO_SMALL 111u      /* the needed size is written back */
#define HLXAD_NOT_MOVED 4001u            /* a start-up item was not moved; nothing changed */
#define HLXAD_VALUE_EMPTY 4006u          /* the value (a path, the install path) is empty */
#define HLXAD_NULL_POINTER 4014u
#define HLXAD_UNKNOWN_COMPONENT 6001u
#define HLXAD_NO_ENVIRONMENT 8505u       /* export: no such environment */
#define HLXAD_ENVIRONMENT_EXISTS 8506u   /* import: the environment exists and replace is 0 */
#define HLXAD_ITEM_NOT_SERVED 8580u      /* an item id the call does not serve */
#define HLXAD_PLUGIN_NOT_REGISTERED 8581u
#define HLXAD_VALUE_MISSING 8583u

/* Item ids of the plug-in, install-state and start-up item calls. */
#define HLXAD_ITEM_INSTALL_SOURCE 101u    /* plug-in, text */
#define HLXAD_ITEM_USES_KESTRANE 102u     /* plug-in, number */
#define HLXAD_ITEM_CHECK_VERSION 103u     /* start-up item */
#define HLXAD_ITEM_WELCOME_WIZARD 104u    /* start-up item */
#define HLXAD_ITEM_PLUGINS_INSTALLED 105u /* install state, number */
#define HLXAD_ITEM_REBOOT_REQUIRED 106u   /* install state, number */
#define HLXAD_ITEM_PLUGIN_FAILED 107u     /* install state, text */
#define HLXAD_ITEM_MIGRATION 108u         /* start-up item */
#define HLXAD_ITEM_PROCESS_JREG 109u      /* install state, number */

/* A registry key: a 32-bit handle; the predefined roots keep their Windows values. */
typedef uint32_t hlx_hkey;
#define HLX_HKEY_CURRENT_USER 0x80000001u
#define HLX_HKEY_LOCAL_MACHINE 0x80000002u

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Components ----
 * Paths name the all-users product for HLX_HKEY_LOCAL_MACHINE and the per-user product for any other
 * root; `prefix` 1 puts "Software\" in front. Sizes count characters with the terminator. */
/* 1 into *installed when the component is installed, else 0. */
HLX_API uint32_t hlxAD_IsComponentInstalled(uint32_t componentId, uint32_t* installed);
HLX_API uint32_t hlxAD_GetComponentName(uint32_t componentId, char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetComponentKeyPath(hlx_hkey root, uint32_t componentId, char* buffer, uint32_t* size,
                                           uint32_t prefix);
HLX_API uint32_t hlxAD_GetComponentKeyPathW(hlx_hkey root, uint32_t componentId, hlx_wchar* buffer,
                                            uint32_t* size, uint32_t prefix);
HLX_API uint32_t hlxAD_GetComponentVolatileKeyPath(hlx_hkey root, uint32_t componentId, char* buffer,
                                                   uint32_t* size, uint32_t prefix);
/* Opens the component's key with the access mask into *key (under the current user a missing key is
 * created). The third argument is not read. The registry's code. */
HLX_API uint32_t hlxAD_OpenComponentKey(hlx_hkey root, uint32_t componentId, uint32_t unused, uint32_t access,
                                        hlx_hkey* key);
HLX_API uint32_t hlxAD_OpenComponentVolatileKeyW(hlx_hkey root, uint32_t componentId, uint32_t unused,
                                                 uint32_t access, hlx_hkey* key);
/* Deletes the all-users and then the current user's Volatile tree; the second deletion's code. */
HLX_API uint32_t hlxAD_ClearVolatileKeys(void);

/* ---- Product facts ---- */
HLX_API uint32_t hlxAD_GetProductFixLevel(char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetProductFixLevelA(char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetProductFixLevelW(hlx_wchar* buffer, uint32_t* size);
/* The recorded version, release and modification level (0 for a value that is not a number). */
HLX_API uint32_t hlxAD_GetClientVersion(int32_t* version, int32_t* release, int32_t* modificationLevel);
/* 1 x86 (or unknown), 2 x64, 3 Itanium. */
HLX_API uint32_t hlxAD_ProcessorArchitecture(void);
/* *isAdministrator 1 when the process's user is an administrator; 87 for a null pointer. */
HLX_API uint32_t hlxAD_IsUserAdministrator(uint32_t* isAdministrator);

/* ---- Product paths ----
 * Sizes count characters, except the wide message-resource and shared paths (bytes) and the install
 * paths (bytes of their form); nothing is written on HLXAD_BUFFER_TOO_SMALL. */
HLX_API uint32_t hlxAD_GetInstallPath(char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetInstallPathW(hlx_wchar* buffer, uint32_t* size);
/* The message-resource path, '/', and the current language's directory ("MRI2924"). */
HLX_API uint32_t hlxAD_GetMriLanguagePath(char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetMriLanguagePathW(hlx_wchar* buffer, uint32_t* sizeInBytes);
HLX_API uint32_t hlxAD_GetServiceFolder(char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetServiceFolderW(hlx_wchar* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetTraceFilePath(char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetTraceFilePathW(hlx_wchar* buffer, uint32_t* size);
/* The install path with "/Shared" appended. */
HLX_API uint32_t hlxAD_GetSharedPathW(hlx_wchar* buffer, uint32_t* sizeInBytes);
/* The common or the user's writable path with the sub-directory appended and created; the buffer
 * must hold 260 characters of its form. */
HLX_API uint32_t hlxAD_GetCommonWritablePath(char* buffer, const char* subDirectory);
HLX_API uint32_t hlxAD_GetCommonWritablePathW(hlx_wchar* buffer, const hlx_wchar* subDirectory);
HLX_API uint32_t hlxAD_GetUserWritablePath(char* buffer, const char* subDirectory);
HLX_API uint32_t hlxAD_GetUserWritablePathW(hlx_wchar* buffer, const hlx_wchar* subDirectory);
/* Works out both writable paths once, so that later calls find them cached. Always 0. */
HLX_API uint32_t hlxAD_PrepareWritablePaths(void);
/* The source directory of a selective setup (bytes with the terminator); *mandated 1 when an
 * administrator mandates it. Found nowhere: "", size 0 and 0. */
HLX_API uint32_t hlxAD_GetSelectiveSetupSrcDir(char* buffer, uint32_t* size, uint32_t* mandated);

/* ---- Plug-ins and install state ---- */
/* 1 into *installed when the plug-in is installed. */
HLX_API uint32_t hlxAD_IsDalvexPluginInstalled(const char* plugin, uint32_t* installed);
HLX_API uint32_t hlxAD_IsDalvexPluginInstalledA(const char* plugin, uint32_t* installed);
HLX_API uint32_t hlxAD_IsDalvexPluginInstalledW(const hlx_wchar* plugin, uint32_t* installed);
HLX_API uint32_t hlxAD_GetPluginCount(uint32_t* count);
/* The name of the plug-in numbered 1 to the count. */
HLX_API uint32_t hlxAD_GetPluginName(uint32_t index, char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_SetPluginInfoDword(const char* plugin, uint32_t itemId, uint32_t value);
HLX_API uint32_t hlxAD_GetPluginInfoDword(const char* plugin, uint32_t itemId, uint32_t* value);
HLX_API uint32_t hlxAD_SetPluginInfoString(const char* plugin, uint32_t itemId, const char* text);
HLX_API uint32_t hlxAD_SetPluginInfoStringW(const hlx_wchar* plugin, uint32_t itemId, const hlx_wchar* text);
HLX_API uint32_t hlxAD_GetPluginInfoString(const char* plugin, uint32_t itemId, char* buffer, uint32_t* size);
HLX_API uint32_t hlxAD_GetPluginInfoStringW(const hlx_wchar* plugin, uint32_t itemId, hlx_wchar* buffer,
                                            uint32_t* size);
HLX_API uint32_t hlxAD_SetInstallStateDword(uint32_t itemId, uint32_t value);
HLX_API uint32_t hlxAD_GetInstallStateDword(uint32_t itemId, uint32_t* value);
HLX_API uint32_t hlxAD_SetInstallStateString(uint32_t itemId, const char* text);
HLX_API uint32_t hlxAD_GetInstallStateString(uint32_t itemId, char* buffer, uint32_t* size);

/* ---- Start-up items ---- */
/* park 0 moves the item's value from its parked place to its active place, any other the reverse. */
HLX_API uint32_t hlxAD_MoveStartupItem(uint32_t itemId, uint32_t park);

/* ---- Environments ----
 * Export writes the user's environment to the file (null or empty: "<install path>/<environment>.env"),
 * replacing an existing file only when `overwrite` is set. Import reads the file's environment name
 * into the caller's buffer (101 units) and recreates it, replacing one of that name only when
 * `replace` is set. */
HLX_API uint32_t hlxAD_ExportEnvironment(const char* environment, const char* fileName, uint32_t overwrite);
HLX_API uint32_t hlxAD_ExportEnvironmentW(const hlx_wchar* environment, const hlx_wchar* fileName,
                                          uint32_t overwrite);
HLX_API uint32_t hlxAD_ImportEnvironment(const char* fileName, char* environment, uint32_t replace);
HLX_API uint32_t hlxAD_ImportEnvironmentW(const hlx_wchar* fileName, hlx_wchar* environment, uint32_t replace);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXAD_H */
