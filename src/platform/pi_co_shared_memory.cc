/*
 * Creates or opens a mapping by name and keeps what came of it in plain members. The constructor
 * gets the mapping first and takes ownership last, so each failed path leaves a null view, size 0
 * and the Windows error. The destructor deletes the mapping, and the view pointer is dead from
 * then on.
 */
#include "platform/pi_co_shared_memory.h"

#include <optional>
#include <string>

#include "os/last_error.h"
#include "os/named_objects.h"
#include "os/win_errors.h"
#include "platform/object_names.h"

PiCoSharedMemory::PiCoSharedMemory(uint32_t mode, const char* name, uint32_t size) {
    // An empty optional means the conversion failed; a null name becomes an empty string, which
    // kCreate accepts and the open modes refuse.
    std::optional<std::string> utf8 = name != nullptr ? hlx::platform::utf8FromAnsi(name) : std::string();
    std::unique_ptr<hlx::os::NamedMapping> mapping;
    bool existed = false;
    if (!utf8) {
        hlx::os::setLastError(hlx::os::err::kNoUnicodeTranslation);
    } else if (mode == kCreate) {
        mapping = hlx::os::NamedMapping::create(*utf8, size, &existed);
    } else if (utf8->empty()) {
        hlx::os::setLastError(hlx::os::err::kInvalidParameter);  // nothing to open without a name
    } else {
        mapping = hlx::os::NamedMapping::open(*utf8);
    }
    if (mapping == nullptr) {
        lastError_ = hlx::os::getLastError();
        return;
    }
    lastError_ = existed ? hlx::os::err::kAlreadyExists : hlx::os::err::kSuccess;
    created_ = mode == kCreate && !existed ? 1 : 0;
    view_ = mapping->data();
    // Any mode other than 1 and 2 ends up read-only, not just kOpenForReading.
    if (mode != kCreate && mode != kOpenForWriting) {
        // Opened for reading: this process's view of the block is read-only.
        mapping->protectReadOnly();
    }
    mapping_ = mapping.release();
}

PiCoSharedMemory::~PiCoSharedMemory() {
    view_ = nullptr;
    delete mapping_;
    mapping_ = nullptr;
}

uint64_t PiCoSharedMemory::size() const { return mapping_ != nullptr ? mapping_->size() : 0; }
