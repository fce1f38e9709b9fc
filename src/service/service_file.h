// ServiceFile: creates, validates, writes, reads and clears one service file (layout in
// service_file_format.h).
//
// The file is a ring of records with a maximum size: when it is full the writer either drops further
// records or, with wrapping on, reuses the space of the oldest ones. Open modes: 0 read, 1 create (the
// file starts empty), 2 write (an existing format-1 file is kept; anything else is created anew).
//
// No operation reports failure by its result (except the two header counts, which give 0): each sets the
// failed flag, which the caller tests with hasFailed(); the at-end flag says that the last move found no
// further record. The file is outside input (another process writes it while this one reads, and a
// crash can leave it half written): every offset and length is checked against the file before use, a
// damaged file makes the operation fail, and no walk can loop for ever. One thread at a time may use an
// object; writers in several processes are serialised by an advisory lock on the file.
#pragma once

#include <cstdint>
#include <vector>

#include "os/file.h"
#include "os/win_types.h"
#include "platform/pi_string.h"
#include "service/service_file_format.h"
#include "service/service_record.h"

class HLX_EXPORT ServiceFile {
public:
    static constexpr uint32_t kModeRead = 0;
    static constexpr uint32_t kModeCreate = 1;
    static constexpr uint32_t kModeWrite = 2;
    static constexpr uint32_t kForward = 0;   // read: move to the next newer record after each read
    static constexpr uint32_t kBackward = 1;  // read: move to the next older record
    static constexpr uint32_t kStay = 2;      // read: do not move

    ServiceFile();
    ServiceFile(const PiWString& fileName, const PiWString& secondName, uint32_t mode);
    // Copies the names, the maximum size, the format and the wrap flag; the copy is not open.
    ServiceFile(const ServiceFile& other);
    ServiceFile& operator=(const ServiceFile& other);
    virtual ~ServiceFile();

    // Same names, maximum size and wrap flag.
    bool operator==(const ServiceFile& other) const;
    bool operator!=(const ServiceFile& other) const;

    const PiWString& getFileName() const;
    void setFileName(const PiWString& name);
    const PiWString& getSecondName() const;
    void setSecondName(const PiWString& name);
    // In units of 1,024 bytes.
    uint32_t getMaxFileSize() const;
    void setMaxFileSize(uint32_t units);
    uint32_t getWrap() const;
    void setWrapOn();
    void setWrapOff();
    uint32_t getOpenMode() const;
    void setOpenMode(uint32_t mode);
    // 1 for "HLXSV1", 0 for "HLXSV".
    uint32_t getFormat() const;
    void setFormat(uint32_t format);
    // The offset of the record that the next read returns.
    uint32_t getPosition() const;

    uint32_t isOpen() const;
    uint32_t isAtEnd() const;
    uint32_t hasFailed() const;
    void setOpen();
    void setClosed();
    void setAtEnd();
    void clearAtEnd();
    ServiceFile& setFailed();
    void clearFailed();

    // Opens the file in the mode; open already in that mode: nothing changes. On success the current
    // record is the newest one (at end for an empty file); on failure the object is closed and failed.
    void open(const PiWString& fileName, const PiWString& secondName, uint32_t mode);
    void reopen(uint32_t mode);
    void close();
    // Empties the file in place (the same file stays in use by every process that has it open) and
    // leaves the object as open, and in the mode, as it was.
    void clear();
    // Moves the current record: origin 0 the oldest, 1 the current, 2 the newest record; a positive
    // count moves towards newer records, a negative one towards older ones. A move past either end keeps
    // the current record and sets the at-end flag.
    void seek(int32_t count, int32_t origin);
    // Reads one record into each record of the list in turn, moving by the direction after each
    // (kForward, kBackward, kStay); `count` tells how many were read. Stops at the end of the list.
    void read(const std::vector<ServiceRecord*>& records, uint32_t& count, uint32_t direction);
    void read(ServiceRecord& record, uint32_t direction);
    // Appends the records in list order (modes 1 and 2 only). When the file is full, wrapping off drops
    // this and every later record of the list (not a failure); wrapping on reuses the oldest records.
    void write(const std::vector<ServiceRecord*>& records);
    // From the file header; 0 when the object is not open or the header cannot be read.
    uint32_t getRecordCount();
    uint32_t getMaxRecordSize();
    uint32_t isEmpty();
    // Reads the header and sets the format; in mode 2 a file that is not format 1 is created anew.
    void validateHeader();

private:
    struct RecordHeader;

    void create();
    bool readFileHeader(hlx::service::svfile::FileHeader& header);
    bool writeFileHeader(const hlx::service::svfile::FileHeader& header);
    // Starts a move or read: clears the flags and reads the header; false (with the failed or at-end
    // flag) when the object is not open, the header cannot be read or the list is empty.
    bool startWalk(hlx::service::svfile::FileHeader& header);
    uint32_t recordHeaderSize() const;
    // Reads and checks the record header at `offset` in the current format.
    bool readRecordHeader(uint32_t offset, RecordHeader& record);
    bool readRecord(ServiceRecord& record);
    bool patchLink(uint32_t offset, uint32_t fieldAt, uint32_t value);
    // More than the records that the file can hold: a walk of more steps goes round a cycle.
    uint64_t stepLimit() const;
    // True when the header's ends of the list are the ends of a linked list (the usual case: two or
    // three record headers read).
    bool listEndsSound(const hlx::service::svfile::FileHeader& header);
    // Under the writer lock: makes the header and the links agree again after a writer stopped half
    // way (the newest record's link missing, records linked but not counted, the oldest record
    // overwritten), keeping every whole record. False when the list cannot be followed.
    bool repairTornEnd(hlx::service::svfile::FileHeader& header);
    // One record of a write; false stops the list (dropped or failed).
    bool writeOne(hlx::service::svfile::FileHeader& header, ServiceRecord& record);

    hlx::os::File stream_;
    PiWString fileName_;
    PiWString secondName_;
    uint32_t maxFileSize_ = 32;
    uint32_t currentRecord_ = 0;
    uint64_t walkMoves_ = 0;  // one-record moves since a seek to the oldest or newest record
    uint32_t openMode_ = 0;
    uint32_t format_ = 1;
    uint32_t wrap_ = 1;
    uint32_t openFlag_ = 0;
    uint32_t atEnd_ = 0;
    uint32_t failed_ = 0;
};
