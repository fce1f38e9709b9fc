// Helpers of the communication values (their return codes: config/config_codes.h): names in either text form, the
// "Time Stamps" sub-key path, and bounded copies into callers' buffers.
#pragma once

#include <cstdint>
#include <cstring>

#include "config/config_codes.h"
#include "platform/pi_string.h"
#include "platform/wiped_bytes.h"

namespace hlx::config {

inline constexpr const char16_t* kTimeStampsKey = u"Time Stamps";

// A name given in either form, as wide text (narrow text converted with the ANSI code page).
inline PiWString wideOf(const char* text) { return PiString(text).toWide(); }
inline PiWString wideOf(const char16_t* text) { return PiWString(text); }

// "Time Stamps\<system>", and "\<user>" when a user is given; false when the path with its
// terminator does not fit PiCoCommCfg's path buffer of 530 characters.
bool timeStampsPath(const PiWString& system, const PiWString* user, PiWString* path);

// Copies the text and a terminator into a caller's buffer of `capacity` characters (bytes for the
// narrow form, which converts with the ANSI code page). False, writing nothing, when it does not fit.
// The narrow copy made on the way is wiped.
bool copyOut(const PiWString& text, char16_t* out, uint32_t capacity);
bool copyOut(const PiWString& text, char* out, uint32_t capacity);

// Wipes a string's characters (clear passwords).
template <class Text>
void wipe(Text& text) {
    hlx::platform::wipeText(text);
}

}  // namespace hlx::config
