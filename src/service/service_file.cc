#include "service/service_file.h"

#include <cstring>
#include <limits>

#include "os/win_errors.h"

using namespace hlx::service::svfile;

struct ServiceFile::RecordHeader {
    uint8_t bytes[kMaxRecordHeaderSize];
    uint32_t length;
    uint32_t prev;
    uint32_t next;
};

namespace {

// A text field of a record header: up to its first NUL, never beyond the field.
std::string fieldText(const uint8_t* field, uint32_t size) {
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, size));
}

void putField(uint8_t* field, uint32_t size, const char* text) {
    size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);  // the rest of the field stays NUL
}

bool headerUsable(const FileHeader& h, uint64_t fileSize);

bool signatureIs(const char* signature, const char* text) {
    return strnlen(signature, kSignatureSize) == std::strlen(text) &&
           std::memcmp(signature, text, std::strlen(text)) == 0;
}

}  // namespace

ServiceFile::ServiceFile() = default;

ServiceFile::ServiceFile(const PiWString& fileName, const PiWString& secondName, uint32_t mode)
    : fileName_(fileName), secondName_(secondName), openMode_(mode) {
    open(fileName, secondName, mode);
}

ServiceFile::ServiceFile(const ServiceFile& other)
    : fileName_(other.fileName_),
      secondName_(other.secondName_),
      maxFileSize_(other.maxFileSize_),
      format_(other.format_),
      wrap_(other.wrap_) {}

ServiceFile& ServiceFile::operator=(const ServiceFile& other) {
    if (this == &other) return *this;
    // The target's stream is closed: an object whose open flag is 0 holds no file.
    stream_.close();
    fileName_ = other.fileName_;
    secondName_ = other.secondName_;
    maxFileSize_ = other.maxFileSize_;
    format_ = other.format_;
    wrap_ = other.wrap_;
    currentRecord_ = 0;
    openMode_ = 0;
    openFlag_ = atEnd_ = failed_ = 0;
    return *this;
}

ServiceFile::~ServiceFile() { close(); }

bool ServiceFile::operator==(const ServiceFile& other) const {
    return fileName_ == other.fileName_ && secondName_ == other.secondName_ &&
           maxFileSize_ == other.maxFileSize_ && wrap_ == other.wrap_;
}

void ServiceFile::open(const PiWString& fileName, const PiWString& secondName, uint32_t mode) {
    if (openFlag_ != 0) {
        if (openMode_ == mode) return;
        close();
    }
    fileName_ = fileName;
    secondName_ = secondName;
    openMode_ = mode;
    std::string path = hlx::os::pathFromWide(fileName_);
    switch (mode) {
        case kModeRead:
            if (stream_.openExisting(path, false) != 0) {
                setFailed();
                return;
            }
            break;
        case kModeCreate:
            create();
            if (failed_ != 0) return;
            break;
        case kModeWrite: {
            uint32_t rc = stream_.openExisting(path, true);
            if (rc == hlx::os::err::kFileNotFound) {
                create();
                if (failed_ != 0) return;
            } else if (rc != 0) {
                setFailed();
                return;
            }
            break;
        }
        default:
            setFailed();
            return;
    }
    openFlag_ = 1;
    atEnd_ = failed_ = 0;
    validateHeader();
    if (failed_ != 0) {
        close();
        setFailed();
        return;
    }
    if (mode == kModeWrite && stream_.lockExclusive() == 0) {
        // A writer that stopped half way left the list for the next writer to mend (a damaged header
        // is left alone: writing refuses it).
        FileHeader header;
        if (readFileHeader(header) && headerUsable(header, stream_.size())) repairTornEnd(header);
        stream_.unlock();
    }
    seek(0, 2);
}

void ServiceFile::reopen(uint32_t mode) { open(fileName_, secondName_, mode); }

void ServiceFile::close() {
    stream_.close();
    openFlag_ = atEnd_ = failed_ = 0;
}

