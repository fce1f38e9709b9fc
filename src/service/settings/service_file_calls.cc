/*
 * Turns handle numbers into file and record objects and carries out the exported calls through
 * shared helpers in the unnamed namespace. A walk starts with hlxSV_OpenServiceFile and
 * hlxSV_CreateServiceRecHandle; readRecord then moves the file's position and fills the record,
 * and the field getters work on that record until the next read replaces it. Product, component,
 * date and time can be taken from a record of any type, while the data getters first compare the
 * type found by recordTypeOf. Calls with an error handle run resetError before their first check.
 * Wide record texts are made from the narrow bytes, whereas file names start wide and are
 * narrowed.
 */
#include "service/settings/service_file_calls.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "os/code_pages.h"
#include "platform/handle_tables.h"
#include "platform/pi_string.h"
#include "service/error_handles.h"
#include "service/service_file.h"
#include "service/service_record.h"
#include "service/settings/service_file_cfg.h"

using namespace hlx::service::calls;

namespace {

// Message numbers of the communications message library.
constexpr uint32_t kMsgNoMemory = 8;
constexpr uint32_t kMsgNoMoreRecords = 38;
constexpr uint32_t kMsgFileIo = 925;
constexpr uint32_t kMsgWrongType = 1550;
constexpr uint32_t kMsgBadEvent = 1551;
constexpr uint32_t kMsgFileEmpty = 1552;
constexpr uint32_t kMsgCannotClear = 1554;
// Message numbers differ from the results returned beside them: an unregistered handle is message
// 4010 but result 6, a null pointer message 4011 but result 4014, an empty file message 1552 but
// result 38.
constexpr uint32_t kMsgBadHandle = 4010;
constexpr uint32_t kMsgNullArgument = 4011;
constexpr uint32_t kMsgCannotOpen = 4018;

// The first data byte of an entry/exit record; eventTypeGetter turns these two values into 0 and 1
// and refuses any other.
constexpr uint8_t kEntryByte = 0x00;
constexpr uint8_t kExitByte = 0x80;

// Every message goes to the error object and the process-wide list, never to the history log.
void report(SvMessage* error, uint32_t number, const char* text1 = nullptr, const char* text2 = nullptr) {
    logServiceError(error, number, 0, text1, text2, nullptr);
}

// Reports and hands back the result in one step, so a caller can leave with a single return. The
// parameter name is the first message text and the function name the second.
uint32_t badHandle(SvMessage* error, const char* parameter, const char* function) {
    report(error, kMsgBadHandle, parameter, function);
    return kInvalidHandle;
}

uint32_t nullArgument(SvMessage* error, const char* parameter, const char* function) {
    report(error, kMsgNullArgument, parameter, function);
    return kNullPointer;
}

// Must run before the first report of a call, or messages of an earlier failure would be mixed
// with the new ones. The pointer starts as null, so when resetErrHandle stores no object, null is
// what report receives.
SvMessage* resetError(uint32_t errorHandle) {
    SvMessage* error = nullptr;
    resetErrHandle(errorHandle, &error);
    return error;
}

// Needed lengths are worked out in size_t and may pass 32 bits when doubled. Saturating keeps such
// a length large: 0x100000002 becomes 0xFFFFFFFF, where a plain cast would give 2.
uint32_t clampToWord(size_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

// In UTF-16 a character above U+FFFF takes two units, a high one followed by a low one: U+1F600 is
// D83D DE00. Code that cuts or converts a name must keep the two together.
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// ---- File names ----

uint32_t fileNameOf(uint32_t fileType, PiWString& name) {
    // The settings object is built for the one call, so a changed file name is seen at the next
    // call. An unknown type leaves the name as it was.
    switch (fileType) {
        case kHistoryLogFile: name = HistoryLogCfg().getFileName(); return 0;
        // This is a success: the getters then answer 0 with an empty text and a needed length of 1
        // byte, or 2 bytes in the wide form.
        case kNoFile: name.clear(); return 0;
        case kDetailTraceFile: name = DetailTraceCfg().getFileName(); return 0;
        case kEntryExitTraceFile: name = EntryExitTraceCfg().getFileName(); return 0;
        default: return kNoSuchFileType;
    }
}

// The name in the thread's ANSI code page, converted a character at a time (a surrogate pair is one
// character) so that `ends` holds the byte length after each character: a cut at one of them never
// splits a multi-byte character. The supported code pages are stateless, so the pieces are the whole
// conversion. A name that does not convert is empty, as with PiWString::toNarrow.
void narrowByCharacter(const PiWString& name, std::string& narrow, std::vector<size_t>& ends) {
    // Both outputs are appended to, so the caller must pass them empty. The index moves on by one
    // or two units, as each character needs.
    for (size_t i = 0; i < name.size();) {
        // The bound is tested before the next unit is read, so a high surrogate at the very end of
        // the name is converted alone as one unit.
        const int32_t units = isHighSurrogate(name[i]) && i + 1 < name.size() && isLowSurrogate(name[i + 1]) ? 2 : 1;
        char bytes[8];
        const int32_t n = hlx::os::wideCharToMultiByte(hlx::os::kCpThreadAcp, 0, name.data() + i, units, bytes,
                                                       sizeof bytes, nullptr, nullptr);
        // One failed character discards the whole name, including the part already converted, so
        // the caller never gets a shortened name that could pass for a real one.
        if (n <= 0) {
            narrow.clear();
            ends.clear();
            return;
        }
        narrow.append(bytes, static_cast<size_t>(n));
        ends.push_back(narrow.size());
        i += static_cast<size_t>(units);
    }
}

// ---- Text and data copies of the getters ----

// The wide forms hand out what their narrow form would have put into a narrow buffer of size / 2
// bytes: `length` bytes of `bytes` (the rest of that buffer zero) converted with the code page, then
// copied as wcsncpy copies: the units up to the first NUL, at most `count`, then NULs up to `count`.
void putWide(char16_t* buffer, size_t count, const char* bytes, size_t length, uint32_t codePage) {
    std::u16string wide;
    // The conversion takes a signed 32-bit length. An empty or longer source leaves the wide text
    // empty, and the buffer is then filled with NULs only.
    if (length > 0 && length <= INT32_MAX) {
        const auto sourceLength = static_cast<int32_t>(length);
        // The first call only asks for the number of units; the second converts into a string of
        // that size. With an explicit source length no terminator is added, so the loops below
        // provide any NULs.
        const int32_t units = hlx::os::multiByteToWideChar(codePage, 0, bytes, sourceLength, nullptr, 0);
        if (units > 0) {
            wide.resize(static_cast<size_t>(units));
            const int32_t got = hlx::os::multiByteToWideChar(codePage, 0, bytes, sourceLength, wide.data(), units);
            wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
    }
    size_t i = 0;
    for (; i < count && i < wide.size() && wide[i] != u'\0'; ++i) buffer[i] = wide[i];
    for (; i < count; ++i) buffer[i] = u'\0';
}

// The wide text getters: the narrow rule over size / 2 bytes, converted with the thread's ANSI code
// page; twice the narrow needed length.
uint32_t copyWideText(const char* text, char16_t* buffer, uint32_t size, uint32_t* needed) {
    // Rounds down, so the last byte of an odd size is never used. A size of 0 or 1 gives no room
    // at all: nothing is written and the result is 111.
    const size_t room = size / 2;
    const size_t length = std::strlen(text);
    const bool fits = length < room;
    // One unit is kept for the terminator. A text of 7 bytes with a size of 10 has room for 5
    // units: 4 bytes are converted, a NUL follows, the needed length is 16 and the result 111.
    const size_t copied = fits ? length : (room != 0 ? room - 1 : 0);
    // When the text fits, the count ends at the terminator and the rest of the buffer stays
    // untouched: 3 bytes of text with a size of 40 write 4 units, not 20.
    putWide(buffer, std::min(room, length + 1), text, copied, hlx::os::kCpThreadAcp);
    if (needed != nullptr) *needed = clampToWord(2 * (length + 1));
    return fits ? 0 : kBufferTooSmall;
}

// ---- Records ----

bool recordTypeOf(const ServiceRecord& record, uint32_t& type) {
    // The position in this table is the type number handed to callers and compared with constants
    // such as kApiRecord, so the order must match them: "SVTRCD" gives 2. A new type can only go
    // at the end.
    static const char* const kTypes[] = {"SVMSG", "SVERR", "SVTRCD", "SVAPI", "SVSPI"};
    for (uint32_t i = 0; i < std::size(kTypes); ++i) {
        if (std::strcmp(record.getServiceType(), kTypes[i]) == 0) {
            type = i;
            return true;
        }
    }
    return false;
}

// The record of the handle when it is of the type: 6 or 6001 otherwise. The type is asked of
// hlxSV_GetServiceType without an error handle, which also empties the process-wide message list.
uint32_t recordOfType(uint32_t recordHandle, uint32_t type, ServiceRecord*& record) {
    record = serviceRecHandles.get(recordHandle);
    if (record == nullptr) return kInvalidHandle;
    uint32_t actual = 0;
    // The handle is known to be registered and the pointer is valid, so a failure here can only
    // mean a service type text that is not in the table; it gets the same result as a different
    // type.
    if (hlxSV_GetServiceType(recordHandle, &actual, 0) != 0 || actual != type) return kWrongRecordType;
    return 0;
}

// Takes the field through a selector that returns either a pointer or a PiString. The PiString
// built around it lives to the end of the return statement, which keeps the characters valid
// during the copy.
template <typename Text>
uint32_t narrowTextGetter(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed, Text text) {
    ServiceRecord* record = serviceRecHandles.get(recordHandle);
    if (record == nullptr) return kInvalidHandle;
    if (buffer == nullptr) return kNullPointer;
    return copyOut(PiString(text(*record)).c_str(), buffer, size, needed);
}

// Checks the buffer before the handle, the reverse of the narrow form: with both wrong this one
// answers 4014 and the narrow one 6. A bad handle also sets the needed length to 0.
template <typename Text>
uint32_t wideTextGetter(uint32_t recordHandle, char16_t* buffer, uint32_t size, uint32_t* needed, Text text) {
    if (buffer == nullptr) return kNullPointer;
    ServiceRecord* record = serviceRecHandles.get(recordHandle);
    if (record == nullptr) {
        if (needed != nullptr) *needed = 0;
        return kInvalidHandle;
    }
    return copyWideText(PiString(text(*record)).c_str(), buffer, size, needed);
}

const char* productOf(const ServiceRecord& record) { return record.getProduct(); }
const char* componentOf(const ServiceRecord& record) { return record.getComponent(); }
PiString dateOf(const ServiceRecord& record) { return record.getDateText(); }
PiString timeOf(const ServiceRecord& record) { return record.getTimeText(); }

// The type is checked before the buffer, so a null buffer with a record of another type answers
// 6001, not 4014.
uint32_t dataGetter(uint32_t recordHandle, uint32_t type, void* buffer, uint32_t size, uint32_t* needed) {
    ServiceRecord* record = nullptr;
    if (uint32_t rc = recordOfType(recordHandle, type, record); rc != 0) return rc;
    if (buffer == nullptr) return kNullPointer;
    return copyBytesOut(record->getData(), record->getDataLength(), buffer, size, needed);
}

// Reads the second data byte, which follows the event byte. A record with fewer than two bytes
// succeeds without writing the identifier, so a caller that must tell this apart has to preset it.
uint32_t identifierGetter(uint32_t recordHandle, uint32_t type, uint8_t* identifier) {
    ServiceRecord* record = nullptr;
    if (uint32_t rc = recordOfType(recordHandle, type, record); rc != 0) return rc;
    if (identifier == nullptr) return kNullPointer;
    if (record->getData() != nullptr && record->getDataLength() >= 2) *identifier = record->getData()[1];
    return 0;
}

// Uses recordTypeOf directly and not recordOfType, because the failure has to be reported into the
// caller's own error object. The output is written only on success.
uint32_t eventTypeGetter(uint32_t recordHandle, uint32_t type, uint32_t* eventType, uint32_t errorHandle,
                         const char* function) {
    SvMessage* error = resetError(errorHandle);
    ServiceRecord* record = serviceRecHandles.get(recordHandle);
    if (record == nullptr) return badHandle(error, "serviceRecHandle", function);
    uint32_t actual = 0;
    if (!recordTypeOf(*record, actual) || actual != type) {
        report(error, kMsgWrongType, "");
        return kWrongRecordType;
    }
    if (eventType == nullptr) return nullArgument(error, "eventType", function);
    const uint8_t* data = record->getData();
    // Two bytes are required although only the first is read: a record without its identifier byte
    // counts as malformed and answers 6002 even if its event byte is 0.
    if (data != nullptr && record->getDataLength() >= 2) {
        if (data[0] == kEntryByte) {
            *eventType = 0;
            return 0;
        }
        if (data[0] == kExitByte) {
            *eventType = 1;
            return 0;
        }
    }
    report(error, kMsgBadEvent, "");
    return kBadEventByte;
}

// Skips the event byte and the identifier byte: a record of 10 data bytes delivers 8, starting at
// offset 2.
uint32_t tracedDataGetter(uint32_t recordHandle, uint32_t type, uint8_t* buffer, uint32_t size, uint32_t* needed) {
    ServiceRecord* record = nullptr;
    if (uint32_t rc = recordOfType(recordHandle, type, record); rc != 0) return rc;
    if (buffer == nullptr) return kNullPointer;
    const uint8_t* data = record->getData();
    const uint32_t length = record->getDataLength();
    // Without this branch the unsigned subtraction would wrap for a shorter record: 1 - 2 is
    // 4294967295. Such a record has no traced data, so a length of 0 is passed on.
    if (data == nullptr || length < 2) return copyBytesOut(data, 0, buffer, size, needed);
    return copyBytesOut(data + 2, length - 2, buffer, size, needed);
}

// ---- Walking a file ----

enum class Move { kOldest, kNewest, kPrevious, kNext };

// One step of the walk for all four exported read calls. The move picks the target record, and the
// function name only goes into the bad-handle messages.
uint32_t readRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle, Move move,
                    const char* function) {
    SvMessage* error = resetError(errorHandle);
    ServiceFile* file = serviceFileHandles.get(fileHandle);
    if (file == nullptr) return badHandle(error, "serviceFileHandle", function);
    ServiceRecord* record = serviceRecHandles.get(recordHandle);
    if (record == nullptr) return badHandle(error, "serviceRecHandle", function);
    // The second argument is the origin, numbered as for fseek: 0 the start, 1 the current record,
    // 2 the end. The seek gives its outcome through the file's state, which is tested next,
    // failure first, so that an error is not answered as the end of the records.
    switch (move) {
        case Move::kOldest: file->seek(0, 0); break;
        case Move::kNewest: file->seek(0, 2); break;
        case Move::kPrevious: file->seek(-1, 1); break;
        case Move::kNext: file->seek(1, 1); break;
    }
    if (file->hasFailed() != 0) {
        report(error, kMsgFileIo);
        return kFileFailed;
    }
    if (file->isAtEnd() != 0) {
        // Empties the record so that the caller cannot take the fields of the previous step for a
        // new record.
        record->reset();
        // Going to the oldest or newest record finds nothing only in an empty file, while a
        // relative step has merely run past one end. The result is 38 in both cases; the message
        // tells them apart.
        if (move == Move::kOldest || move == Move::kNewest) {
            report(error, kMsgFileEmpty, file->getFileName().toNarrow().c_str());
        } else {
            report(error, kMsgNoMoreRecords);
        }
        return kNoMoreRecords;
    }
    // Reading must leave the position on this record, because the next relative step counts from
    // it. If the read moved on as well, hlxSV_ReadNextRecord would skip every second record.
    file->read(*record, ServiceFile::kStay);
    if (file->hasFailed() != 0) {
        report(error, kMsgFileIo);
        return kFileFailed;
    }
    return 0;
}

// Reports no message and leaves the output unchanged on failure; the handle is checked before the
// pointer.
template <typename Count>
uint32_t fileCount(uint32_t fileHandle, uint32_t* out, Count count) {
    ServiceFile* file = serviceFileHandles.get(fileHandle);
    if (file == nullptr) return kInvalidHandle;
    if (out == nullptr) return kNullPointer;
    *out = count(*file);
    return 0;
}

}  // namespace

extern "C" {

uint32_t hlxSV_GetServiceFileNameW(uint32_t fileType, char16_t* buffer, uint32_t size, uint32_t* needed) {
    if (buffer == nullptr) return kNullPointer;
    PiWString name;
    if (uint32_t rc = fileNameOf(fileType, name); rc != 0) return rc;
    // Clears every byte, including the odd last one, and so also supplies the terminator: the copy
    // below never fills the last whole unit.
    std::memset(buffer, 0, size);
    const size_t room = size / 2;
    size_t copied = name.size();
    uint32_t rc = 0;
    if (copied >= room) {
        // Whole characters only: an odd size has no room for half of one, and a surrogate pair stays
        // together.
        copied = room != 0 ? room - 1 : 0;
        // With a name of "a" and one surrogate pair, 3 units, a size of 6 gives room for 3. The
        // cut at 2 would end on the high half, so only "a" is copied; the needed length is 8 and
        // the result 111.
        if (copied != 0 && isHighSurrogate(name[copied - 1])) --copied;
        rc = kBufferTooSmall;
    }
    std::memcpy(buffer, name.data(), copied * sizeof(char16_t));
    if (needed != nullptr) *needed = clampToWord(2 * (name.size() + 1));
    return rc;
}

uint32_t hlxSV_GetServiceFileName(uint32_t fileType, char* buffer, uint32_t size, uint32_t* needed) {
    if (buffer == nullptr) return kNullPointer;
    PiWString name;
    if (uint32_t rc = fileNameOf(fileType, name); rc != 0) {
        // An unknown type leaves an empty string here, while the wide form returns without
        // touching its buffer.
        if (size != 0) buffer[0] = '\0';
        return rc;
    }
    // Measured in the narrow text itself, so that in a multi-byte code page the needed length is right
    // and a cut falls between characters and leaves room for the terminator.
    std::string narrow;
    std::vector<size_t> ends;
    narrowByCharacter(name, narrow, ends);
    if (needed != nullptr) *needed = clampToWord(narrow.size() + 1);
    if (narrow.size() < size) {
        std::memcpy(buffer, narrow.data(), narrow.size());
        buffer[narrow.size()] = '\0';
        return 0;
    }
    if (size != 0) {
        size_t cut = 0;
        // The ends rise, so the last one that fits leaves the most whole characters. With ends 1
        // and 3 and a size of 3, the limit is 2 and the cut falls at 1, before the double-byte
        // character.
        for (size_t end : ends) {
            if (end > size - 1) break;
            cut = end;
        }
        std::memcpy(buffer, narrow.data(), cut);
        // The cut is at most size - 1, so at least one zero byte follows the text.
        std::memset(buffer + cut, 0, size - cut);
    }
    return kBufferTooSmall;
}

uint32_t hlxSV_OpenServiceFile(const char* fileName, uint32_t* fileHandle, uint32_t errorHandle) {
    constexpr const char* kFunction = "hlxSV_OpenServiceFile";
    SvMessage* error = resetError(errorHandle);
    if (fileName == nullptr) return nullArgument(error, "serviceFileName", kFunction);
    if (fileHandle == nullptr) return nullArgument(error, "serviceFileHandle", kFunction);
    // The pointer owns the file until the table has taken it, so each early return below also
    // destroys the object.
    std::unique_ptr<ServiceFile> file(new (std::nothrow) ServiceFile());
    if (!file) {
        report(error, kMsgNoMemory);
        return kOutOfMemory;
    }
    file->open(PiString(fileName).toWide(), PiWString(u"Dummy"), ServiceFile::kModeRead);
    if (file->hasFailed() != 0 || file->isOpen() == 0) {
        report(error, kMsgCannotOpen, fileName);
        return kFileFailed;
    }
    // Adding to the table can run out of memory, and the exception must not leave a function with
    // C linkage. The caller's handle is not assigned in that case.
    try {
        *fileHandle = serviceFileHandles.add(file.get());
    } catch (const std::bad_alloc&) {
        report(error, kMsgNoMemory);
        return kOutOfMemory;
    }
    // From here the table entry is responsible for the object. Releasing before the add would leak
    // the file on an exception; not releasing would delete it while its handle is still
    // registered.
    file.release();
    return 0;
}

uint32_t hlxSV_CloseServiceFile(uint32_t fileHandle, uint32_t errorHandle) {
    SvMessage* error = resetError(errorHandle);
    // Takes the entry out of the table instead of only looking it up, so the handle is already
    // unknown when the object is closed and deleted. A second close of the same handle answers 6.
    ServiceFile* file = serviceFileHandles.take(fileHandle);
    if (file == nullptr) return badHandle(error, "serviceFileHandle", "hlxSV_CloseServiceFile");
    file->close();
    delete file;
    return 0;
}

uint32_t hlxSV_ClearServiceFile(uint32_t fileHandle, uint32_t errorHandle) {
    SvMessage* error = resetError(errorHandle);
    ServiceFile* file = serviceFileHandles.get(fileHandle);
    if (file == nullptr) return badHandle(error, "serviceFileHandle", "hlxSV_ClearServiceFile");
    file->clear();
    if (file->hasFailed() != 0) {
        // Kept in a local because both messages below use its characters; one failure is reported
        // with two messages, in this order.
        const PiString name = file->getFileName().toNarrow();
        report(error, kMsgCannotClear, name.c_str());
        report(error, kMsgCannotOpen, name.c_str());
        return kFileFailed;
    }
    return 0;
}

uint32_t hlxSV_GetRecordCount(uint32_t fileHandle, uint32_t* count) {
    return fileCount(fileHandle, count, [](ServiceFile& file) { return file.getRecordCount(); });
}

uint32_t hlxSV_GetMaxRecordSize(uint32_t fileHandle, uint32_t* size) {
    return fileCount(fileHandle, size, [](ServiceFile& file) { return file.getMaxRecordSize(); });
}

// A record handle belongs to no file: it can be filled from several files in turn and stays
// registered after they are closed, until hlxSV_DeleteServiceRecHandle is called.
uint32_t hlxSV_CreateServiceRecHandle(uint32_t* recordHandle) {
    return createHandle(serviceRecHandles, nullptr, nullptr, recordHandle);
}

uint32_t hlxSV_DeleteServiceRecHandle(uint32_t recordHandle) { return deleteHandle(serviceRecHandles, recordHandle); }

uint32_t hlxSV_ReadOldestRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle) {
    return readRecord(fileHandle, recordHandle, errorHandle, Move::kOldest, "hlxSV_ReadOldestRecord");
}
uint32_t hlxSV_ReadNewestRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle) {
    return readRecord(fileHandle, recordHandle, errorHandle, Move::kNewest, "hlxSV_ReadNewestRecord");
}
uint32_t hlxSV_ReadPrevRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle) {
    return readRecord(fileHandle, recordHandle, errorHandle, Move::kPrevious, "hlxSV_ReadPrevRecord");
}
uint32_t hlxSV_ReadNextRecord(uint32_t fileHandle, uint32_t recordHandle, uint32_t errorHandle) {
    return readRecord(fileHandle, recordHandle, errorHandle, Move::kNext, "hlxSV_ReadNextRecord");
}

