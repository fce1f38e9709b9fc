/*
 * Gives C callers trace objects by number: a create call builds an object, names its product and
 * component and puts it in one of three handle tables, and later calls look it up by handle to
 * rename it, log through it or delete it. The extern "C" functions do little more than choose the
 * table and, for API and SPI logging, entry or exit; the helpers above them do the work. The
 * result is 0 or one of the three codes below, and a log call made while its trace is off still
 * returns 0 for a valid handle.
 */
#include "service/trace_handle_calls.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "os/code_pages.h"
#include "platform/handle_tables.h"
#include "service/entry_exit_trace.h"
#include "service/trace_stream.h"

namespace {

constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kOutOfMemory = 8;
constexpr uint32_t kNullPointer = 4014;

// The ANSI text of a wide one; nothing for null or a text that does not convert (a character that
// the code page lacks).
std::optional<std::string> toAnsi(const char16_t* text) {
    // Null stays apart from empty text, which comes back as an empty string, so the caller can
    // pass null on as null.
    if (text == nullptr) return std::nullopt;
    if (text[0] == u'\0') return std::string();
    hlx::os::BOOL usedDefault = 0;
    // The length -1 makes the count include the terminator, and usedDefault reports a character
    // that had to be replaced.
    int32_t needed = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, -1, nullptr, 0, nullptr, &usedDefault);
    if (needed <= 0 || usedDefault != 0) return std::nullopt;
    // Room for the terminator too, which the resize below cuts off: "NLS" needs 4 bytes and ends
    // as a string of length 3.
    std::string out(static_cast<size_t>(needed), '\0');
    if (hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, -1, out.data(), needed, nullptr, nullptr) <= 0) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(needed) - 1);
    return out;
}

