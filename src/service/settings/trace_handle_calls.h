// The hlxSV_ trace-handle calls: applications and sibling modules write trace data (detail trace) and
// API or SPI entry/exit records through handles of the three trace-handle tables.
//
// Results: 0 success, 6 the handle is not registered, 8 no object could be made, 4014 the out pointer
// is null. The log calls write only while their log is active (the detail or communications trace for
// trace data, the entry/exit trace for API and SPI handles) and return 0 otherwise too. Product and
// component keep at most 32 characters; a null text leaves them unchanged. A handle must not be
// deleted while another thread still logs through it. These calls write no scope trace.
#pragma once

#include <cstdint>

#include "os/win_types.h"

extern "C" {

HLX_EXPORT uint32_t hlxSV_CreateTraceDataHandle(const char* product, const char* component, uint32_t* handle);
// The texts are converted with the ANSI code page; one that does not convert counts as null.
HLX_EXPORT uint32_t hlxSV_CreateTraceDataHandleW(const char16_t* product, const char16_t* component,
                                                 uint32_t* handle);
HLX_EXPORT uint32_t hlxSV_DeleteTraceDataHandle(uint32_t handle);
HLX_EXPORT uint32_t hlxSV_SetTraceProduct(uint32_t handle, const char* product);
HLX_EXPORT uint32_t hlxSV_SetTraceComponent(uint32_t handle, const char* component);
HLX_EXPORT uint32_t hlxSV_LogTraceData(uint32_t handle, const void* data, uint32_t length);
HLX_EXPORT uint32_t hlxSV_LogTraceDataW(uint32_t handle, const void* data, uint32_t length);

HLX_EXPORT uint32_t hlxSV_CreateTraceAPIHandle(const char* product, const char* component, uint32_t* handle);
HLX_EXPORT uint32_t hlxSV_CreateTraceAPIHandleW(const char16_t* product, const char16_t* component,
                                                uint32_t* handle);
HLX_EXPORT uint32_t hlxSV_DeleteTraceAPIHandle(uint32_t handle);
HLX_EXPORT uint32_t hlxSV_SetAPIProduct(uint32_t handle, const char* product);
HLX_EXPORT uint32_t hlxSV_SetAPIComponent(uint32_t handle, const char* component);
HLX_EXPORT uint32_t hlxSV_LogAPIEntry(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_EXPORT uint32_t hlxSV_LogAPIEntryW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_EXPORT uint32_t hlxSV_LogAPIExit(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_EXPORT uint32_t hlxSV_LogAPIExitW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);

HLX_EXPORT uint32_t hlxSV_CreateTraceSPIHandle(const char* product, const char* component, uint32_t* handle);
HLX_EXPORT uint32_t hlxSV_CreateTraceSPIHandleW(const char16_t* product, const char16_t* component,
                                                uint32_t* handle);
HLX_EXPORT uint32_t hlxSV_DeleteTraceSPIHandle(uint32_t handle);
HLX_EXPORT uint32_t hlxSV_SetSPIProduct(uint32_t handle, const char* product);
HLX_EXPORT uint32_t hlxSV_SetSPIComponent(uint32_t handle, const char* component);
HLX_EXPORT uint32_t hlxSV_LogSPIEntry(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_EXPORT uint32_t hlxSV_LogSPIEntryW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_EXPORT uint32_t hlxSV_LogSPIExit(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);
HLX_EXPORT uint32_t hlxSV_LogSPIExitW(uint32_t handle, uint8_t identifier, const void* data, uint32_t length);

}  // extern "C"
