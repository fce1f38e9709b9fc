/*
 * Answers the sixteen problem-record entry points of the C interface with one constant result. No
 * parameter is named, so handles are not looked up, no error object is reset and null pointers are
 * not checked: a wrong argument gets the same answer as a right one.
 */
#include "service/settings/service_file_calls.h"

// Problem records are not supported: every call answers so without touching its arguments.

using hlx::service::calls::kNotSupported;

extern "C" {

// The buffer is not even terminated and the needed length is not set, so after the call both still
// hold what the caller put there.
uint32_t hlxSV_GetProblemID(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetProblemText(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetFailProductID(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetFailVersion(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetCurrentFix(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetPreviousFix(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetFailPathName(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetFailModule(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetFailMethod(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetSymptomString(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetOriginSystemID(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetOriginSystemIPAddr(uint32_t, char*, uint32_t, uint32_t*) { return kNotSupported; }
// The forms with a number to return leave that number unset as well; only the result may be used.
uint32_t hlxSV_GetProblemType(uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetCreatedBy(uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetSeverity(uint32_t, uint32_t*) { return kNotSupported; }
uint32_t hlxSV_GetProblemStatus(uint32_t, uint32_t*) { return kNotSupported; }

}  // extern "C"