void ServiceFile::create() {
    if (stream_.openOrCreate(hlx::os::pathFromWide(fileName_)) != 0) {
        setFailed();
        return;
    }
    atEnd_ = failed_ = 0;
    openFlag_ = 1;
    // Emptied in place under the writer lock, so that a daemon writing the same file sees the new
    // header at its next write instead of writing on into a file that nobody reads.
    bool ok = stream_.lockExclusive() == 0;
    ok = ok && stream_.truncate(0) == 0 && writeFileHeader(FileHeader::fresh());
    stream_.unlock();
    if (!ok) {
        close();
        setFailed();
    }
}

void ServiceFile::clear() {
    uint32_t mode = openMode_;
    bool wasOpen = openFlag_ != 0;
    close();
    reopen(kModeCreate);
    bool failed = failed_ != 0;
    if (mode != kModeCreate && !failed) {
        reopen(mode);
        failed = failed_ != 0;
    }
    if (!wasOpen) close();
    if (failed) setFailed();
}

bool ServiceFile::readFileHeader(FileHeader& header) {
    uint8_t bytes[kHeaderSize];
    if (stream_.readAt(0, bytes, kHeaderSize) != 0) return false;
    header.decode(bytes);
    return header.headerLength == kHeaderSize &&
           std::memcmp(header.signature, kSignature1, kSignaturePrefixSize) == 0;
}

bool ServiceFile::writeFileHeader(const FileHeader& header) {
    uint8_t bytes[kHeaderSize];
    header.encode(bytes);
    return stream_.writeAt(0, bytes, kHeaderSize) == 0;
}

void ServiceFile::validateHeader() {
    if (openFlag_ == 0) {
        setFailed();
        return;
    }
    FileHeader header;
    if (!readFileHeader(header)) {
        setFailed();
        return;
    }
    bool format1 = signatureIs(header.signature, "HLXSV1");
    bool format0 = signatureIs(header.signature, "HLXSV");
    if (openMode_ == kModeWrite && !format1) {
        // A file of another format is never written to: it is replaced by an empty format-1 file,
        // whose records this object then reads with format-1 headers.
        create();
        if (failed_ == 0) format_ = 1;
        return;
    }
    if (format0) format_ = 0;
    if (format1) format_ = 1;
}

uint32_t ServiceFile::recordHeaderSize() const { return format_ == 0 ? kRecordHeaderSize0 : kRecordHeaderSize1; }

uint64_t ServiceFile::stepLimit() const { return stream_.size() / recordHeaderSize() + 2; }

bool ServiceFile::readRecordHeader(uint32_t offset, RecordHeader& record) {
    uint32_t size = recordHeaderSize();
    uint64_t fileSize = stream_.size();
    if (offset < kHeaderSize || uint64_t{offset} + size > fileSize) return false;
    if (stream_.readAt(offset, record.bytes, size) != 0) return false;
    record.length = get32le(record.bytes + kRecLengthAt);
    record.prev = get32le(record.bytes + kRecPrevAt);
    record.next = get32le(record.bytes + kRecNextAt);
    return record.length >= size && uint64_t{offset} + record.length <= fileSize;
}

bool ServiceFile::patchLink(uint32_t offset, uint32_t fieldAt, uint32_t value) {
    RecordHeader record;
    if (!readRecordHeader(offset, record)) return false;
    uint8_t bytes[4];
    put32le(bytes, value);
    return stream_.writeAt(uint64_t{offset} + fieldAt, bytes, sizeof bytes) == 0;
}

bool ServiceFile::startWalk(FileHeader& header) {
    if (openFlag_ == 0) {
        setFailed();
        return false;
    }
    atEnd_ = failed_ = 0;
    if (!readFileHeader(header)) {
        setFailed();
        return false;
    }
    if (header.count == 0) {
        setAtEnd();
        return false;
    }
    return true;
}

