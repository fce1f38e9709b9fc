// The order in which the library's process-wide objects are built at load (and, reversed, destroyed
// at unload), whatever the order in which the linker places their files.
//
// Every namespace-scope object of the library whose construction runs code takes its priority from
// here with __attribute__((init_priority(...))); objects of one step live in one file, in the order of
// the step. The load hook of the shared library runs after all of them. Anything else that needs a
// process-wide object builds it on first use (a function-local static).
#pragma once

namespace hlx::init {

// The provider interfaces that higher layers register for the layers below them (entry/providers.cc):
// before every other step, so that no constructor of the table reaches a lower layer's seam unserved.
inline constexpr int kProviderRegistrations = 900;
// The built-in module of the security package stand-in (os/sspi.cc), before every object that may
// hold a load of it.
inline constexpr int kBuiltInModules = 950;
inline constexpr int kSiblingModuleTables = 1000;     // ordinal tables of the in-library sibling stand-ins
inline constexpr int kHelpFileStrings = 1001;         // subsystem 9
inline constexpr int kSysListHandles = 1002;          // handle tables
inline constexpr int kIpcConnectionTables = 1003;
inline constexpr int kLangFindHandles = 1004;
inline constexpr int kServiceHandleTables = 1005;     // message texts ... errHandles, in that order
inline constexpr int kSecurityObjHandles = 1006;
inline constexpr int kOpeProcessHolder = 1007;
inline constexpr int kPathCacheLock = 1008;
inline constexpr int kTraceStreams = 1009;            // the seven component streams
inline constexpr int kProductConfig = 1010;
inline constexpr int kNlsSettings = 1011;
inline constexpr int kKerberosState = 1012;
inline constexpr int kMessageDllHolders = 1013;       // hlxComMsgDll, then hlxMsgbDll
inline constexpr int kPasswordProtection = 1014;
inline constexpr int kTransportState = 1015;
inline constexpr int kSystemObjectList = 1016;
inline constexpr int kXaRmidMap = 1017;
inline constexpr int kNlsCaches = 1018;
inline constexpr int kServiceSettingsStrings = 1019;
inline constexpr int kMessageListContainer = 1020;
inline constexpr int kCommTraceFile = 1021;
// The converter cache, after the table cache (kNlsCaches) that its converters hold tables of, so that
// it is destroyed first.
inline constexpr int kNlsConverterCache = 1022;
// Objects that no step of the table names, built after the table.
inline constexpr int kLibraryOther = 1100;
// The end of static construction: keys built before it (or after its destruction, at the start of
// static destruction) read no active environment, so that no constructor of this table opens a
// registry key.
inline constexpr int kStaticConstructionDone = 65000;

}  // namespace hlx::init
