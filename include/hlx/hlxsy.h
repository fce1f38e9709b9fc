/* hlxsy.h: the security calls of libhlxcore (hlxSY_): security objects bound to a configured host
 * system by name, through which a caller changes or verifies passwords, signs on and reads the signon
 * dates; the client's security settings (password cache, the IRC setting, the days of warning before
 * a password expires); and the process's FIPS mode.
 *
 * Plain C (C99 and later, or C++). The calls on a security handle return 0 or a public code: the
 * codes below, codes under 8000 of the system object's operations unchanged, and the security codes
 * of the host's answers folded into 6000 to 6274 (HLXSY_REQUEST_FAILED for the rest). The calls that
 * take an error handle (0: none) leave the messages of the call in it, whatever its result.
 *
 * Text forms: a call without suffix takes narrow text in the client's code page (the OEM code page
 * unless the national-language settings name another), its A twin text in the ANSI code page, its W
 * twin UTF-16. User IDs and passwords are converted like every other text, so a password reaches the
 * host unchanged whichever form carries it; a character that the client's code page lacks ends an A
 * or W call with HLXSY_DEFAULT_CHARACTER_USED before anything is sent.
 *
 * Concurrency: a security handle may be used by one thread at a time. Of two threads deleting one
 * handle, only one deletes the object (the other gets HLXSY_INVALID_HANDLE); not deleting a handle
 * while another thread uses it is the caller's duty. */
#ifndef HLX_HLXSY_H
#define HLX_HLXSY_H

#include "hlxdefs.h"

/* Return codes. */
#define HLXSY_OK 0u
#define HLXSY_INVALID_HANDLE 6u             /* the security handle names no security object */
#define HLXSY_OUT_OF_MEMORY 8u
#define HLXSY_INVALID_PARAMETER 87u         /* a system name of more than 255 bytes */
#define HLXSY_NULL_POINTER 4014u
#define HLXSY_CONVERSION_PARAMETER 4016u    /* a text conversion got a null pointer */
#define HLXSY_REQUEST_FAILED 4019u          /* no system set (hlxSY_SetSys), or an internal failure */
#define HLXSY_DEFAULT_CHARACTER_USED 4027u  /* a character the client's code page lacks */
#define HLXSY_NO_USER_ID 6022u              /* hlxSY_GetUserID: no signed-on user for the system */
#define HLXSY_NO_SYSTEM_OBJECT 6025u        /* hlxSY_GetUserID: no system object of that name */
#define HLXSY_VALUE_NOT_AVAILABLE 6026u     /* a getter without a system, or the host gave no value */
#define HLXSY_MANDATED 8500u                /* hlxSY_ChangePasswordPrompt: the system may not be made */

/* FIPS modes. */
#define HLXSY_FIPS_OFF 0u
#define HLXSY_FIPS_ON 1u
#define HLXSY_FIPS_UNAVAILABLE 2u           /* on, but unavailable */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Security objects ---- */

/* A new security object without a system; its handle (never 0). */
HLX_API uint32_t hlxSY_CreateSecurityObj(uint32_t* handle);
HLX_API uint32_t hlxSY_DeleteSecurityObj(uint32_t handle);
/* Binds the object to the system (at most 255 bytes), made as configured in the active environment;
 * the system bound before is given up first, also when the new one cannot be made. */
HLX_API uint32_t hlxSY_SetSys(uint32_t handle, const char* systemName);
HLX_API uint32_t hlxSY_SetSysA(uint32_t handle, const char* systemName);
HLX_API uint32_t hlxSY_SetSysW(uint32_t handle, const hlx_wchar* systemName);
/* Asks the host whether the password is the user's. */
HLX_API uint32_t hlxSY_VerifyUserIDPwd(uint32_t handle, const char* userId, const char* password,
                                       uint32_t errorHandle);
HLX_API uint32_t hlxSY_VerifyUserIDPwdA(uint32_t handle, const char* userId, const char* password,
                                        uint32_t errorHandle);
HLX_API uint32_t hlxSY_VerifyUserIDPwdW(uint32_t handle, const hlx_wchar* userId, const hlx_wchar* password,
                                        uint32_t errorHandle);