uint32_t hlxSV_GetProduct(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed) {
    return narrowTextGetter(recordHandle, buffer, size, needed, productOf);
}
uint32_t hlxSV_GetProductW(uint32_t recordHandle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    return wideTextGetter(recordHandle, buffer, size, needed, productOf);
}
uint32_t hlxSV_GetComponent(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed) {
    return narrowTextGetter(recordHandle, buffer, size, needed, componentOf);
}
uint32_t hlxSV_GetComponentW(uint32_t recordHandle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    return wideTextGetter(recordHandle, buffer, size, needed, componentOf);
}
uint32_t hlxSV_GetDateStamp(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed) {
    return narrowTextGetter(recordHandle, buffer, size, needed, dateOf);
}
uint32_t hlxSV_GetDateStampW(uint32_t recordHandle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    return wideTextGetter(recordHandle, buffer, size, needed, dateOf);
}
uint32_t hlxSV_GetTimeStamp(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed) {
    return narrowTextGetter(recordHandle, buffer, size, needed, timeOf);
}
uint32_t hlxSV_GetTimeStampW(uint32_t recordHandle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    return wideTextGetter(recordHandle, buffer, size, needed, timeOf);
}

uint32_t hlxSV_GetServiceType(uint32_t recordHandle, uint32_t* serviceType, uint32_t errorHandle) {
    constexpr const char* kFunction = "hlxSV_GetServiceType";
    SvMessage* error = resetError(errorHandle);
    ServiceRecord* record = serviceRecHandles.get(recordHandle);
    if (record == nullptr) return badHandle(error, "serviceRecHandle", kFunction);
    if (serviceType == nullptr) return nullArgument(error, "serviceType", kFunction);
    // Found in a local first, so the caller's variable keeps its value on every failure.
    uint32_t type = 0;
    if (!recordTypeOf(*record, type)) {
        report(error, kMsgWrongType, "");
        return kWrongRecordType;
    }
    *serviceType = type;
    return 0;
}

