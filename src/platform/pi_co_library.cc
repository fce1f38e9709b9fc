/*
 * Loads a library by narrow or wide name and looks up its entries, turning each failure into an
 * error number that is both traced and returned. The load methods set module_ first and then let
 * loaded judge the outcome from it and from the last error, so nothing may disturb that error in
 * between. Lookups use whatever module the latest load left, including none.
 */
#include "platform/pi_co_library.h"

#include <optional>
#include <string>

#include "os/last_error.h"
#include "os/module.h"
#include "os/win_errors.h"
#include "platform/object_names.h"
#include "platform/pi_string.h"
#include "service/trace_stream.h"

uint32_t PiCoLibrary::loaded(const char* shownName) {
    if (module_ != nullptr) return 0;
    // Read before tracing, since writing to the stream may itself change the last error.
    uint32_t error = hlx::os::getLastError();
    if (TraceStream::isTraceActive()) {
        dTraceCommSystem << "picoos:LoadLibrary:" << shownName << " rc=" << error << std::endl;
    }
    return error;
}

uint32_t PiCoLibrary::LoadLibrary(const char* fileName) {
    if (fileName == nullptr) {
        module_ = nullptr;
        hlx::os::setLastError(hlx::os::err::kModNotFound);
        return loaded("");
    }
    module_ = hlx::os::loadLibraryByFileName(fileName);
    return loaded(fileName);
}

uint32_t PiCoLibrary::LoadLibraryW(const char16_t* fileName) {
    std::optional<std::string> name = fileName != nullptr ? hlx::platform::utf8FromWide(fileName) : std::nullopt;
    // A null name and a failed conversion both end here. Clearing module_ keeps loaded from taking
    // an earlier library for success.
    if (!name) {
        module_ = nullptr;
        hlx::os::setLastError(hlx::os::err::kModNotFound);
        return loaded("");
    }
    module_ = hlx::os::loadLibraryByFileName(*name);
    return loaded(name->c_str());
}

uint32_t PiCoLibrary::GetProcAddress(const char* entryName, void** entryAddress) {
    void* address = hlx::os::getProcAddress(module_, entryName);
    if (entryAddress != nullptr) *entryAddress = address;
    if (address != nullptr) return 0;
    uint32_t error = hlx::os::getLastError();
    if (TraceStream::isTraceActive()) dTraceCommSystem << "picoos:GetProcAddress: rc=" << error << std::endl;
    return error;
}

uint32_t PiCoLibrary::GetProcAddressW(const char16_t* entryName, void** entryAddress) {
    PiString name = entryName != nullptr ? PiWString(entryName).toNarrow() : PiString();
    return GetProcAddress(name.c_str(), entryAddress);
}
