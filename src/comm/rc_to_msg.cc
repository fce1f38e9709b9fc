// The return-code calls: the message text of a code (hlxCO_RcToMsg2 and its forms, over the text core
// of service/rc_message_text.h) and the folding of codes into the general ones (hlxCO_QuendaRCmap).
//
// The plain forms take the system name in the OEM code page and give their text in it, while the
// catalogue's texts are ANSI: the name is converted to ANSI before the text is formatted and the text
// to OEM before it is copied out, measured after the conversion. User IDs pass unconverted in every
// form. The A forms convert around the plain forms, so their text comes back in ANSI as formatted.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <memory>
#include <string>

#include "comm/pi_co_system.h"
#include "hlx/hlxco.h"
#include "platform/nl_trn.h"
#include "service/api_text_forms.h"
#include "service/rc_message_text.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"

namespace {

// The plain form's work with the system name already in ANSI.
uint32_t rcToMsgAnsiName(const char* systemName, const char* userID, uint32_t code, char* buffer, uint32_t* length) {
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = '\0';
    if (code == 0) return 0;
    const std::string text = ansiToOem(hlx::service::rcMessageText(systemName, userID, code).c_str());
    return hlx::service::copyRcMessageText(text, buffer, length);
}

// The plain form's OEM text in the buffer as ANSI text, in place (single-byte pages keep the length).
void oemBufferToAnsi(char* buffer, const uint32_t* length) {
    if (buffer != nullptr && length != nullptr && *length > 0) NlTrnOemToChar(buffer, buffer, nullptr);
}

// The user ID of the system object: the security object's, once it keeps one; empty until then.
template <class Char>
std::basic_string<Char> userIDOf(PiCoSystem&) {
    return {};
}

// The system object's names for the text: empty for a handle of no live object.
template <class Char>
struct SystemNames {
    std::basic_string<Char> systemName;
    std::basic_string<Char> userID;
};

template <class Char>
SystemNames<Char> namesOf(uint32_t systemHandle) {
    SystemNames<Char> names;
    PiCoSystem* system = nullptr;
    if (PiCoSystem::getObject(systemHandle, &system) != 0 || system == nullptr) return names;
    if constexpr (sizeof(Char) == 1) {
        names.systemName = system->getSystemName();
    } else {
        names.systemName = system->getSystemNameW();
    }
    names.userID = userIDOf<Char>(*system);
    PiCoSystem::releaseObject(system);
    return names;
}

// The general code of hlxCO_QuendaRCmap; *defaulted when the code fell to the last row.
uint32_t generalCode(uint32_t code, bool* defaulted) {
    if (code < 8000) return code;
    switch (code) {
        case 8006: return 4019;
        case 8013: return 4000;
        case 8014: return 4012;
        case 8019:
        case 8026: return 4015;
        default: break;
    }
    if (code <= 8299) return 4004;
    if (code >= 20000 && code <= 25999) return code;
    switch (code) {
        case 10060:
        case 10064:
        case 10065:
        case 11001:
        case 11002: return 4012;
        case 8406:
        case 8407:
        case 10061: return 4015;
        case 10091:
        case 10092: return 4022;
        default: *defaulted = true; return 4019;
    }
}

}  // namespace

extern "C" uint32_t hlxCO_RcToMsg2(const char* systemName, const char* userID, uint32_t code, char* buffer,
                                   uint32_t* length) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceCommSPI, "RcToMsg2", &rc);
    const std::string ansiName = oemToAnsi(systemName);
    rc = rcToMsgAnsiName(systemName != nullptr ? ansiName.c_str() : nullptr, userID, code, buffer, length);
    return rc;
}

extern "C" uint32_t hlxCO_RcToMsg2A(const char* systemName, const char* userID, uint32_t code, char* buffer,
                                    uint32_t* length) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceCommAPI, "hlxCO_RcToMsg2A", &rc);
    std::unique_ptr<char[]> oemName;
    if (systemName != nullptr && (rc = copyAnsiToOem(systemName, oemName, nullptr)) != 0) return rc;
    rc = hlxCO_RcToMsg2(oemName.get(), userID, code, buffer, length);
    if (rc == 0) oemBufferToAnsi(buffer, length);
    return rc;
}

extern "C" uint32_t hlxCO_RcToMsg2W(const char16_t* systemName, const char16_t* userID, uint32_t code,
                                    char16_t* buffer, uint32_t* length) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceCommAPI, "hlxCO_RcToMsg2W", &rc);
    rc = hlx::service::rcToMessage(systemName, userID, code, buffer, length);
    return rc;
}

extern "C" uint32_t hlxCO_RcToMsg(uint32_t systemHandle, uint32_t code, char* buffer, uint32_t* length) {
    const SystemNames<char> names = namesOf<char>(systemHandle);
    const std::string oemName = ansiToOem(names.systemName.c_str());
    return hlxCO_RcToMsg2(oemName.c_str(), names.userID.c_str(), code, buffer, length);
}

extern "C" uint32_t hlxCO_RcToMsgA(uint32_t systemHandle, uint32_t code, char* buffer, uint32_t* length) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceCommAPI, "hlxCO_RcToMsgA", &rc);
    rc = hlxCO_RcToMsg(systemHandle, code, buffer, length);
    if (rc == 0) oemBufferToAnsi(buffer, length);
    return rc;
}

extern "C" uint32_t hlxCO_RcToMsgW(uint32_t systemHandle, uint32_t code, char16_t* buffer, uint32_t* length) {
    const SystemNames<char16_t> names = namesOf<char16_t>(systemHandle);
    return hlxCO_RcToMsg2W(names.systemName.c_str(), names.userID.c_str(), code, buffer, length);
}

extern "C" uint32_t hlxCO_QuendaRCmap(uint32_t code) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceCommSPI, "hlxCO_QuendaRCmap", &rc);
    bool defaulted = false;
    rc = generalCode(code, &defaulted);
    if (defaulted && dTraceCommSPI.isActive()) dTraceCommSPI << "QuendaRCmap defaulting: " << code << std::endl;
    return rc;
}
