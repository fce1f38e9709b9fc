// The toolkit's key-management library of the build, loaded as another program of the machine would
// load it, to make and inspect key databases for the tests.
#pragma once

#include "os/module.h"
#include "os/toolkit/tsq_toolkit.h"

namespace hlx::test {

struct KeyManagement {
    void* library = hlx::os::loadLibraryFile(HLX_TOOLKIT_DIR "/libtsq7km.so");
    ~KeyManagement() { hlx::os::freeLibrary(library); }
    template <class F>
    F entry(const char* name) {
        return reinterpret_cast<F>(hlx::os::getProcAddress(library, name));
    }
};

}  // namespace hlx::test