// The pointer belongs to the optional, which must outlive its use.
const char* orNull(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

// The unique_ptr owns the new object until the table has it, so a failed add frees it. On a
// failure the caller's handle variable is left as it was.
template <typename T>
uint32_t createHandle(HandleTable<T>& table, const char* product, const char* component, uint32_t* handle) {
    if (handle == nullptr) return kNullPointer;
    std::unique_ptr<T> object(new (std::nothrow) T());
    if (!object) return kOutOfMemory;
    object->setProduct(product);
    object->setComponent(component);
    try {
        *handle = table.add(object.get());
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    // The table holds the pointer now; without the release the object would be deleted on return
    // and the handle would lead to freed memory.
    object.release();
    return 0;
}

// A name that is null or does not convert is passed on as null and does not fail the call. The
// converted strings live in this frame until createHandle has returned.
template <typename T>
uint32_t createHandleW(HandleTable<T>& table, const char16_t* product, const char16_t* component,
                       uint32_t* handle) {
    if (handle == nullptr) return kNullPointer;
    std::optional<std::string> narrowProduct = toAnsi(product);
    std::optional<std::string> narrowComponent = toAnsi(component);
    return createHandle(table, orNull(narrowProduct), orNull(narrowComponent), handle);
}

// take, unlike the get used by the other helpers, hands the object over, and it is destroyed here.
// An unknown handle gives 6 and deletes nothing.
template <typename T>
uint32_t deleteHandle(HandleTable<T>& table, uint32_t handle) {
    T* object = table.take(handle);
    if (object == nullptr) return kInvalidHandle;
    delete object;
    return 0;
}

template <typename T>
uint32_t setProduct(HandleTable<T>& table, uint32_t handle, const char* product) {
    T* object = table.get(handle);
    if (object == nullptr) return kInvalidHandle;
    object->setProduct(product);
    return 0;
}

template <typename T>
uint32_t setComponent(HandleTable<T>& table, uint32_t handle, const char* component) {
    T* object = table.get(handle);
    if (object == nullptr) return kInvalidHandle;
    object->setComponent(component);
    return 0;
}

// The handle is checked before the trace state, so a bad handle gives 6 even with tracing off.
// With tracing on, null data adds no bytes but still ends the record.
uint32_t logTraceData(uint32_t handle, const void* data, uint32_t length) {
    TraceStream* stream = traceDataHandles.get(handle);
    if (stream == nullptr) return kInvalidHandle;
    if (TraceStream::isTraceActive()) stream->writeData(data, length);
    return 0;
}

template <typename T>
uint32_t logEntryExit(HandleTable<T>& table, uint32_t handle, uint8_t direction, uint8_t identifier,
                      const void* data, uint32_t length) {
    T* object = table.get(handle);
    if (object == nullptr) return kInvalidHandle;
    if (!EntryExitTraceBase::isEntryExitActive()) return 0;
    // A direction other than kEntry is logged as an exit.
    if (direction == EntryExitTraceBase::kEntry) {
        object->logEntry(identifier, data, length);
    } else {
        object->logExit(identifier, data, length);
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t hlxSV_CreateTraceDataHandle(const char* product, const char* component, uint32_t* handle) {
    return createHandle(traceDataHandles, product, component, handle);
}
uint32_t hlxSV_CreateTraceDataHandleW(const char16_t* product, const char16_t* component, uint32_t* handle) {
    return createHandleW(traceDataHandles, product, component, handle);
}
uint32_t hlxSV_DeleteTraceDataHandle(uint32_t handle) { return deleteHandle(traceDataHandles, handle); }
uint32_t hlxSV_SetTraceProduct(uint32_t handle, const char* product) {
    return setProduct(traceDataHandles, handle, product);
}
uint32_t hlxSV_SetTraceComponent(uint32_t handle, const char* component) {
    return setComponent(traceDataHandles, handle, component);
}
uint32_t hlxSV_LogTraceData(uint32_t handle, const void* data, uint32_t length) {
    return logTraceData(handle, data, length);
}
// The data is untyped and length counts bytes, so the wide form has nothing to convert and does
// the same as hlxSV_LogTraceData.
uint32_t hlxSV_LogTraceDataW(uint32_t handle, const void* data, uint32_t length) {
    return logTraceData(handle, data, length);
}

uint32_t hlxSV_CreateTraceAPIHandle(const char* product, const char* component, uint32_t* handle) {
    return createHandle(traceAPIHandles, product, component, handle);
}
uint32_t hlxSV_CreateTraceAPIHandleW(const char16_t* product, const char16_t* component, uint32_t* handle) {
    return createHandleW(traceAPIHandles, product, component, handle);
}
uint32_t hlxSV_DeleteTraceAPIHandle(uint32_t handle) { return deleteHandle(traceAPIHandles, handle); }
uint32_t hlxSV_SetAPIProduct(uint32_t handle, const char* product) {
    return setProduct(traceAPIHandles, handle, product);
}
uint32_t hlxSV_SetAPIComponent(uint32_t handle, const char* component) {
    return setComponent(traceAPIHandles, handle, component);
}
uint32_t hlxSV_LogAPIEntry(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceAPIHandles, handle, EntryExitTraceBase::kEntry, identifier, data, length);
}
// Same as the narrow call: the data passes through unconverted.
uint32_t hlxSV_LogAPIEntryW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceAPIHandles, handle, EntryExitTraceBase::kEntry, identifier, data, length);
}
uint32_t hlxSV_LogAPIExit(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceAPIHandles, handle, EntryExitTraceBase::kExit, identifier, data, length);
}
uint32_t hlxSV_LogAPIExitW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceAPIHandles, handle, EntryExitTraceBase::kExit, identifier, data, length);
}

// The SPI calls mirror the API calls above with a table of their own, so a handle must be used
// with the family that created it.
uint32_t hlxSV_CreateTraceSPIHandle(const char* product, const char* component, uint32_t* handle) {
    return createHandle(traceSPIHandles, product, component, handle);
}
uint32_t hlxSV_CreateTraceSPIHandleW(const char16_t* product, const char16_t* component, uint32_t* handle) {
    return createHandleW(traceSPIHandles, product, component, handle);
}
uint32_t hlxSV_DeleteTraceSPIHandle(uint32_t handle) { return deleteHandle(traceSPIHandles, handle); }
uint32_t hlxSV_SetSPIProduct(uint32_t handle, const char* product) {
    return setProduct(traceSPIHandles, handle, product);
}
uint32_t hlxSV_SetSPIComponent(uint32_t handle, const char* component) {
    return setComponent(traceSPIHandles, handle, component);
}
uint32_t hlxSV_LogSPIEntry(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceSPIHandles, handle, EntryExitTraceBase::kEntry, identifier, data, length);
}
uint32_t hlxSV_LogSPIEntryW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceSPIHandles, handle, EntryExitTraceBase::kEntry, identifier, data, length);
}
uint32_t hlxSV_LogSPIExit(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceSPIHandles, handle, EntryExitTraceBase::kExit, identifier, data, length);
}
uint32_t hlxSV_LogSPIExitW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceSPIHandles, handle, EntryExitTraceBase::kExit, identifier, data, length);
}

}  // extern "C"
