// The return codes of national language support's families; the shared codes come from
// platform/return_codes.h.
#pragma once

#include <cstdint>

#include "platform/return_codes.h"

namespace hlx::nls::rc {

using hlx::rc::kInvalidHandle;
using hlx::rc::kInvalidParameter;
using hlx::rc::kNullPointer;
inline constexpr uint32_t kMenuNotLoaded = 6001;           // dialog sizing: the menu cannot be loaded
inline constexpr uint32_t kNoTextModule = 6002;            // dialog sizing: no module holds the texts
inline constexpr uint32_t kNoLanguageInstalled = 6205;
inline constexpr uint32_t kNoHostCcsidForCodePage = 6206;  // the table has no row for the ANSI code page

}  // namespace hlx::nls::rc