HLX_API uint32_t hlxSY_ChangePwd(uint32_t handle, const char* userId, const char* oldPassword,
                                 const char* newPassword, uint32_t errorHandle);
HLX_API uint32_t hlxSY_ChangePwdA(uint32_t handle, const char* userId, const char* oldPassword,
                                  const char* newPassword, uint32_t errorHandle);
HLX_API uint32_t hlxSY_ChangePwdW(uint32_t handle, const hlx_wchar* userId, const hlx_wchar* oldPassword,
                                  const hlx_wchar* newPassword, uint32_t errorHandle);
/* The user ID with which a live system object of this process is signed on to the system (the
 * object's own system is not used): into 11 bytes (W: 11 units). */
HLX_API uint32_t hlxSY_GetUserID(uint32_t handle, const char* systemName, char* userId);
HLX_API uint32_t hlxSY_GetUserIDA(uint32_t handle, const char* systemName, char* userId);
HLX_API uint32_t hlxSY_GetUserIDW(uint32_t handle, const hlx_wchar* systemName, hlx_wchar* userId);
/* Signs on as the system's settings say (stored user ID, cache, dialog). */
HLX_API uint32_t hlxSY_Logon(uint32_t handle);
/* Signs on with the user ID and password without prompting; on success the password is cached for
 * the system and user (when password caching is allowed). */
HLX_API uint32_t hlxSY_LogonUser(uint32_t handle, const char* userId, const char* password, uint32_t errorHandle);
HLX_API uint32_t hlxSY_LogonUserA(uint32_t handle, const char* userId, const char* password, uint32_t errorHandle);
HLX_API uint32_t hlxSY_LogonUserW(uint32_t handle, const hlx_wchar* userId, const hlx_wchar* password,
                                  uint32_t errorHandle);
/* The signon values of the host's last answer or, failing that, those stored for the user: dates and
 * times in the 8-byte form of the signon data, the count of failed signons. */
HLX_API uint32_t hlxSY_GetDateTimePwdExpires(uint32_t handle, uint8_t dateTime[8]);
HLX_API uint32_t hlxSY_GetFailedAttempts(uint32_t handle, uint32_t* count);
HLX_API uint32_t hlxSY_GetDateTimeLastSignon(uint32_t handle, uint8_t dateTime[8]);
HLX_API uint32_t hlxSY_GetDateTimeCurrentSignon(uint32_t handle, uint8_t dateTime[8]);

/* Shows the change-password dialog for the user on the system (made for the call; the result is the
 * dialog's code, not folded). The narrow form takes ANSI text. */
HLX_API uint32_t hlxSY_ChangePasswordPrompt(uint32_t window, const char* systemName, const char* userId);
HLX_API uint32_t hlxSY_ChangePasswordPromptW(uint32_t window, const hlx_wchar* systemName, const hlx_wchar* userId);

/* ---- Security settings ---- */

/* 1 or 0. */
HLX_API uint32_t hlxSY_IsPasswordCacheEnabled(void);
HLX_API uint32_t hlxSY_EnablePasswordCache(void);
HLX_API uint32_t hlxSY_DisablePasswordCache(void);
HLX_API uint32_t hlxSY_IsIRCAllowed(void);
HLX_API uint32_t hlxSY_AllowIRC(void);
HLX_API uint32_t hlxSY_DisallowIRC(void);
/* 0, or HLXSY_NULL_POINTER for a null pointer. */
HLX_API uint32_t hlxSY_GetWarningDays(uint32_t* days);
/* Stores at most 366 days. */
HLX_API uint32_t hlxSY_SetWarningDays(uint32_t days);
/* 1 when no policy mandates the setting, else 0. */
HLX_API uint32_t hlxSY_CanModifyIRCSetting(void);
HLX_API uint32_t hlxSY_CanModifyWarningDays(void);
HLX_API uint32_t hlxSY_CanModifyPasswordCacheSetting(void);

/* ---- FIPS mode ---- */

/* The process's FIPS mode, fixed from the settings at the first call. */
HLX_API uint32_t hlxSY_GetAndLockFIPSMode(void);
/* The same, marking an "on" mode unavailable. */
HLX_API uint32_t hlxSY_SetFIPSUnavailable(void);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXSY_H */
