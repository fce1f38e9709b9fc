/*
 * Offers C functions for writing trace records through numeric handles. A caller creates a handle,
 * may change its product or component, logs through it and finally deletes it. Create, set and
 * delete pass the matching table to shared forms from hlx::service::calls, while logging goes
 * through the two local helpers, which turn the number into an object and then test whether
 * tracing is on.
 */
#include "service/settings/trace_handle_calls.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "os/code_pages.h"
#include "platform/handle_tables.h"
#include "service/entry_exit_trace.h"
#include "service/handle_call_forms.h"
#include "service/trace_stream.h"

namespace {

using hlx::service::calls::createHandle;
using hlx::service::calls::createHandleW;
using hlx::service::calls::deleteHandle;
using hlx::service::calls::kInvalidHandle;
using hlx::service::calls::setComponent;
using hlx::service::calls::setProduct;

uint32_t logTraceData(uint32_t handle, const void* data, uint32_t length) {
    TraceStream* stream = traceDataHandles.get(handle);
    // The lookup comes before the activity test, so an unknown handle is reported even while
    // tracing is off.
    if (stream == nullptr) return kInvalidHandle;
    // Nothing from writeData is passed on: once the handle is found, the caller gets 0 whether or
    // not data was written.
    if (TraceStream::isTraceActive()) stream->writeData(data, length);
    return 0;
}

// T is deduced from the table, so one body serves both the API and the SPI handles; their object
// types must both offer logEntry and logExit with these arguments.
template <typename T>
uint32_t logEntryExit(HandleTable<T>& table, uint32_t handle, uint8_t direction, uint8_t identifier,
                      const void* data, uint32_t length) {
    T* object = table.get(handle);
    if (object == nullptr) return kInvalidHandle;
    // This switch does not depend on the handle, so API and SPI records are turned on and off
    // together.
    if (!EntryExitTraceBase::isEntryExitActive()) return 0;
    // Any direction other than kEntry is logged as an exit; the callers below pass just kEntry or
    // kExit.
    if (direction == EntryExitTraceBase::kEntry) {
        object->logEntry(identifier, data, length);
    } else {
        object->logExit(identifier, data, length);
    }
    return 0;
}

}  // namespace

extern "C" {

// C linkage rules out overloads, which is why the wide-text forms need names of their own with a W
// suffix.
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
// The data is an untyped pointer with a length and is handed on without conversion, so this form
// does exactly what the one without the W does.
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
// The function called fixes the direction, so a caller supplies only the identifier and the data,
// and both reach logEntry unchanged.
uint32_t hlxSV_LogAPIEntry(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceAPIHandles, handle, EntryExitTraceBase::kEntry, identifier, data, length);
}
uint32_t hlxSV_LogAPIEntryW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceAPIHandles, handle, EntryExitTraceBase::kEntry, identifier, data, length);
}
uint32_t hlxSV_LogAPIExit(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceAPIHandles, handle, EntryExitTraceBase::kExit, identifier, data, length);
}
uint32_t hlxSV_LogAPIExitW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length) {
    return logEntryExit(traceAPIHandles, handle, EntryExitTraceBase::kExit, identifier, data, length);
}

// The SPI calls repeat the API set on a separate table. A handle must go back to the family that
// created it, because its number is looked up only in that family's table.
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
