// PiNlConversionTable: the conversion table of one CCSID pair, and the process-wide table cache.
//
// The cache hands out one object per pair for the life of the process (until nlTableCacheClear at
// unload). An object is complete when its constructor returns and never changes afterwards: its data
// (the whole file image, layout in nl_table_file_layout.h) is read-only and shared by every converter
// of the pair; null data means the pair has no table, and it is not tried again in this process.
//
// The table is read from "%04x%04x.tbl" in the common writable directory; a missing file is
// downloaded through the system object, and when that fails the copy shipped in the install tree's
// "Shared" folder is copied in. A file is taken only when its size is exactly that of the pair's form
// and, for the double-byte form, its header is the one this client builds (the related single-byte
// table aside): the routines index with the maps and counts it holds. A file that fails is deleted
// (only while the path still names it) and message 2002 is logged. Files are written whole to a
// temporary file and renamed into place, mode 0644 (the directory is shared by every user).
#pragma once

#include <cstdint>
#include <string>

#include "os/win_types.h"

class NlCentralConnection;
class PiCoSystem;
namespace hlx::os {
class SharedFileReader;
}

class PiNlConversionTable {
public:
    PiNlConversionTable(uint32_t sourceCcsid, uint32_t targetCcsid, PiCoSystem* system);
    ~PiNlConversionTable();
    PiNlConversionTable(const PiNlConversionTable&) = delete;
    PiNlConversionTable& operator=(const PiNlConversionTable&) = delete;

    uint32_t sourceCcsid() const { return sourceCcsid_; }
    uint32_t targetCcsid() const { return targetCcsid_; }
    uint32_t tableLength() const { return tableLength_; }
    const uint8_t* tableData() const { return tableData_; }
    const char* fileName() const { return fileName_; }
    PiCoSystem* systemObject() const { return system_; }

    // Reads the table data from the open file; 0 or 6102 (each failure traced).
    uint32_t load(hlx::os::SharedFileReader& file);
    // Writes a downloaded table to the path: the host's table parameter (`length` bytes, its length
    // word already in client order), behind the double-byte header when the source is not
    // single-byte. 0 or 6102.
    uint32_t save(const uint8_t* parameter, uint32_t length, const std::string& path);
    // Fills the 1280-byte double-byte header for a host parameter of `parameterLength` bytes,
    // with the related single-byte table from the cache; 0 or 6102.
    uint32_t initHdr(uint8_t* header, uint32_t parameterLength);

    // Downloads the pair's table from the host into the file at the path (one download of a file name
    // at a time across the user's processes): 0 when the file is there afterwards (written here, or by
    // another process meanwhile), 6102 when it cannot be written, 6104 without a system object or a
    // connection, else the failing step's code.
    uint32_t download(const std::string& path);
    // The central server's attributes, exchanged once per connection; 0 or the transport's code.
    uint32_t exchangeAttributes(NlCentralConnection& connection);
    // One table request and reply, then save; 0 or the failing step's code.
    uint32_t fetch(NlCentralConnection& connection, const std::string& path);

    // Whether `length` bytes are a table image of the pair's form (exact size; the header rebuilt).
    static bool isValidImage(uint32_t sourceCcsid, uint32_t targetCcsid, const uint8_t* data, uint32_t length);
    // The exact size of the host's table parameter of the pair (the file less its double-byte header).
    static uint32_t parameterLength(uint32_t sourceCcsid, uint32_t targetCcsid);

private:
    uint32_t sourceCcsid_;
    uint32_t targetCcsid_;
    uint32_t tableLength_ = 0;
    uint8_t* tableData_ = nullptr;
    char fileName_[16] = {};
    PiCoSystem* system_;
};

// The pair's object, or null only when it cannot be allocated. Builds it outside every lock.
PiNlConversionTable* nlTableCacheGet(uint32_t sourceCcsid, uint32_t targetCcsid, PiCoSystem* system);
// The cached object of the pair, or null; the caller has entered the gate or holds the section.
PiNlConversionTable* nlTableCacheFind(uint32_t sourceCcsid, uint32_t targetCcsid);
// Deletes every cached object (at unload; tests).
void nlTableCacheClear();

// The file name "%04x%04x.tbl" of a pair (lower-case, four digits each).
std::string nlTableFileName(uint32_t sourceCcsid, uint32_t targetCcsid);
