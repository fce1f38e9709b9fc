/*
 * Answers questions about the installed product and its machine through exported C calls that
 * return a code or a small number. The fix level has one reader, productFixLevel; the A and W
 * calls go through the exported plain call and then convert its text inside the caller's own
 * buffer. Version numbers are configuration texts parsed by decimalTextToInt, while the
 * architecture and administrator calls ask the operating system and open no call frame.
 */
#include "admin/product_facts.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "admin/admin_text.h"
#include "config/product_config.h"
#include "os/system_info.h"
#include "os/win_errors.h"
#include "platform/nl_trn.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace hlx::admin {

namespace {

uint32_t productFixLevel(char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kNullPointer;
    const PiString fixLevel = theProductConfig.getCurrentFixLevel();
    return copyOut<char>(fixLevel, buffer, size, SizeReport::kAlways);
}

}  // namespace

int32_t decimalTextToInt(const char* text) {
    if (text == nullptr) return 0;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    // 2147483648, one past the largest int32_t, is also the magnitude of the smallest, so one
    // limit serves both signs. Clamping after each digit keeps value * 10 + 9 far inside 64 bits
    // however long the text is.
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > kLimit) value = kLimit;
    }
    // "-2147483648" comes out exactly; without the minus the limit is one too many, so
    // "2147483648" and "99999999999" both give 2147483647.
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value >= kLimit ? kLimit - 1 : value);
}

}  // namespace hlx::admin

using namespace hlx::admin;

extern "C" {

uint32_t hlxAD_GetProductFixLevel(char* buffer, uint32_t* size) {
    hlx::service::CallFrameRc frame(dTraceConfig, "GetProductFixLevel");
    return traced(frame, [&]() -> uint32_t {
        return productFixLevel(buffer, size);
    });
}

uint32_t hlxAD_GetProductFixLevelA(char* buffer, uint32_t* size) {
    hlx::service::CallFrameRc frame(dTraceConfig, "GetProductFixLevelA");
    return traced(frame, [&]() -> uint32_t {
        uint32_t rc = hlxAD_GetProductFixLevel(buffer, size);
        if (rc == kOk) NlTrnOemToChar(buffer, buffer, nullptr);
        return rc;
    });
}

uint32_t hlxAD_GetProductFixLevelW(char16_t* buffer, uint32_t* size) {
    hlx::service::CallFrameRc frame(dTraceConfig, "GetProductFixLevelW");
    return traced(frame, [&]() -> uint32_t {
        uint32_t rc = 0;
        // The plain call overwrites *size with the needed count, so the room has to be remembered
        // here for the widening.
        const uint32_t capacity = size != nullptr ? *size : 0;
        // The narrow text lands in the caller's buffer first, then is widened in place.
        char* bytes = reinterpret_cast<char*>(buffer);
        rc = hlxAD_GetProductFixLevel(bytes, size);
        // The plain call counted one byte per character, but wide text takes two: 8 needed
        // characters are reported as 16 bytes.
        if (rc == kBufferTooSmall && size != nullptr) {
            *size *= 2;
            return rc;
        }
        if (rc == kOk) rc = widenInPlace(bytes, capacity, size, 0);
        return rc;
    });
}

uint32_t hlxAD_GetClientVersion(int32_t* version, int32_t* release, int32_t* modificationLevel) {
    hlx::service::CallFrameRc frame(dTraceConfig, "GetClientVersion");
    return traced(frame, [&]() -> uint32_t {
        // All three pointers are checked before the first write, so a null one leaves the other
        // two results untouched.
        if (version == nullptr || release == nullptr || modificationLevel == nullptr) return kNullPointer;
        *version = decimalTextToInt(theProductConfig.getVersion().c_str());
        *release = decimalTextToInt(theProductConfig.getRelease().c_str());
        *modificationLevel = decimalTextToInt(theProductConfig.getModificationLevel().c_str());
        return kOk;
    });
}

uint32_t hlxAD_ProcessorArchitecture() {
    uint32_t architecture = 0;
    // A failed query gives the same 1 as an architecture not named below.
    if (!hlx::os::getNativeProcessorArchitecture(&architecture)) return 1;
    switch (architecture) {
        case hlx::os::kProcessorArchitectureIa64:
        case hlx::os::kProcessorArchitectureIa32OnWin64:
            return 3;
        case hlx::os::kProcessorArchitectureAmd64:
            return 2;
        default:
            return 1;
    }
}

uint32_t hlxAD_IsUserAdministrator(uint32_t* isAdministrator) {
    if (isAdministrator == nullptr) return hlx::os::err::kInvalidParameter;
    std::vector<std::string> groups;
    // A failed query gives flag 0 together with its own code, so only the code tells "not an
    // administrator" from "could not find out".
    const uint32_t rc = hlx::os::getTokenGroupSids(&groups);
    uint32_t flag = 0;
    if (rc == 0) {
        for (const std::string& sid : groups) {
            if (sid == hlx::os::kAdministratorsSid) {
                flag = 1;
                break;
            }
        }
    }
    *isAdministrator = flag;
    return rc;
}

}  // extern "C"