// The data goes out by its counted length, unlike the product or date, which are passed on as
// terminated text.
uint32_t hlxSV_GetMessageText(uint32_t recordHandle, char* buffer, uint32_t size, uint32_t* needed) {
    return dataGetter(recordHandle, kMessageRecord, buffer, size, needed);
}

uint32_t hlxSV_GetMessageTextW(uint32_t recordHandle, char16_t* buffer, uint32_t size, uint32_t* needed) {
    if (buffer == nullptr) return kNullPointer;
    ServiceRecord* record = nullptr;
    if (uint32_t rc = recordOfType(recordHandle, kMessageRecord, record); rc != 0) {
        // A record of the wrong type is treated like a bad handle here: the needed length becomes
        // 0. The narrow form returns without setting it.
        if (needed != nullptr) *needed = 0;
        return rc;
    }
    // The narrow form into size / 2 bytes, then those bytes in the system's ANSI code page.
    const size_t room = size / 2;
    const uint32_t length = record->getDataLength();
    const size_t copied = std::min<size_t>(room, length);
    // The count is the number of bytes taken, with no unit added for a terminator. With 10 data
    // bytes and a size of 12, 6 bytes are converted into at most 6 units, the needed length is 20
    // and the result 111.
    putWide(buffer, copied, reinterpret_cast<const char*>(record->getData()), copied, hlx::os::kCpAcp);
    if (needed != nullptr) *needed = clampToWord(2 * size_t{length});
    return length > room ? kBufferTooSmall : 0;
}

