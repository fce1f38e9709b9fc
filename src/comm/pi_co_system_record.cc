// A system object as a record and back (layout in comm/system_record_layout.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "comm/system_names.h"
#include "comm/system_record_layout.h"
#include "os/ascii_case.h"
#include "platform/byte_order.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

using namespace hlx::comm::rc;
namespace layout = hlx::comm::record;

namespace {

// The text cut to its field's units less the terminator; the rest of the field stays as it is (0).
void putText(uint8_t* record, layout::TextField field, std::u16string_view text) {
    // A field of 20 bytes has 10 units and takes at most 9 of text. The field must hold at least
    // one unit, since the subtraction would wrap otherwise.
    const size_t units = std::min<size_t>(text.size(), field.bytes / 2 - 1);
    // Written unit by unit in little-endian order, so the record does not depend on the machine's
    // byte order.
    for (size_t i = 0; i < units; ++i) hlx::platform::put16le(record + field.offset + 2 * i, text[i]);
}

// The text up to its terminator, or up to the field's last unit when it has none.
std::u16string getText(const uint8_t* record, layout::TextField field) {
    std::u16string text;
    // The last unit is never read as text, so a field of 20 bytes gives at most 9 units even when
    // no terminator was stored.
    const size_t units = field.bytes / 2 - 1;
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = hlx::platform::get16le(record + field.offset + 2 * i);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

// The search for the terminator stops one byte before the field's end, so an unterminated text is
// cut there and never read into the next field.
std::string getNarrowText(const uint8_t* record, layout::TextField field) {
    const char* text = reinterpret_cast<const char*>(record + field.offset);
    return std::string(text, strnlen(text, field.bytes - 1));
}

uint32_t word(const uint8_t* record, uint32_t offset) { return hlx::platform::get32le(record + offset); }

}  // namespace

// Can be called twice: first with a null or short buffer to learn the size, then with one that is
// large enough. A successful call leaves *size as the caller gave it.
uint32_t PiCoSystem::saveToRecord(uint8_t* buffer, uint32_t* size) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj saveToRecord");
    return traced(frame, [&]() -> uint32_t {
        if (size == nullptr) return kNullPointer;
        if (buffer == nullptr || *size < layout::kSize) {
            *size = layout::kSize;
            return kBufferTooSmall;
        }
        // Clears everything the caller announced, even beyond the record's own size. The text
        // fields rely on these zeros, because only characters are copied into them and no
        // terminators.
        std::memset(buffer, 0, *size);
        putText(buffer, layout::kSystemName, getSystemNameW());
        putText(buffer, layout::kDescription, getDescriptionW());
        putText(buffer, layout::kUserId, sec_.userIDW());
        putText(buffer, layout::kDefaultUserId, sec_.defaultUserIDW());
        // A text of 260 characters keeps 259, so that the terminator stays inside the field.
        putText(buffer, layout::kResourceText, getResourceTextW());
        // Brought to exactly 0 or 1, because createFromRecord restores the password only for the
        // value 1.
        const uint32_t passwordSet = sec_.isPasswordSet() != 0 ? 1 : 0;
        if (passwordSet != 0 && sec_.getScrambledPassword(buffer + layout::kPassword) != 0) {
            // A failed call may have left bytes in the field, so they are cleared rather than
            // handed out.
            std::memset(buffer + layout::kPassword, 0, layout::kPasswordBytes);
        }
        hlx::platform::put32le(buffer + layout::kValidated, isValidated());
        hlx::platform::put32le(buffer + layout::kPasswordSet, passwordSet);
        hlx::platform::put32le(buffer + layout::kResourceSignon, getResourceSignon());
        hlx::platform::put32le(buffer + layout::kPromptMode, getPromptMode());
        hlx::platform::put32le(buffer + layout::kDefaultUserMode, getDefaultUserMode());
        hlx::platform::put32le(buffer + layout::kValidateMode, getValidateMode());
        hlx::platform::put32le(buffer + layout::kPersistenceMode, getPersistenceMode());
        hlx::platform::put32le(buffer + layout::kUserIdOrigin, getUserIDOrigin());
        hlx::platform::put32le(buffer + layout::kIpAddressLookupMode, attrs_.ipAddressLookupMode);
        hlx::platform::put32le(buffer + layout::kPortLookupMode, attrs_.portLookupMode);
        hlx::platform::put32le(buffer + layout::kSecureSockets, attrs_.sslEnabled);
        // Copies at most one byte less than the field holds; the zero left by the memset ends the
        // text.
        std::memcpy(buffer + layout::kIpAddressOverride.offset, attrs_.ipAddrOverride,
                    strnlen(attrs_.ipAddrOverride, layout::kIpAddressOverride.bytes - 1));
        hlx::platform::put32le(buffer + layout::kConnectTimeout, attrs_.timeout);
        return 0;
    });
}

