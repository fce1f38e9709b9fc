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
#include <new>
#include <string>

#include "comm/pi_co_system.h"
#include "hlx/hlxco.h"
#include "os/code_pages.h"
#include "service/rc_message_text.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"

namespace {

constexpr uint32_t kOutOfMemory = 8;

// The text converted between two code pages through UTF-16 (characters the target lacks become its
// default character).
std::string recode(const std::string& text, uint32_t from, uint32_t to) {
    if (text.empty()) return text;
    const auto units = static_cast<int32_t>(text.size());
    std::u16string wide(text.size(), u'\0');
    const int32_t w = hlx::os::multiByteToWideChar(from, 0, text.data(), units, wide.data(), units);
    if (w <= 0) return {};
    std::string out(static_cast<size_t>(w) * 4, '\0');
    const int32_t n = hlx::os::wideCharToMultiByte(to, 0, wide.data(), w, out.data(), w * 4, nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string oemToAnsi(const char* text) {
    return text != nullptr ? recode(text, hlx::os::kCpOemCp, hlx::os::kCpThreadAcp) : std::string();
}
std::string ansiToOem(const std::string& text) { return recode(text, hlx::os::kCpThreadAcp, hlx::os::kCpOemCp); }

// The plain form's work with the system name already in ANSI.
uint32_t rcToMsgAnsiName(const char* systemName, const char* userID, uint32_t code, char* buffer, uint32_t* length) {
    if (buffer != nullptr && length != nullptr && *length > 0) buffer[0] = '\0';
    if (code == 0) return 0;
    const std::string text = ansiToOem(hlx::service::rcMessageText(systemName, userID, code));
    return hlx::service::copyRcMessageText(text, buffer, length);
}

// The buffer's OEM text in ANSI, in place (the conversion never lengthens single-byte text).
void oemBufferToAnsi(char* buffer, const uint32_t* length) {
    if (buffer == nullptr || length == nullptr || *length == 0) return;
    const std::string ansi = recode(buffer, hlx::os::kCpOemCp, hlx::os::kCpThreadAcp);
    if (ansi.size() < *length) std::copy(ansi.c_str(), ansi.c_str() + ansi.size() + 1, buffer);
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
    try {
        const std::string oemName = systemName != nullptr ? ansiToOem(systemName) : std::string();
        rc = hlxCO_RcToMsg2(systemName != nullptr ? oemName.c_str() : nullptr, userID, code, buffer, length);
    } catch (const std::bad_alloc&) {
        rc = kOutOfMemory;
    }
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
    const std::string oemName = ansiToOem(names.systemName);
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
