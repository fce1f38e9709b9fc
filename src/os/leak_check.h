// Objects that the library builds once and never destroys on purpose (tables that static destructors
// may still use at unload). When the library is unloaded they stay behind with nothing pointing at
// them, which the leak checker of the sanitizer build would report: keepForever tells it they are
// meant to stay. Outside the sanitizer build it does nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HLX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HLX_LEAK_CHECKED 1
#endif
#endif
#if HLX_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace hlx::os {

// Returns the object, marked (with what it points to) as meant to outlive the library.
template <typename T>
T* keepForever(T* object) {
#if HLX_LEAK_CHECKED
    if (object != nullptr) __lsan_ignore_object(object);
#endif
    return object;
}

}  // namespace hlx::os