void ServiceFile::seek(int32_t count, int32_t origin) {
    FileHeader header;
    if (!startWalk(header)) return;
    switch (origin) {
        case 0: currentRecord_ = header.oldest; walkMoves_ = 0; break;
        case 1: break;
        case 2: currentRecord_ = header.newest; walkMoves_ = 0; break;
        default: setFailed(); return;
    }
    uint64_t moves = count < 0 ? -int64_t{count} : int64_t{count};
    // In a sound file every walk ends at an end of the list within the records the file can hold;
    // more steps than that, in this seek or since the walk began at an end (the caller's loop of
    // one-record moves), can only go round a cycle of links.
    uint64_t limit = stepLimit();
    for (uint64_t i = 0; i < moves; ++i) {
        RecordHeader record;
        if (i >= limit || walkMoves_ >= limit || !readRecordHeader(currentRecord_, record)) {
            setFailed();
            return;
        }
        uint32_t next = count > 0 ? record.next : record.prev;
        if (next == 0) {
            setAtEnd();  // the remaining moves would find the same end
            return;
        }
        currentRecord_ = next;
        ++walkMoves_;
    }
}

bool ServiceFile::readRecord(ServiceRecord& target) {
    RecordHeader record;
    if (!readRecordHeader(currentRecord_, record)) return false;
    const uint8_t* b = record.bytes;
    if (format_ == 0) {
        target.setProduct(fieldText(b + kRec0ProductAt, kRec0ProductSize).c_str());
        target.setComponent(fieldText(b + kRec0ComponentAt, kRec0ComponentSize).c_str());
        target.setServiceType(fieldText(b + kRec0ServiceTypeAt, kRec0ServiceTypeSize).c_str());
        target.setTimeStamp(get32le(b + kRec0SecondsAt), get32le(b + kRec0MicrosAt));
        target.setProcessId(0);
        target.setThreadId(0);
        target.setEntryType(0);
    } else {
        target.setProduct(fieldText(b + kRec1ProductAt, kRec1ProductSize).c_str());
        target.setComponent(fieldText(b + kRec1ComponentAt, kRec1ComponentSize).c_str());
        target.setServiceType(fieldText(b + kRec1ServiceTypeAt, kRec1ServiceTypeSize).c_str());
        target.setTimeStamp(get32le(b + kRec1SecondsAt), get32le(b + kRec1MicrosAt));
        target.setProcessId(get32le(b + kRec1ProcessAt));
        target.setThreadId(get32le(b + kRec1ThreadAt));
        target.setEntryType(get32le(b + kRec1EntryTypeAt));
    }

    uint32_t dataLength = record.length - recordHeaderSize();
    PiByteBuffer& buffer = target.getDataBuffer();
    // Borrowed memory belongs to someone else: the record gets memory of its own before a read.
    if (buffer.ownership() == PiByteBuffer::kAttached) buffer.release();
    if (dataLength > buffer.capacity() && !buffer.allocate(dataLength)) return false;
    if (dataLength > 0 &&
        stream_.readAt(uint64_t{currentRecord_} + recordHeaderSize(), buffer.data(), dataLength) != 0) {
        return false;
    }
    return buffer.setLength(dataLength);
}

void ServiceFile::read(const std::vector<ServiceRecord*>& records, uint32_t& count, uint32_t direction) {
    count = 0;
    FileHeader header;
    if (!startWalk(header)) return;
    for (ServiceRecord* record : records) {
        if (record == nullptr || !readRecord(*record)) {
            setFailed();
            return;
        }
        ++count;
        switch (direction) {
            case kForward: seek(1, 1); break;
            case kBackward: seek(-1, 1); break;
            case kStay: break;
            default: setFailed(); return;
        }
        if (atEnd_ != 0 || failed_ != 0) return;
    }
}

void ServiceFile::read(ServiceRecord& record, uint32_t direction) {
    uint32_t count = 0;
    read(std::vector<ServiceRecord*>{&record}, count, direction);
}

uint32_t ServiceFile::getRecordCount() {
    FileHeader header;
    if (openFlag_ == 0 || !readFileHeader(header)) {
        setFailed();
        return 0;
    }
    return header.count;
}

