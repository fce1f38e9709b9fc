// The code-page calls of the hlxNL_ family (the current and ANSI code pages, a code page's CCSID and
// back, each with one trace line) and the host CCSID of a system (no frame, no error handle).
#include <cstring>

#include "config/product_config.h"
#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/nl_api_text.h"
#include "nls/nl_code_pages.h"
#include "nls/nls_codes.h"
#include "platform/pi_string.h"
#include "service/trace_stream.h"

namespace {

using hlx::nls::reportNl;
using hlx::nls::resetCallerError;
using hlx::nls::rc::kNullPointer;

}  // namespace

namespace hlx::nls {

// Returns 0 whatever the inner call does. The pointer must not be null, because the trace line
// reads through it; hlxNL_GetCodePage checks it before coming here.
uint32_t tracedCodePage(uint32_t* codePage) {
    hlxNL_CodePageGet(codePage);
    if (dTraceNLS.isActive()) dTraceNLS << "NL GetCodePage cp=" << *codePage << std::endl;
    return 0;
}

uint32_t tracedAnsiCodePage(uint32_t* codePage) {
    hlxNL_ANSICodePageGet(codePage);
    if (dTraceNLS.isActive()) dTraceNLS << "NL GetANSICodePage cp=" << *codePage << std::endl;
    return 0;
}

}  // namespace hlx::nls

// The error handle is resolved before the pointer check, so that a null pointer can be reported
// through it.
uint32_t hlxNL_GetCodePage(uint32_t* codePage, uint32_t errorHandle) {
    SvMessage* error = resetCallerError(errorHandle);
    if (codePage == nullptr) return reportNl(error, kNullPointer);
    return hlx::nls::tracedCodePage(codePage);
}

uint32_t hlxNL_GetANSICodePage(uint32_t* codePage, uint32_t errorHandle) {
    SvMessage* error = resetCallerError(errorHandle);
    if (codePage == nullptr) return reportNl(error, kNullPointer);
    return hlx::nls::tracedAnsiCodePage(codePage);
}

// The return code is 0 whatever the lookup yields, so a caller has to judge the value in *ccsid
// itself.
uint32_t hlxNL_CodePageToCCSID(uint32_t codePage, uint32_t* ccsid, uint32_t errorHandle) {
    SvMessage* error = resetCallerError(errorHandle);
    if (ccsid == nullptr) return reportNl(error, kNullPointer);
    *ccsid = nlCodePageToCcsid(codePage);
    if (dTraceNLS.isActive()) dTraceNLS << "NL CodePageToCCSID cp=" << codePage << " ccsid=" << *ccsid << std::endl;
    return 0;
}

uint32_t hlxNL_CCSIDToCodePage(uint32_t ccsid, uint32_t* codePage, uint32_t errorHandle) {
    SvMessage* error = resetCallerError(errorHandle);
    if (codePage == nullptr) return reportNl(error, kNullPointer);
    *codePage = nlCcsidToCodePage(ccsid);
    if (dTraceNLS.isActive()) dTraceNLS << "NL CCSIDToCodePage ccsid=" << ccsid << " cp=" << *codePage << std::endl;
    return 0;
}

// There is no error object here, so a null ccsid comes back as a bare code. A null and an empty
// system name are treated alike: both are replaced by the configured managing system, or by null
// when none is configured.
uint32_t hlxNL_GetHostCCSID(const char* systemName, uint32_t* ccsid) {
    if (ccsid == nullptr) return kNullPointer;
    // Declared outside the block because systemName may point into its text until the final call
    // returns.
    PiString managing;
    if (systemName == nullptr || systemName[0] == '\0') {
        managing = theProductConfig.getManagingSystem();
        systemName = managing.empty() ? nullptr : managing.c_str();
    }
    return hlxNL_HostCCSIDGet(systemName, ccsid);
}

// Null is handed on as null, so the narrow form applies its managing-system rule; PiWString is
// built only from a real name.
uint32_t hlxNL_GetHostCCSIDW(const hlx_wchar* systemName, uint32_t* ccsid) {
    if (systemName == nullptr) return hlxNL_GetHostCCSID(nullptr, ccsid);
    const PiString narrow = PiWString(systemName).toNarrow();
    return hlxNL_GetHostCCSID(narrow.c_str(), ccsid);
}
