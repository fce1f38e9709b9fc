// Ope pools and shared storage: memory that the library and the service daemon both map.
//
// A pool is a named mapping "@ope@pool@" + application + "@" + pool name holding many small blocks
// (ope_pool_allocator.h), handed out first fit under the named lock "@ope@poollock@" + application + "@"
// + pool name; a block is known by its data unit index, so it can be found in every process that maps
// the pool. Shared storage is one mapping per use ("@ope@shared@" + application + "@" + name, or
// unnamed), handed to another process by duplicating its handle into it (os/handle_inbox.h).
//
// Every function takes the opeProcessInfo first and returns an opeStatus (ope_types.h). A pool lock
// whose previous holder ended without releasing it is taken (abandoned counts as obtained), and every
// path that took it releases it before it closes anything. Indexes and links in a pool are bounded by
// the unit count of the mapping's real size: a bad one fails with a status (15 with 87 for an index or
// size that names no block, 32767 with 13 for a chain that does not hold), never with a write out of
// bounds.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/ope_types.h"

// Creates the lock and the mapping (the size rounded up to 16 bytes) and formats the pool as one free
// block. 7 when the lock or the mapping exists.
HLX_EXPORT opeStatus opeCreatePool(opeProcessInfo info, const char* poolName, uint32_t size, opePool* pool);
// Opens an existing pool's lock and mapping and maps it; the size word is 16 times the size of the
// pool's first block (at most the mapping's size).
HLX_EXPORT opeStatus opeAttachPool(opeProcessInfo info, const char* poolName, opePool* pool);
HLX_EXPORT opeStatus opeDetachPool(opeProcessInfo info, opePool* pool);

// Allocates a block of `size` bytes: the record's location is its data unit index, *address where its
// bytes lie in this process. 2 when nothing fits (the pool unchanged).
HLX_EXPORT opeStatus opeGetPoolStorage(opeProcessInfo info, opePool pool, uint32_t size, opeSharedStorage* storage,
                                       void** address);
// Frees the record's block; a location that names no used block (freed twice, say) fails with 15.
HLX_EXPORT opeStatus opeFreePoolStorage(opeProcessInfo info, opePool pool, opeSharedStorage* storage);

// Creates and maps shared storage (an empty name: unnamed, shared only by opeGiveSharedStorage).
HLX_EXPORT opeStatus opeAllocSharedStorage(opeProcessInfo info, const char* name, uint32_t size,
                                           opeSharedStorage* storage, void** address);
// Opens and maps existing named shared storage (the size word is not set).
HLX_EXPORT opeStatus opeAttachSharedStorate(opeProcessInfo info, const char* name, opeSharedStorage* storage,
                                            void** address);
// Unmaps and closes shared storage and empties the record.
HLX_EXPORT opeStatus opeFreeSharedStorate(opeProcessInfo info, opeSharedStorage* storage);

// Duplicates the storage's mapping handle into the process of `target` (its first word is the process
// ID): only into a process whose credentials are checked (that process, this user; it must have opened
// its handle inbox). The handle value the target allocated goes into the duplicate word. A process that
// does not exist (or cannot be reached) gives 32767 with the open error; a refused duplication 16.
HLX_EXPORT opeStatus opeGiveSharedStorage(opeProcessInfo info, opeProcessInfo target, opeSharedStorage* storage);

// The address of the storage in this process: with a pool, the pool's view + 16 times the location
// (15 with 87 when the location and size do not lie inside the pool); without, the location itself.
HLX_EXPORT opeStatus opeConvertHandle(opeProcessInfo info, const opePool* pool, opeSharedStorage storage,
                                      void** address);