uint32_t ServiceFile::getMaxRecordSize() {
    FileHeader header;
    if (openFlag_ == 0 || !readFileHeader(header)) {
        setFailed();
        return 0;
    }
    return header.largestData;
}

namespace {

// The writer's own checks of a header that another process, a crash or a clear may have left behind:
// every offset it will use lies inside the file, and the free space it will reuse lies before the
// oldest record.
bool headerUsable(const FileHeader& h, uint64_t fileSize) {
    if (h.writePos < kHeaderSize || h.writePos > fileSize || h.wrapped > 1) return false;
    // No more records than fit in the file: a count that could not be true (and could overflow) is
    // damage, not a list.
    if (h.count > (fileSize - kHeaderSize) / kRecordHeaderSize1) return false;
    // An empty list: the first record goes where the oldest record begins.
    if (h.count == 0) return h.newest == 0 && h.oldest == h.writePos && h.wrapped == 0 && h.gap == 0;
    auto inFile = [&](uint32_t offset) {
        return offset >= kHeaderSize && uint64_t{offset} + kRecordHeaderSize1 <= fileSize;
    };
    if (!inFile(h.oldest) || !inFile(h.newest)) return false;
    if (h.wrapped == 0) return h.gap == 0 && h.writePos > h.oldest;
    return uint64_t{h.writePos} + h.gap <= h.oldest;
}

}  // namespace

void ServiceFile::write(const std::vector<ServiceRecord*>& records) {
    failed_ = 0;
    if (openFlag_ == 0 || (openMode_ != kModeCreate && openMode_ != kModeWrite) || format_ != 1) {
        setFailed();
        return;
    }
    if (stream_.lockExclusive() != 0) {
        setFailed();
        return;
    }
    FileHeader header;
    if (!readFileHeader(header) || !headerUsable(header, stream_.size()) || !repairTornEnd(header)) {
        stream_.unlock();
        setFailed();
        return;
    }
    for (ServiceRecord* record : records) {
        if (record == nullptr) {
            setFailed();
            break;
        }
        if (!writeOne(header, *record)) break;
    }
    stream_.unlock();
}

bool ServiceFile::listEndsSound(const FileHeader& h) {
    if (h.count == 0) return true;
    RecordHeader newest;
    RecordHeader oldest;
    if (!readRecordHeader(h.newest, newest) || newest.next != 0) return false;
    if (!readRecordHeader(h.oldest, oldest) || oldest.prev != 0) return false;
    if (newest.prev == 0) return h.count == 1 && h.oldest == h.newest;
    RecordHeader before;
    return readRecordHeader(newest.prev, before) && before.next == h.newest;
}

bool ServiceFile::repairTornEnd(FileHeader& h) {
    if (listEndsSound(h)) return true;
    const uint64_t limit = stepLimit();
    uint64_t steps = 0;
    RecordHeader current;
    if (!readRecordHeader(h.newest, current)) return false;
    uint32_t at = h.newest;
    // Records linked after the newest one but not yet counted (a writer stopped before its header
    // write): whole records, since a record is written before it is linked.
    while (current.next != 0) {
        RecordHeader later;
        if (++steps > limit) return false;
        if (!readRecordHeader(current.next, later) || later.prev != at) {
            if (!patchLink(at, kRecNextAt, 0)) return false;
            break;
        }
        at = current.next;
        current = later;
    }
    // The next record goes after the newest (a header written while making room may name a write
    // position inside the records that the walk below takes back).
    const uint32_t newest = at;
    const uint32_t writePos = at + current.length;
    // Back to the oldest record whose neighbours agree on their link. A record overwritten by a
    // writer that stopped half way (its new header or its new data over an old record) names
    // another neighbour, so the list ends after it. The newest record's link from its older
    // neighbour may be missing (a writer stopped between its header write and the link).
    uint32_t count = 1;
    while (current.prev != 0) {
        RecordHeader older;
        if (++steps > limit) return false;
        if (!readRecordHeader(current.prev, older)) break;
        if (older.next != at && !(at == newest && older.next == 0)) break;
        if (older.next == 0 && !patchLink(current.prev, kRecNextAt, at)) return false;
        at = current.prev;
        current = older;
        ++count;
    }
    if (current.prev != 0 && !patchLink(at, kRecPrevAt, 0)) return false;
    FileHeader repaired = h;
    repaired.oldest = at;
    repaired.newest = newest;
    repaired.count = count;
    repaired.writePos = writePos;
    repaired.wrapped = writePos > at ? 0 : 1;
    repaired.gap = writePos > at ? 0 : at - writePos;
    if (!headerUsable(repaired, stream_.size()) || !writeFileHeader(repaired)) return false;
    h = repaired;
    return true;
}

