// The frame of the exported calls on a system object, written once for every call.
//
// A plain or wide call:
//
//     uint32_t hlxCO_GetSystemName(uint32_t system, char* buffer, uint32_t* length) {
//         return hlx::comm::systemCall(dTraceCommAPI, "hlxCO_GetSystemName", SystemCall::on(system),
//                                      [&](PiCoSystem& object) {
//                                          return copyStringOutOem(buffer, object.getSystemName(), length);
//                                      });
//     }
//
// opens the call's scope trace on the stream given ("Comm-API", or "Comm-SPI" for the plain forms of
// the environment, further-system, return-code and verify calls), whose exit record shows the code
// returned; resets the error object of the call's error handle (calls that take one); checks the
// out-pointer of a call that returns a number first (4014); turns the handle into the object with a
// use count (4010); runs the operation; gives the use count back on every path; and on a failure
// copies the process-wide messages into the error object. The frame holds no lock of its own: the use
// count keeps the object alive while another thread deletes it.
//
// An ANSI call converts its name and address arguments to OEM copies (null stays null; a failed
// conversion is the result and the plain form is not called), calls the plain form with them, and on
// success converts the plain form's text output from OEM to ANSI in place. User IDs and passwords are
// not among the converted arguments. Plain forms follow the text rule of service/api_text_forms.h.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "comm/comm_codes.h"
#include "comm/pi_co_system.h"
#include "platform/nl_trn.h"
#include "service/api_text_forms.h"
#include "service/call_frame.h"
#include "service/error_handles.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"

namespace hlx::comm {

// What the frame does besides the operation: SystemCall::on(system), for a call that takes an error
// handle .withErrorHandle(handle), for a call whose out-pointer is checked first .outFirst(out).
struct SystemCall {
    static SystemCall on(uint32_t system) {
        SystemCall call;
        call.system = system;
        return call;
    }
    SystemCall& withErrorHandle(uint32_t handle) {
        errorHandle = handle;
        return *this;
    }
    SystemCall& outFirst(const void* pointer) {
        checkOut = true;
        out = pointer;
        return *this;
    }

    uint32_t system = 0;                  // the system handle
    std::optional<uint32_t> errorHandle;  // set for the calls that take an error handle
    bool checkOut = false;                // the out-pointer is checked before the lookup
    const void* out = nullptr;
};

// The use count of one call, given back when the call leaves.
class SystemUse {
  public:
    explicit SystemUse(PiCoSystem* object) : object_(object) {}
    ~SystemUse() {
        if (object_ != nullptr) PiCoSystem::releaseObject(object_);
    }
    SystemUse(const SystemUse&) = delete;
    SystemUse& operator=(const SystemUse&) = delete;

  private:
    PiCoSystem* object_;
};

// Runs operation(PiCoSystem&) in the frame of a plain or wide call named `name` on `stream`.
template <uint32_t N, class Operation>
uint32_t systemCall(TraceStream& stream, const char (&name)[N], const SystemCall& call, Operation&& operation) {
    hlx::service::CallFrameRc frame(stream, name);
    return traced(frame, [&]() -> uint32_t {
        SvMessage* error = nullptr;
        if (call.errorHandle) resetErrHandle(*call.errorHandle, &error);
        const uint32_t rc = [&]() -> uint32_t {
            if (call.checkOut && call.out == nullptr) return rc::kNullPointer;
            PiCoSystem* object = nullptr;
            if (uint32_t found = PiCoSystem::getObject(call.system, &object)) return found;
            SystemUse use(object);
            return std::forward<Operation>(operation)(*object);
        }();
        if (rc != 0 && error != nullptr) error->copyMessageList();
        return rc;
    });
}

// Runs plain(const std::array<const char*, K>& oemTexts) in the frame of an ANSI call named `name`:
// the texts are given as ANSI and handed on as OEM copies; each buffer of `outputs` (null: none) holds
// the plain form's text output, converted from OEM to ANSI in place when the plain form succeeded.
template <uint32_t N, size_t K, class Plain>
uint32_t ansiCall(TraceStream& stream, const char (&name)[N], const std::array<const char*, K>& ansiTexts,
                  std::initializer_list<char*> outputs, Plain&& plain) {
    hlx::service::CallFrameRc frame(stream, name);
    return traced(frame, [&]() -> uint32_t {
        std::array<std::unique_ptr<char[]>, K> copies;
        std::array<const char*, K> oemTexts{};
        for (size_t i = 0; i < K; ++i) {
            if (ansiTexts[i] == nullptr) continue;
            if (uint32_t rc = copyAnsiToOem(ansiTexts[i], copies[i], nullptr)) return rc;
            oemTexts[i] = copies[i].get();
        }
        const uint32_t rc = std::forward<Plain>(plain)(oemTexts);
        if (rc == 0) {
            for (char* output : outputs) {
                if (output != nullptr) NlTrnOemToChar(output, output, nullptr);
            }
        }
        return rc;
    });
}

}  // namespace hlx::comm
