/*
 * Runs a connection test over a list of services and condenses the results into one return code.
 * fullVerify turns the selector into the list, makes a copy of the caller's system object, sets
 * the copy up and hands it to verifyOn, which connects to the services in turn. A single SvMessage
 * is refilled for each line, so a line has to be logged and shown before the next one is set. The
 * callback, where given, receives the steps and lines, and its cancel word is read before and
 * after each connect.
 */
#include "comm/full_verify.h"

#include <cstdint>
#include <ostream>
#include <vector>

#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "platform/number_text.h"
#include "platform/pi_string.h"
#include "platform/wiped_bytes.h"
#include "service/call_frame.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"
#include "transport/pi_co_callback.h"
#include "transport/pi_co_parms.h"

namespace hlx::comm {

namespace {

constexpr uint32_t kAllServices = 101;
constexpr uint32_t kVerifySet = 200;
constexpr uint32_t kLastService = 18;
constexpr uint32_t kStepsPerService = 5;
constexpr uint32_t kMessageLimit = 16;
constexpr uint32_t kPromptNever = 2;
constexpr uint32_t kValidateNever = 101;
constexpr uint32_t kPersistenceNo = 1;

constexpr uint32_t kNothingReached = 4019;       // none of the services could be reached
constexpr uint32_t kCancelled = 8013;
constexpr uint32_t kUserIDNotPrompted = 8015;   // a signon that could not be prompted for
constexpr uint32_t kEndsVerification = 8270;

// The catalogue's messages of a verification.
constexpr uint32_t kFirstLine = 1060;
constexpr uint32_t kServiceReached = 1063;
constexpr uint32_t kServiceFailed = 1008;
constexpr uint32_t kAllReached = 1062;
constexpr uint32_t kSomeReached = 1015;
constexpr uint32_t kNoneReached = 1016;
constexpr uint32_t kVerifyCancelled = 1017;

// An empty list means an invalid selector: 19, for example, matches no branch, and fullVerify then
// returns rc::kInvalidService without making a copy.
std::vector<uint32_t> servicesOf(uint32_t selector) {
    std::vector<uint32_t> services;
    if (selector <= kLastService) {
        services.push_back(selector);
    } else if (selector == kAllServices) {
        for (uint32_t s = 1; s <= kLastService; ++s) services.push_back(s);
        // The loop has filled in 1 to 18, so this drops 18 and leaves 1 to 17.
        services.pop_back();  // 17 steps: the count the callers' progress was made for
    } else if (selector == kVerifySet) {
        for (uint32_t s = 1; s <= kLastService; ++s)
            if (isVerifyService(s) != 0) services.push_back(s);
    }
    return services;
}

// The message with the catalogue's text of `number` and its inserts.
void setLine(SvMessage& message, uint32_t number, uint32_t messageClass, const PiWString& first,
             const PiWString* second) {
    message.setClass(messageClass);
    message.setTextFromMri(&hlxComMsgDll, number);
    // The count follows from whether there is a second insert; with 1 the null second entry is not
    // offered for substitution.
    const PiWString* values[2] = {&first, second};
    message.replaceSubstitutions(values, second != nullptr ? 2 : 1);
}

PiWString decimal(uint32_t value) {
    char text[16];
    return PiString(uintToText(value, text, 10)).toWide();
}

PiWString serviceLabel(uint32_t service, const char* serviceName, uint32_t port, bool byName) {
    // A connect by name is labelled with the service name; without one the port stands in, so port
    // 5000 gives "#5000". Other connects take their label from the message catalogue.
    if (byName) {
        if (serviceName != nullptr && *serviceName != 0) return PiString(serviceName).toWide();
        return PiString("#").toWide() + decimal(port);
    }
    char16_t text[200] = {};
    hlxComMsgDll.loadStringW(PiCoParms::serviceNameMsgId(service), text, 200);
    return PiWString(text);
}

// The copy's user ID and password become the object's; the clear copies are wiped.
uint32_t copySignonOf(PiCoSystem& from, PiCoSystem& to) {
    char userId[11] = {};
    // A refused user ID returns here, before the password is read, so no clear password lies on
    // the stack on that way out.
    if (uint32_t got = from.getUserID(userId)) return got;
    if (uint32_t set = to.setUserID(userId)) return set;
    char password[258] = {};
    uint32_t rc = from.getPassword(password);
    if (rc == 0) rc = to.setPassword(password);
    // Reached whether reading or setting the password succeeded or not, as both codes are
    // collected in rc first.
    hlx::platform::wipe(password, sizeof password);
    return rc;
}

// The loop and summary on the prepared copy.
uint32_t verifyOn(PiCoSystem& copy, const std::vector<uint32_t>& services, PiCoCallback* callback,
                  uint32_t copySignon, const char* serviceName, uint32_t port, SvMessage& message) {
    const char16_t* name = copy.getSystemNameW();
    const PiWString systemName(name != nullptr ? name : u"");
    setLine(message, kFirstLine, 0, systemName, nullptr);
    if (callback != nullptr) {
        // Nine services of the verify set give 45 steps. A refusal here ends the verification
        // before the first line is shown or a connect is tried.
        if (uint32_t set = callback->setSteps(static_cast<uint32_t>(services.size()) * kStepsPerService)) return set;
        callback->message(0, &message);
    }
    message.log(kMessageLimit);

    uint32_t count = 0, reached = 0, rc = 0;
    for (uint32_t service : services) {
        ++count;
        if (callback != nullptr) callback->stepDone(1, nullptr);
        // The connect clears the cancel word as it starts: a cancel asked since the last line (a
        // Ctrl-C while it was shown) would be lost to it.
        if (callback != nullptr && callback->cancel.load() != 0) {
            rc = kCancelled;
            break;
        }
        const uint32_t timeout = copy.getConnectTimeout() * 1000;
        // A timeout of 0 is replaced by the connect timeout times 1000, so 30 becomes 30000; a
        // value already set is kept. Both must be in place before the connect below.
        if (copy.getSendTimeout(service) == 0) copy.setSendTimeout(timeout, service);
        if (copy.getReceiveTimeout(service) == 0) copy.setReceiveTimeout(timeout, service);
        // With a non-zero port each service of the list is connected with the same name and port;
        // the service number then matters only for the timeouts, the disconnect and the position
        // in the list.
        const bool byName = service == 0 || port != 0;
        rc = byName ? copy.connectByName(serviceName, port, nullptr) : copy.connect(service, nullptr);
        if (callback != nullptr && callback->cancel.load() != 0) {
            rc = kCancelled;
            break;
        }
        if (rc == 0) copy.disconnect(service, 0);
        // Without a copied signon the copy may lack credentials, and its prompt mode is set to
        // never. A connect that ends for want of a prompt therefore counts as reached.
        if (copySignon == 0 && rc == kUserIDNotPrompted) rc = 0;
        if (rc == 0) ++reached;
        // A connect that ends with rc::kCopyFailed gets the text of a reached service but class 1,
        // and it does not raise reached, so the summary can't say that all were reached.
        const bool counted = rc == 0 || rc == rc::kCopyFailed;
        const PiWString code = decimal(rc);
        setLine(message, counted ? kServiceReached : kServiceFailed, rc == 0 ? 0 : rc == rc::kCopyFailed ? 1 : 2,
                serviceLabel(service, serviceName, port, byName), &code);
        if (callback != nullptr) callback->message(0, &message);
        message.log(kMessageLimit);
        // The line of this service is already out and it is in count but not in reached, so the
        // summary becomes "some" or "none".
        if (rc == kEndsVerification) break;
    }

    uint32_t result = 0;
    // Cancelling is tested first because the counts may still agree: a cancel before the third
    // service of a list leaves count 3 and reached 2, but the result must be the cancel code
    // either way.
    if (rc == kCancelled) {
        setLine(message, kVerifyCancelled, 1, systemName, nullptr);
        result = kCancelled;
    } else if (count == reached) {
        setLine(message, kAllReached, 0, systemName, nullptr);
    } else if (reached == 0) {
        setLine(message, kNoneReached, 2, systemName, nullptr);
        result = kNothingReached;
    } else {
        setLine(message, kSomeReached, 1, systemName, nullptr);
        result = rc::kCopyFailed;
    }
    message.log(kMessageLimit);
    if (callback != nullptr) {
        callback->stepDone(0, nullptr);
        callback->message(0, &message);
        callback->stepDone(0, nullptr);
        callback->step();
    }
    return result;
}

}  // namespace

// servicesOf filters 1 to 18 through this, which leaves nine services in rising order; 5, 10 to 12
// and 14 to 18 drop out.
uint32_t isVerifyService(uint32_t service) {
    switch (service) {
        case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 13:
            return 1;
        default:
            return 0;
    }
}

uint32_t fullVerify(PiCoSystem* system, uint32_t service, PiCoCallback* callback, uint32_t copySignon,
                    const char* serviceName, uint32_t port) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "Full Verify");
    return traced(frame, [&]() -> uint32_t {
        if (dTraceCommSPI.isActive()) {
            dTraceCommSPI << "picoveri: srv=" << service << " cb=" << toHex(static_cast<const void*>(callback))
                          << " sy=" << copySignon << " name=" << (serviceName != nullptr ? serviceName : "")
                          << " port=" << port << std::endl;
        }
        SvMessage message("Velmora", "Communication", &hlxComMsgDll, kFirstLine, 0);
        const std::vector<uint32_t> services = servicesOf(service);
        // The selector is judged before the system pointer, so a call with both wrong returns
        // rc::kInvalidService.
        if (services.empty()) return rc::kInvalidService;
        if (system == nullptr) return rc::kNullPointer;

        PiCoSystem* copy = nullptr;
        const uint32_t made = PiCoSystem::createLike(&copy, system, nullptr);
        // Without a copy there is nothing to destroy, so this return can come before the guard is
        // set up. A creation that reports 0 but yields no object becomes rc::kUnexpected.
        if (copy == nullptr) return made != 0 ? made : rc::kUnexpected;
        // The inner lambda bounds the life of the copy: its guard destroys the copy before the
        // message list is handled below.
        const uint32_t result = [&]() -> uint32_t {
            // The copy ends on every way out, also after a refused property copy (8408).
            struct Destroy {
                PiCoSystem* object;
                ~Destroy() { PiCoSystem::destroy(object); }
            } destroy{copy};
            // rc::kCopyFailed comes with a usable copy and the verification goes on; other codes
            // end it.
            if (made != 0 && made != rc::kCopyFailed) return made;
            if (copySignon != 0) {
                if (uint32_t copied = copySignonOf(*system, *copy)) return copied;
            }
            // These settings go to the copy, so the caller's object keeps its own modes and
            // callback.
            if (uint32_t set = copy->setPromptMode(kPromptNever)) return set;
            if (uint32_t set = copy->setValidateMode(kValidateNever)) return set;
            if (uint32_t set = copy->setCallback(callback)) return set;
            if (uint32_t set = copy->setPersistenceMode(kPersistenceNo)) return set;
            return verifyOn(*copy, services, callback, copySignon, serviceName, port, message);
        }();
        // Only full success clears the list; after any other result the messages are left in
        // place.
        if (result == 0) SvMessage::clearMessageList();
        return result;
    });
}

}  // namespace hlx::comm