bool ServiceFile::writeOne(FileHeader& h, ServiceRecord& record) {
    uint32_t dataLength = record.getDataLength();
    if (dataLength > std::numeric_limits<uint32_t>::max() - kRecordHeaderSize1) {
        setFailed();
        return false;
    }
    const uint32_t length = dataLength + kRecordHeaderSize1;

    uint8_t bytes[kRecordHeaderSize1] = {};
    put32le(bytes + kRecLengthAt, length);
    put32le(bytes + kRecPrevAt, h.newest);
    putField(bytes + kRec1ProductAt, kRec1ProductSize, record.getProduct());
    putField(bytes + kRec1ComponentAt, kRec1ComponentSize, record.getComponent());
    putField(bytes + kRec1ServiceTypeAt, kRec1ServiceTypeSize, record.getServiceType());
    uint32_t seconds = 0;
    uint32_t micros = 0;
    record.getTimeStamp(seconds, micros);
    put32le(bytes + kRec1SecondsAt, seconds);
    put32le(bytes + kRec1MicrosAt, micros);
    put32le(bytes + kRec1ProcessAt, record.getProcessId());
    put32le(bytes + kRec1ThreadAt, record.getThreadId());
    put32le(bytes + kRec1EntryTypeAt, record.getEntryType());

    // The order keeps the file readable whenever the writer stops (a crash, a kill): the space of
    // the oldest records is first taken out of the list (the header, then their successor's link to
    // them), the record is then written whole where nothing links, the header then counts it, and
    // last the previous newest record links to it. A stop between two steps leaves one link that
    // repairTornEnd() mends.
    const FileHeader before = h;
    bool removed = false;
    bool exhausted = false;
    uint64_t space = 0;
    // The end of the new record in whole units of 1,024 bytes; an end beyond the 32-bit offsets of the
    // format counts as full as well.
    uint64_t end = uint64_t{h.writePos} + length;
    bool full = (end >> 10) >= maxFileSize_ || end > std::numeric_limits<uint32_t>::max();
    if ((full || h.wrapped == 1) && h.count > 0) {
        if (wrap_ == 0) return false;  // dropped with the rest of the list; not a failure
        if (h.wrapped == 0) {
            h.writePos = h.oldest;
            h.wrapped = 1;
        }
        RecordHeader oldest;
        // Takes the oldest record out of the list, or finds that it is the last one.
        auto removeOldest = [&]() {
            if (!readRecordHeader(h.oldest, oldest)) return false;
            if (oldest.next == 0) {
                exhausted = true;
                return true;
            }
            if (h.count <= 1) return false;  // the count does not match the list
            --h.count;
            h.oldest = oldest.next;
            removed = true;
            space += oldest.length;
            return true;
        };
        bool ok = true;
        if (h.gap > 0) {
            space = h.gap;
        } else {
            ok = removeOldest();
        }
        // Every pass removes a record (or gives up the tail once); more passes than the file has
        // records means the links go round in a cycle.
        uint64_t passes = stepLimit() + 2;
        while (ok && length > space && !exhausted) {
            if (passes-- == 0) {
                ok = false;
                break;
            }
            if (h.oldest == kHeaderSize) {
                // The ring reaches the start of the data area: the bytes at the end are given up.
                h.writePos = kHeaderSize;
                space = 0;
            }
            ok = removeOldest();
        }
        if (!ok) {
            h = before;  // a damaged file: the header keeps the records written so far
            setFailed();
            return false;
        }
        if (exhausted) {
            // The record needs every record's space: the file starts again empty.
            h = FileHeader::fresh();
            put32le(bytes + kRecPrevAt, 0);
        } else if (h.writePos > h.oldest) {
            // The oldest record is now the first one of the data area: the free space runs from the
            // write position to the end, as in a file that has not wrapped.
            h.wrapped = 0;
            h.gap = 0;
        } else {
            h.gap = static_cast<uint32_t>(space);
        }
        if ((removed || exhausted || h.writePos != before.writePos) && !writeFileHeader(h)) {
            h = before;
            setFailed();
            return false;
        }
        // Unlinked after the header no longer counts it: a stop in between leaves a list whose oldest
        // record still names its older neighbour, which repairTornEnd() takes back (nothing of it is
        // overwritten yet).
        if (removed && !patchLink(h.oldest, kRecPrevAt, 0)) {
            setFailed();
            return false;
        }
    }

    bool written = stream_.writeAt(h.writePos, bytes, kRecordHeaderSize1) == 0 &&
                   (dataLength == 0 ||
                    stream_.writeAt(uint64_t{h.writePos} + kRecordHeaderSize1, record.getData(), dataLength) == 0);
    if (!written) {
        setFailed();  // the space stays free; the removed records stay removed
        return false;
    }
    const uint32_t previous = h.newest;
    if (dataLength > h.largestData) h.largestData = dataLength;
    h.newest = h.writePos;
    h.writePos += length;
    ++h.count;
    if (h.writePos > h.oldest) {
        h.wrapped = 0;
        h.gap = 0;
    } else {
        h.wrapped = 1;
        h.gap -= length;
    }
    if (!writeFileHeader(h)) {
        setFailed();
        return false;
    }
    if (previous != 0 && !patchLink(previous, kRecNextAt, h.newest)) setFailed();
    return failed_ == 0;
}