uint32_t hlxSV_GetTraceData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return dataGetter(recordHandle, kTraceRecord, buffer, size, needed);
}

uint32_t hlxSV_GetTraceAPIID(uint32_t recordHandle, uint8_t* identifier) {
    return identifierGetter(recordHandle, kApiRecord, identifier);
}
uint32_t hlxSV_GetTraceSPIID(uint32_t recordHandle, uint8_t* identifier) {
    return identifierGetter(recordHandle, kSpiRecord, identifier);
}
// The API and SPI forms differ only in the record type they accept; an SPI record passed here
// answers 6001.
uint32_t hlxSV_GetTraceAPIType(uint32_t recordHandle, uint32_t* eventType, uint32_t errorHandle) {
    return eventTypeGetter(recordHandle, kApiRecord, eventType, errorHandle, "hlxSV_GetTraceAPIType");
}
uint32_t hlxSV_GetTraceSPIType(uint32_t recordHandle, uint32_t* eventType, uint32_t errorHandle) {
    return eventTypeGetter(recordHandle, kSpiRecord, eventType, errorHandle, "hlxSV_GetTraceSPIType");
}
uint32_t hlxSV_GetTraceAPIData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return tracedDataGetter(recordHandle, kApiRecord, buffer, size, needed);
}
uint32_t hlxSV_GetTraceSPIData(uint32_t recordHandle, uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return tracedDataGetter(recordHandle, kSpiRecord, buffer, size, needed);
}

}  // extern "C"
