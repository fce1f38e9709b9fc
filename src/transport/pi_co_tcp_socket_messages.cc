// The socket's progress and failure messages.
#include <cstdio>
#include <string>
#include <vector>

#include "os/win_errors.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/server_mapper.h"
#include "transport/transport_codes.h"
#include "transport/winsock_state.h"

using namespace hlx::transport;

namespace {

constexpr uint32_t kStartupVersionMissing = 10092;
constexpr uint32_t kStartupNotReady = 10091;

}  // namespace

// Builds one message and offers it to the history log, the trace and the callback in turn. The
// result is the callback's answer when reportToCallback_ is 1 and 0 otherwise.
uint32_t PiCoTcpSocket::reportMsg(uint32_t id, uint32_t messageClass, uint32_t logFlag,
                                  std::initializer_list<const char*> values) {
    PiCoCallback* callback = parms_->callbackInForce();
    bool traceOn = trace().isActive();
    // With no trace and a step count of 0, the message is built only if it can still go to the
    // history log; otherwise the text work is skipped.
    if (!traceOn && callback->steps.load() == 0) {
        if (logFlag == 0 || reportToCallback_ == 0 || !SvMessage::isHistoryLogActive()) return 0;
    }
    SvMessage message("Velmora", "Comm-Base", &hlxComMsgDll, id, messageClass);
    std::vector<PiWString> wide;
    wide.reserve(values.size());
    // A null value becomes an empty text, so the values behind it keep their substitution
    // positions.
    for (const char* value : values) wide.push_back(PiString(value != nullptr ? value : "").toWide());
    std::vector<const PiWString*> pointers;
    // Pointers are taken in a second pass, once wide is complete, because growth of the vector
    // could move the strings.
    for (const PiWString& w : wide) pointers.push_back(&w);
    message.replaceSubstitutions(pointers.data(), static_cast<uint32_t>(pointers.size()));
    message.setClass(messageClass);
    if (reportToCallback_ == 1 && logFlag != 0) message.log(16);
    if (traceOn) trace() << message.getText().c_str() << std::endl;
    if (reportToCallback_ == 1) return callback->message(step_, &message);
    return 0;
}

// Returns the code unchanged, so a caller can report and return in one statement; the callback's
// answers are dropped.
uint32_t PiCoTcpSocket::reportWsError(const char* operation, const char* detail, uint32_t code) {
    char codeText[12];
    std::snprintf(codeText, sizeof(codeText), "%u", code);
    bool hasDetail = detail != nullptr && detail[0] != '\0';
    // The comma is a substitution of its own, sent only with a detail, so a message without one
    // has no stray comma.
    reportMsg(1003, 2, 1, {operation, codeText, hasDetail ? detail : "", hasDetail ? "," : ""});
    std::string service = "(vq-svrmap)";
    // The mapper's name stands only while the remote port is the mapper's; an empty address also
    // takes the configured service name.
    if (remoteAddr_.isEmpty() || remoteAddr_.getPort() != serverMapperPort()) {
        PiString name;
        hlxComMsgDll.gets(name, parms_->getServiceNameMsgId());
        service = "(" + name + ")";
    }
    switch (code) {
        case hlx::os::err::kWsaEconnreset:
        case kHostClosed:
            reportMsg(1152, 2, 1, {service.c_str()});
            break;
        case hlx::os::err::kWsaEtimedout:
            reportMsg(1153, 2, 1, {});
            break;
        case hlx::os::err::kWsaEconnrefused:
            reportMsg(1154, 2, 1, {service.c_str()});
            break;
        case kTimedOut:
            reportMsg(1156, 2, 1, {});
            break;
        case kIoTimedOut:
            reportMsg(1159, 2, 1, {});
            break;
        default:
            break;
    }
    return code;
}

uint32_t PiCoTcpSocket::reportStartup() {
    uint32_t word = wsaStartup();
    const char* description = wsaDescription();
    if (word != 0) {
        reportWsError("wsaStartup()", nullptr, word);
        if (word == kStartupNotReady) {
            reportMsg(1019, 2, 1, {description});
        } else if (word == kStartupVersionMissing) {
            reportMsg(1002, 2, 1, {description});
        } else {
            reportMsg(1199, 2, 1, {"WSOCK32.DLL"});
        }
        return word;
    }
    // On success the callback's answer becomes the result, so a non-zero return need not be a
    // Winsock error.
    return reportMsg(1009, 0, 0, {description});
}