// Accessors.

bool ServiceFile::operator!=(const ServiceFile& other) const { return !(*this == other); }
const PiWString& ServiceFile::getFileName() const { return fileName_; }
void ServiceFile::setFileName(const PiWString& name) { fileName_ = name; }
const PiWString& ServiceFile::getSecondName() const { return secondName_; }
void ServiceFile::setSecondName(const PiWString& name) { secondName_ = name; }
uint32_t ServiceFile::getMaxFileSize() const { return maxFileSize_; }
void ServiceFile::setMaxFileSize(uint32_t units) { maxFileSize_ = units; }
uint32_t ServiceFile::getWrap() const { return wrap_; }
void ServiceFile::setWrapOn() { wrap_ = 1; }
void ServiceFile::setWrapOff() { wrap_ = 0; }
uint32_t ServiceFile::getOpenMode() const { return openMode_; }
void ServiceFile::setOpenMode(uint32_t mode) { openMode_ = mode; }
uint32_t ServiceFile::getFormat() const { return format_; }
void ServiceFile::setFormat(uint32_t format) { format_ = format; }
uint32_t ServiceFile::getPosition() const { return currentRecord_; }
uint32_t ServiceFile::isOpen() const { return openFlag_; }
uint32_t ServiceFile::isAtEnd() const { return atEnd_; }
uint32_t ServiceFile::hasFailed() const { return failed_; }
void ServiceFile::setOpen() { openFlag_ = 1; }
void ServiceFile::setClosed() { openFlag_ = 0; }
void ServiceFile::setAtEnd() { atEnd_ = 1; }
void ServiceFile::clearAtEnd() { atEnd_ = 0; }
void ServiceFile::clearFailed() { failed_ = 0; }
uint32_t ServiceFile::isEmpty() { return getRecordCount() == 0 ? 1 : 0; }
ServiceFile& ServiceFile::setFailed() {
    failed_ = 1;
    return *this;
}