// Creates the object under the record's system name, applies the other fields through the ordinary
// setters and sets the validated state last. The caller gets an object, and must release it, in
// two cases: on 0 and on kCopyFailed, which means that some settings were refused as mandated.
// With any other code there is no object, and *out is null if out was given.
uint32_t PiCoSystem::createFromRecord(const uint8_t* record, PiCoSystem** out) {
    hlx::service::CallFrameRc frame(dTraceCommSystem, "sysobj createFromRecord");
    return traced(frame, [&]() -> uint32_t {
        if (record == nullptr || out == nullptr) {
            if (out != nullptr) *out = nullptr;
            return kNullPointer;
        }
        const std::u16string systemName = getText(record, layout::kSystemName);
        PiCoSystem* made = nullptr;
        // A null environment means the active one. The new object is already in the process-wide
        // list while the steps below run, and made holds its first use.
        if (uint32_t rc = createW(&made, systemName.c_str(), nullptr)) {
            *out = nullptr;
            return rc;
        }
        PiCoSystem& object = *made;

        // Each step: 8500 (mandated otherwise here) marks the result and the steps go on; another
        // failure ends them.
        uint32_t result = 0;
        // Once true, the remaining steps do nothing; their arguments are still worked out, but no
        // setter is called.
        bool failed = false;
        // The setter comes as a callable, so it runs only if the step is wanted and nothing has
        // failed before.
        auto step = [&](bool wanted, auto&& set, const char* what) {
            if (failed || !wanted) return;
            const uint32_t rc = set();
            if (rc == 0) return;
            if (dTraceCommSystem.isActive()) {
                dTraceCommSystem << object.attrs_.traceLabel << " : createFromRecord, failed to set " << what
                                 << ", rc=" << rc << std::endl;
            }
            if (rc == kMandated) {
                // Stays set even if later steps succeed: with the prompt mode refused as mandated
                // and the validate mode accepted, the object is handed out together with
                // kCopyFailed.
                result = kCopyFailed;
            } else {
                failed = true;
            }
        };
        const std::u16string userId = getText(record, layout::kUserId);
        step(true, [&] { return object.setUserIDW(userId.c_str()); }, "user ID");
        // Any value other than 1 leaves the object's password state alone, and the password bytes
        // are then not looked at.
        step(word(record, layout::kPasswordSet) == 1,
             [&] { return object.sec_.setScrambledPassword(record + layout::kPassword); }, "password");
        const std::u16string description = getText(record, layout::kDescription);
        // A fixed description equal to the record's counts as done. A different one is answered
        // with kMandated without calling the setter, so it marks the result but does not stop the
        // restore.
        step(true, [&]() -> uint32_t {
            // The configuration's description is kept when the administrator fixed it.
            if (object.canModifyDescription() == 0) return description == object.getDescriptionW() ? 0 : kMandated;
            return object.setDescriptionW(description.c_str());
        }, "description");
        const std::u16string resourceText = getText(record, layout::kResourceText);
        step(true, [&] { return object.setResourceTextW(resourceText.c_str()); }, "resource text");
        step(true, [&] { return object.setResourceSignon(word(record, layout::kResourceSignon)); }, "resource signon");
        step(true, [&] { return object.setPromptMode(word(record, layout::kPromptMode)); }, "prompt mode");
        step(true, [&] { return object.setValidateMode(word(record, layout::kValidateMode)); }, "validate mode");
        const std::u16string defaultUserId = getText(record, layout::kDefaultUserId);
        // Set only if it differs by more than case, so a default user ID that is already right
        // cannot be refused.
        step(!hlx::comm::sameNameIgnoringCase(defaultUserId.c_str(), object.sec_.defaultUserIDW()),
             [&] { return object.setDefaultUserIDW(defaultUserId.c_str()); }, "default user ID");
        // Calls the setter only when the record's value differs from the current one, so a
        // mandated setting that already agrees does not mark the result. With a current time-out
        // of 30, a record holding 30 calls nothing and one holding 60 calls setConnectTimeout(60).
        auto modeStep = [&](uint32_t offset, uint32_t current, uint32_t (PiCoSystem::*set)(uint32_t), const char* what) {
            const uint32_t value = word(record, offset);
            step(value != current, [&] { return (object.*set)(value); }, what);
        };
        modeStep(layout::kDefaultUserMode, object.getDefaultUserMode(), &PiCoSystem::setDefaultUserMode,
                 "default-user mode");
        modeStep(layout::kPersistenceMode, object.getPersistenceMode(), &PiCoSystem::setPersistenceMode,
                 "persistence mode");
        modeStep(layout::kUserIdOrigin, object.getUserIDOrigin(), &PiCoSystem::setUserIDOrigin, "user-ID origin");
        modeStep(layout::kPortLookupMode, object.getPortLkupMode(), &PiCoSystem::setPortLkupMode, "port lookup mode");
        modeStep(layout::kSecureSockets, object.getUseSecSoc(), &PiCoSystem::setUseSecSoc, "secure sockets");
        modeStep(layout::kIpAddressLookupMode, object.getIPAddrLkupMode(), &PiCoSystem::setIPAddrLkupMode,
                 "IP address lookup mode");
        modeStep(layout::kConnectTimeout, object.getConnectTimeout(), &PiCoSystem::setConnectTimeout,
                 "connect time-out");
        // An empty override names none: there is nothing to set, and setIPAddr would refuse it.
        const std::string address = getNarrowText(record, layout::kIpAddressOverride);
        // A view into the object's own field, bounded in case the terminator is absent. It is
        // compared before setIPAddr can change that field.
        const std::string_view current(object.attrs_.ipAddrOverride,
                                       strnlen(object.attrs_.ipAddrOverride, layout::kIpAddressOverride.bytes - 1));
        // With an empty address in the record, an override that came with the new object stays in
        // force.
        step(!address.empty() && !hlx::os::equalsIgnoringAsciiCase(address, current),
             [&] { return object.setIPAddr(address.c_str()); }, "IP address");

        if (failed) {
            // Gives back the use that createW took. The code of the failing setter appears only in
            // the trace; the caller sees kInvalidParameter.
            destroy(made);
            *out = nullptr;
            return kInvalidParameter;
        }
        // Last: the setters above refuse every change once the object is validated.
        object.sec_.setValidateState(word(record, layout::kValidated) != 0 ? 1 : 0);
        *out = made;
        // Either 0 or kCopyFailed, and the object is handed out with both.
        return result;
    });
}
