// The system lists of the hlxCO_ calls: a snapshot of the systems configured in one environment, read
// front to back through a list handle (an index into sysListHandles, never 0), and the routines the
// list, environment and hlxSY_ calls share.
//
// A list is filled once, when it is made, and never changes afterwards; its read position only moves
// forward, one name per successful read. The table hands its handle out under its own mutex; lookups
// take no lock and stay safe while another thread grows the table. A list has no lock of its own:
// one handle must not be read or deleted by two threads at once, which is the caller's duty. A
// delete takes the list out of its slot (HandleTable::take), so of two deletes of one handle exactly
// one destroys it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pi_string.h"

class SvMessage;

class SysNameList {
  public:
    std::vector<PiWString> names;  // as the configuration delivered them
    size_t readPosition = 0;       // the name the next read returns
};

namespace hlx::comm {

// Records a message of the communications message library under the component "Communication",
// class 0, not printed, into the error object when one is given; up to five substitution texts (%1 to
// %5, null for the missing ones).
void logCommunicationMessage(SvMessage* error, uint32_t messageId, const char* text1 = nullptr,
                             const char* text2 = nullptr, const char* text3 = nullptr, const char* text4 = nullptr,
                             const char* text5 = nullptr);
// Message 4011 for the bad parameter at `position` (1 to 4) of the call named `callName`.
void logParameterError(SvMessage* error, uint32_t position, const char* callName);

// Whether the system is configured in the environment (null or empty: the active one). The test that
// PiCoSystem::create makes and hlxCO_IsSystemConfigured answers; a null or empty name is not
// configured. The narrow form takes text in the thread's ANSI code page.
bool systemIsConfigured(const char* systemName, const char* environment);
bool systemIsConfiguredW(const char16_t* systemName, const char16_t* environment);

}  // namespace hlx::comm

// Makes a list of the systems of the environment (null: the active one; the narrow name in the OEM
// code page) and hands out its handle. The error handle is reset first; a null out handle gives 4014
// with message 4011 "1" and callName into its error object, an unallocatable list 8 (message 8); a
// failure of the configuration leaves no list and the handle unwritten.
uint32_t createSysListHandle(uint32_t* handle, uint32_t errorHandle, const char* environment, const char* callName);
uint32_t createSysListHandleW(uint32_t* handle, uint32_t errorHandle, const char16_t* environment,
                              const char* callName);

// The shared bodies of ANSI list calls: kind 0 hlxCO_GetConnectedSysName, kind 1 hlxCO_GetEnvironmentName
// with the buffer converted from OEM to ANSI in place on success; kind 2 hlxCO_IsSystemConfigured, kind
// 3 hlxCO_IsSystemConnected of the OEM copy of the ANSI name (0 for another kind or a failed copy).
uint32_t getSysTextAnsi(uint32_t kind, char* buffer, uint32_t* length, uint32_t third);
uint32_t testSystemAnsi(uint32_t kind, const char* ansiName);
