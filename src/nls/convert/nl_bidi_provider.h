// The host bidirectional transform as the converter core reaches it: national language support,
// a layer above, registers it when the library loads (nls/nls_providers.cc). With none registered
// the bidirectional routines answer as for a CCSID outside the transform's list (6101).
#pragma once

#include <cstdint>

// The signature of nlHostBidiTransform (nls/bidi/nl_host_bidi_transform.h).
using NlBidiTransform = void (*)(int32_t sourceCcsid, uint32_t* sourceStringType, const uint8_t* source,
                                 uint32_t sourceLength, int32_t targetCcsid, uint32_t* targetStringType,
                                 uint32_t targetLength, uint8_t* target, uint32_t* outputLength,
                                 uint32_t* reservedCount, uint32_t* result);

// Registers the transform (null: none); returns the previous one. Register at load or in tests only.
NlBidiTransform nlSetBidiTransform(NlBidiTransform transform);
NlBidiTransform nlRegisteredBidiTransform();
