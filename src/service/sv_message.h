// SvMessage: one message of the product (product, component, class, text and the identifier at the
// head of the text; for host messages the message-file and library names, the raw substitution data
// and an extra text), a record of the daemon writer with the type tag "SVMSG": write() hands a
// history-log entry to the service daemon while the daemon runs the history log.
//
// Identifiers: a text that begins with "HLX", two capital letters, four digits and a blank, or with
// "HLX", four digits and a blank, carries the first 9 or 7 characters as its identifier; a text that
// carries none leaves the identifier as it was. log() adds a time-stamped copy to the process-wide
// list of recent messages (while the list holds fewer than the limit; 0: no limit) and writes the
// history-log entry, whose type is the class plus 1 (classes 0 to 2; another class gives 3 with an
// identifier, 1 without one).
//
// Every access to the process-wide list holds its lock; a single SvMessage is not locked.
#pragma once

#include <cstdint>
#include <vector>

#include "os/win_types.h"
#include "platform/pi_byte_buffer.h"
#include "platform/pi_string.h"
#include "service/pwsd.h"

class PiNlMriFile;

class HLX_EXPORT SvMessage : public pwsd {
public:
    SvMessage();
    SvMessage(const char* product, const char* component, uint32_t messageClass);
    SvMessage(const char* product, const char* component, PiNlMriFile* texts, uint32_t number,
              uint32_t messageClass);
    SvMessage(const char* product, const char* component, const char* text, uint32_t messageClass);
    // Copies and assignments carry the time stamp too (the record part alone does not).
    SvMessage(const SvMessage& other);
    ~SvMessage() override;

    // The text goes through the central setText (so a text without identifier keeps the target's);
    // substitution data and extra text are copied only when the source holds them.
    SvMessage& operator=(const SvMessage& other);
    // The record parts, class, text, names, substitution data and extra text; not the identifier or
    // the message list.
    bool operator==(const SvMessage& other) const;
    bool operator!=(const SvMessage& other) const;

    // Slot 1: the history-log entry (the narrow text and the user name, each NUL-terminated); nothing
    // for an empty text or while the history log is off.
    void write() override;
    // Slot 2: "SVMSG".
    const char* typeName() const override;
    // Slot 4: the history log's queue window.
    uint32_t queueWindow() const override;
    // Slot 5: "SvHstLogPool" made per user.
    const char* poolName() override;
    // Slot 6: isHistoryLogActive().
    bool isServiceActive() const override;

    uint32_t getClass() const;
    void setClass(uint32_t messageClass);

    // The central setter: the first `length` characters, less a final NUL; then the identifier.
    void setText(const char16_t* text, uint32_t length);
    void setText(const char16_t* text);  // null does nothing
    // Narrow texts are ANSI text (the process's ANSI code page).
    void setText(const char* text, uint32_t length);
    void setText(const char* text);  // null does nothing
    void setText(const std::string& text);
    // The text of `number` from the message texts (null does nothing).
    void setTextFromMri(PiNlMriFile* texts, uint32_t number);
    // Replaces the first occurrence of the marker; the identifier is not derived again.
    void replaceSubstitution(const PiString& marker, const PiString& value);
    void replaceSubstitution(const PiWString& marker, const PiWString& value);
    // Replaces the first occurrence of "%1" to "%<count>" in the text by values[0] to values[count - 1]
    // (a null value leaves its marker), all in one pass over the text as it stands: a value that itself
    // holds a marker is never substituted again. At most 9 values; the identifier is not derived again.
    void replaceSubstitutions(const PiWString* const* values, uint32_t count);

    PiWString getText() const;
    PiWString getMessageId() const;
    // The text after the identifier, less a following " - ".
    PiWString getTextWithoutId() const;
    // The number inside the identifier; 0 without one.
    int32_t getMessageNumber() const;
    // The language directory, the identifier's first 5 (9-character identifiers) or 3 characters and
    // "er.chm"; empty without an identifier.
    PiString helpFileName() const;
    // Derives the identifier from the head of the text (kept when the text carries none).
    void extractMessageId();

    PiWString getFileName() const;
    void setFileName(const PiWString& name);
    PiWString getLibName() const;
    void setLibName(const PiWString& name);

    // Null data or length 0 releases the buffer's memory (the buffer object stays).
    void setSubstData(const unsigned char* data, uint32_t length);
    // The data and (when the pointer is given) its length in use; null and 0 without data.
    unsigned char* getSubstData(uint32_t* length) const;
    // A heap copy of the text (null: none).
    void setExtraText(const char* text);
    const char* getExtraText() const;

    // addToMessageList(limit), then write(): the usual way to report a message.
    void log(uint32_t limit);
    // The text to standard output (in the OEM code page on a console) and a line end; 0.
    int32_t print();
    int32_t printAndWrite();
    // Sets the text and writes the entry (the list is not touched).
    void setTextAndLog(const char* text, uint32_t length);
    void setTextAndLog(const char* text);
    void setTextAndLog(const char16_t* text, uint32_t length);
    void setTextAndLog(const char16_t* text);
    void setTextAndLog(const std::string& text);
    void setTextAndLog(PiNlMriFile* texts, uint32_t number);

    // Class 0, empty text, list and names, no substitution data or extra text; the identifier stays.
    void reset();

    // Under the list lock: appends a time-stamped copy unless the list holds `limit` (not 0) or more.
    void addToMessageList(uint32_t limit);
    // Under the list lock: this message's list becomes a copy of the process-wide one.
    void copyMessageList();
    const std::vector<SvMessage>& getMessageList() const;

    // The process-wide list of recent messages (use under lockMessageList).
    static std::vector<SvMessage> messageList;
    static void lockMessageList();
    static void unlockMessageList();
    static void clearMessageList();
    // Closes the list lock when it was created (the library detach, after clearMessageList).
    static void endMessageListLock();

    static bool isHistoryLogActive();
    static SvMessage* lookupErrHandle(uint32_t handle);
    static hlx::os::BOOL isValidErrHandle(uint32_t handle);

private:
    void setWideText(const char16_t* text, size_t length);

    uint32_t class_ = 0;
    PiWString text_;
    PiWString messageId_;
    std::vector<SvMessage> messageList_;
    PiWString fileName_;
    PiWString libName_;
    PiByteBuffer* substData_ = nullptr;
    char* extraText_ = nullptr;
};

namespace hlx::service {

// The history-log entry type of a message: class 0, 1, 2 give 1, 2, 3; another class 3 when the
// message has an identifier, else 1.
uint32_t historyEntryType(uint32_t messageClass, bool hasIdentifier);

// The identifier at the head of a text (9 or 7 characters), or an empty text.
std::u16string_view messageIdAtHead(std::u16string_view text);

}  // namespace hlx::service
