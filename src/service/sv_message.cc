/*
 * Turns text from several sources into one wide text, finds the identifier at its head, and passes
 * the message on to the daemon's history log, the list of recent messages or standard output. The
 * text setters end in setWideText, which replaces the text and looks for the identifier; the
 * substitution methods then edit the text in place and leave the identifier alone. write() builds
 * its entry from the text and class of that moment, so both, with their substitutions, must be in
 * place before it or log() is called.
 */
#include "service/sv_message.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "os/code_pages.h"
#include "os/console.h"
#include "os/process_identity.h"
#include "platform/handle_tables.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_runtime_cfg.h"

namespace {

// The history log as a service type, which counts from 1; as a log kind, the way SvHlxsvdEvent
// counts, it is 0.
constexpr uint32_t kHistoryLog = 1;
// GetUserNameA's buffer: a name of up to 256 bytes and its terminator.
constexpr size_t kUserNameSize = 257;

// Plain ASCII ranges, so the process's locale has no influence on what counts as an identifier.
bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The caller must have checked that from + count lies within the text; there is no range check
// here.
bool digitsAt(std::u16string_view text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
        if (!isDigit(text[i])) return false;
    }
    return true;
}

// The user name of a history-log entry with its terminator (the bytes GetUserNameA reports); empty
// when it cannot be read or is empty.
std::string windowsUserName() {
    char buffer[kUserNameSize];
    uint32_t size = sizeof buffer;
    // The reported size counts the terminator, so "bob" gives 4. A size above the buffer is
    // refused because the string built below would read past its end.
    if (hlx::os::getUserNameA(buffer, &size) == 0 || buffer[0] == '\0' || size == 0 || size > sizeof buffer) return {};
    return std::string(buffer, size);
}

// The caller owns the copy and must free it with delete[].
char* copyText(const char* text) {
    if (text == nullptr) return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

}  // namespace

namespace hlx::service {

// The class is unsigned, so one comparison covers 0 to 2. Class 2 gives 3; class 7 gives 3 with an
// identifier and 1 without.
uint32_t historyEntryType(uint32_t messageClass, bool hasIdentifier) {
    if (messageClass <= 2) return messageClass + 1;
    return hasIdentifier ? 3 : 1;
}

// The result is a view into the caller's text and lasts no longer than that text. The blank after
// the digits is required but not returned: "HLXAB1234 x" gives "HLXAB1234", "HLX1234 x" gives
// "HLX1234", and "HLX12345" gives nothing.
std::u16string_view messageIdAtHead(std::u16string_view text) {
    // Eight characters are the short form with its blank, so the index 7 used below is in range;
    // the long form needs ten and checks that itself.
    if (text.size() < 8 || text.substr(0, 3) != u"HLX") return {};
    if (text.size() >= 10 && isUpper(text[3]) && isUpper(text[4]) && digitsAt(text, 5, 4) && text[9] == u' ') {
        return text.substr(0, 9);
    }
    if (digitsAt(text, 3, 4) && text[7] == u' ') return text.substr(0, 7);
    return {};
}

}  // namespace hlx::service

SvMessage::SvMessage() = default;

SvMessage::SvMessage(const char* product, const char* component, uint32_t messageClass)
    : pwsd(product, component), class_(messageClass) {}

// The delegated constructor has completed before the text is set, so the destructor runs if
// setting it throws.
SvMessage::SvMessage(const char* product, const char* component, PiNlMriFile* texts, uint32_t number,
                     uint32_t messageClass)
    : SvMessage(product, component, messageClass) {
    setTextFromMri(texts, number);
}

SvMessage::SvMessage(const char* product, const char* component, const char* text, uint32_t messageClass)
    : SvMessage(product, component, messageClass) {
    setText(text);
}

// The substitution data and the extra text are copied deeply, because each message deletes its own
// in the destructor.
SvMessage::SvMessage(const SvMessage& other)
    : pwsd(other),
      class_(other.class_),
      text_(other.text_),
      messageId_(other.messageId_),
      messageList_(other.messageList_),
      fileName_(other.fileName_),
      libName_(other.libName_),
      substData_(other.substData_ != nullptr ? new PiByteBuffer(*other.substData_) : nullptr),
      extraText_(copyText(other.extraText_)) {
    // The record part copies no time stamp; a message keeps its own, so that the listed copies (and
    // the lists copied into error objects) keep the time they were reported.
    setTimeStamp(other.getTimeStamp());
}

SvMessage::~SvMessage() {
    delete substData_;
    delete[] extraText_;
}

SvMessage& SvMessage::operator=(const SvMessage& other) {
    if (this == &other) return *this;
    pwsd::operator=(other);
    setTimeStamp(other.getTimeStamp());
    class_ = other.class_;
    // Unlike the copy constructor, this does not copy the identifier but derives it again from the
    // text.
    setWideText(other.text_.data(), other.text_.size());
    messageList_ = other.messageList_;
    fileName_ = other.fileName_;
    libName_ = other.libName_;
    if (other.substData_ != nullptr) {
        // The copy is made before the old buffer is deleted, so a failed allocation leaves this
        // message with its old data.
        auto* copy = new PiByteBuffer(*other.substData_);
        delete substData_;
        substData_ = copy;
    }
    if (other.extraText_ != nullptr) setExtraText(other.extraText_);
    return *this;
}

bool SvMessage::operator==(const SvMessage& other) const {
    if (!pwsd::operator==(other)) return false;
    if (class_ != other.class_ || text_ != other.text_ || fileName_ != other.fileName_ || libName_ != other.libName_) {
        return false;
    }
    // Buffer objects are compared by presence first, so that the next line may dereference both. A
    // message whose data was released still holds its buffer object and therefore differs from one
    // that never had any.
    if ((substData_ == nullptr) != (other.substData_ == nullptr)) return false;
    if (substData_ != nullptr && !(*substData_ == *other.substData_)) return false;
    if ((extraText_ == nullptr) != (other.extraText_ == nullptr)) return false;
    return extraText_ == nullptr || std::strcmp(extraText_, other.extraText_) == 0;
}

bool SvMessage::operator!=(const SvMessage& other) const { return !(*this == other); }

void SvMessage::write() {
    // Checked first, so that no user name is read and nothing is appended to the record when there
    // is no entry to send.
    if (text_.empty() || !isHistoryLogActive()) return;
    std::string user = windowsUserName();
    // Worked out at each write, so a class changed through setClass after construction counts.
    setEntryType(hlx::service::historyEntryType(class_, !messageId_.empty()));
    PiString narrow = text_.toNarrow();
    // The added 1 includes the terminator, which separates the text from the user name after it;
    // the name's size already counts its own.
    append(narrow.c_str(), static_cast<uint32_t>(narrow.size() + 1));
    if (!user.empty()) append(user.data(), static_cast<uint32_t>(user.size()));
    pwsd::write();
}

const char* SvMessage::typeName() const { return "SVMSG"; }

uint32_t SvMessage::queueWindow() const { return SvRuntimeCfg::getQueueWindow(kHistoryLog); }

const char* SvMessage::poolName() { return cachedPoolName("SvHstLogPool"); }

bool SvMessage::isServiceActive() const { return isHistoryLogActive(); }

uint32_t SvMessage::getClass() const { return class_; }

void SvMessage::setClass(uint32_t messageClass) { class_ = messageClass; }

// Null or length 0 empties the text. One final NUL at most is dropped, so a length that counts the
// terminator gives the same text as one that does not.
void SvMessage::setWideText(const char16_t* text, size_t length) {
    // A copy first: the text may be this message's own.
    PiWString next;
    if (text != nullptr && length != 0) {
        if (text[length - 1] == u'\0') --length;
        next.assign(text, length);
    }
    text_ = std::move(next);
    extractMessageId();
}

void SvMessage::setText(const char16_t* text, uint32_t length) { setWideText(text, length); }

// Null keeps the present text here, whereas the overload with a length empties it.
void SvMessage::setText(const char16_t* text) {
    if (text != nullptr) setWideText(text, std::char_traits<char16_t>::length(text));
}

void SvMessage::setText(const char* text, uint32_t length) {
    if (text == nullptr || length == 0) {
        setWideText(nullptr, 0);
        return;
    }
    // A byte of ANSI text is at most one UTF-16 unit; a conversion that fails gives an empty text.
    std::u16string wide(length, u'\0');
    int32_t units = hlx::os::multiByteToWideChar(hlx::os::kCpAcp, 0, text, static_cast<int32_t>(length),
                                                 wide.data(), static_cast<int32_t>(length));
    // A final NUL counted in the length has become a wide NUL by now and is dropped by
    // setWideText.
    setWideText(wide.data(), units > 0 ? static_cast<size_t>(units) : 0);
}

void SvMessage::setText(const char* text) {
    if (text != nullptr) setText(text, static_cast<uint32_t>(std::strlen(text)));
}

void SvMessage::setText(const std::string& text) { setText(text.data(), static_cast<uint32_t>(text.size())); }

void SvMessage::setTextFromMri(PiNlMriFile* texts, uint32_t number) {
    if (texts == nullptr) return;
    PiString text;
    texts->gets(text, number);
    setText(text.data(), static_cast<uint32_t>(text.size()));
}

void SvMessage::replaceSubstitution(const PiString& marker, const PiString& value) {
    replaceSubstitution(marker.toWide(), value.toWide());
}

void SvMessage::replaceSubstitution(const PiWString& marker, const PiWString& value) {
    // An empty marker would be found at position 0 and put the value in front of the text.
    if (marker.empty()) return;
    size_t at = text_.find(marker);
    if (at != std::u16string::npos) text_.replace(at, marker.size(), value);
}

void SvMessage::replaceSubstitutions(const PiWString* const* values, uint32_t count) {
    if (values == nullptr) return;
    // A marker has a single digit, made below as '1' + i; a tenth value would give "%:" instead of
    // a number.
    count = std::min<uint32_t>(count, 9);
    // The first occurrence of each marker in the text as it stands, then the text rebuilt once in
    // order of position. Markers are two characters beginning with '%', so no two overlap.
    struct Hit {
        size_t at;
        const PiWString* value;
    };
    std::vector<Hit> hits;
    for (uint32_t i = 0; i < count; ++i) {
        if (values[i] == nullptr) continue;
        const char16_t marker[3] = {u'%', static_cast<char16_t>(u'1' + i), u'\0'};
        const size_t at = text_.find(marker);
        if (at != std::u16string::npos) hits.push_back({at, values[i]});
    }
    if (hits.empty()) return;
    // Values are looked up by number but may stand in any order in the text, and the rebuild below
    // only moves forward. For "%2 of %1" with the values A and B the hits are (6, A) and (0, B);
    // sorted, they give "B of A".
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
    PiWString next;
    size_t from = 0;
    for (const Hit& hit : hits) {
        next.append(text_, from, hit.at - from);
        next.append(*hit.value);
        // Skips the two characters of the marker, so that the next piece starts right after it.
        from = hit.at + 2;
    }
    next.append(text_, from, std::u16string::npos);
    text_ = std::move(next);
}

PiWString SvMessage::getText() const { return text_; }

PiWString SvMessage::getMessageId() const { return messageId_; }

// Cuts by the identifier's length: "HLX1234 - Text" gives "Text", while "HLX1234 Text" gives "
// Text" with its blank, since just the full " - " is removed.
PiWString SvMessage::getTextWithoutId() const {
    if (messageId_.empty()) return text_;
    std::u16string_view rest(text_);
    // The identifier may be longer than the text, because it outlives a change to a text that
    // carries none; the minimum keeps the cut in range.
    rest.remove_prefix(std::min(messageId_.size(), rest.size()));
    if (rest.substr(0, 3) == u" - ") rest.remove_prefix(3);
    return PiWString(std::u16string(rest));
}

int32_t SvMessage::getMessageNumber() const {
    // The digits start at 5 in the 9-character form and at 3 in the 7-character form, so
    // "HLXAB1234" gives 1234 and "HLX0042" gives 42. Without an identifier the start equals the
    // size and the loop does not run.
    size_t from = messageId_.size() == 9 ? 5 : messageId_.size() == 7 ? 3 : messageId_.size();
    int32_t number = 0;
    for (size_t i = from; i < messageId_.size() && isDigit(messageId_[i]); ++i) number = number * 10 + (messageId_[i] - u'0');
    return number;
}

PiString SvMessage::helpFileName() const {
    if (messageId_.empty()) return PiString();
    // Loading the library determines the language directory.
    char unused[2];
    // Called for its effect on the language directory read below, so it must come first; the
    // loaded string is discarded.
    hlxComMsgDll.loadString(5999, unused, sizeof unused);
    // "HLXAB1234" leads to "HLXABer.chm" and "HLX1234" to "HLXer.chm", each behind the language
    // directory.
    size_t prefix = messageId_.size() > 7 ? 5 : 3;
    PiString name = PiNlMriFile::getLanguageDirectory();
    name += PiWString(messageId_.substr(0, prefix)).toNarrow();
    name += "er.chm";
    return name;
}

void SvMessage::extractMessageId() {
    std::u16string_view id = hlx::service::messageIdAtHead(text_);
    if (!id.empty()) messageId_.assign(id.data(), id.size());
}

PiWString SvMessage::getFileName() const { return fileName_; }

void SvMessage::setFileName(const PiWString& name) { fileName_ = name; }

PiWString SvMessage::getLibName() const { return libName_; }

void SvMessage::setLibName(const PiWString& name) { libName_ = name; }

void SvMessage::setSubstData(const unsigned char* data, uint32_t length) {
    // The buffer object is created even for a call that brings no data.
    if (substData_ == nullptr) substData_ = new PiByteBuffer;
    if (data == nullptr || length == 0) {
        substData_->release();
        return;
    }
    if (substData_->allocate(length)) substData_->write(data, length, substData_->position());
}

unsigned char* SvMessage::getSubstData(uint32_t* length) const {
    if (substData_ == nullptr) {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    if (length != nullptr) *length = substData_->length();
    return substData_->data();
}

void SvMessage::setExtraText(const char* text) {
    // Copied before the old text is freed, since the argument may be the pointer that getExtraText
    // returned.
    char* copy = copyText(text);
    delete[] extraText_;
    extraText_ = copy;
}

// The pointer stays valid until the extra text is set again, reset or assigned, or the message is
// destroyed.
const char* SvMessage::getExtraText() const { return extraText_; }

// The message is listed even while the history log is off, as that stops write() alone. The new
// time stamp goes to the listed copy, not to this message.
void SvMessage::log(uint32_t limit) {
    addToMessageList(limit);
    write();
}

int32_t SvMessage::print() {
    if (!text_.empty()) {
        // The OEM code page takes at most two bytes a unit.
        const size_t size = 2 * text_.size() + 1;
        // Printing goes on without this memory: if the allocation fails, the narrow form of the
        // text is written instead.
        std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
        if (bytes != nullptr) {
            int32_t written = hlx::os::wideCharToMultiByte(hlx::os::kCpOemCp, 0, text_.data(),
                                                           static_cast<int32_t>(text_.size()), bytes.get(),
                                                           static_cast<int32_t>(size - 1), nullptr, nullptr);
            bytes[written > 0 ? static_cast<size_t>(written) : 0] = '\0';
            hlx::os::writeStandardOutput(bytes.get());
        } else {
            hlx::os::writeStandardOutput(text_.toNarrow().c_str());
        }
    }
    // Ends the line for an empty text too, so such a message prints as a blank line.
    hlx::os::endStandardOutputLine();
    return 0;
}

int32_t SvMessage::printAndWrite() {
    int32_t result = print();
    write();
    return result;
}

void SvMessage::setTextAndLog(const char* text, uint32_t length) {
    setText(text, length);
    write();
}

void SvMessage::setTextAndLog(const char* text) {
    // Without this check setText would leave the earlier text in place and write() would log it a
    // second time.
    if (text == nullptr) return;
    setText(text);
    write();
}

void SvMessage::setTextAndLog(const char16_t* text, uint32_t length) {
    setText(text, length);
    write();
}

void SvMessage::setTextAndLog(const char16_t* text) {
    if (text == nullptr) return;
    setText(text);
    write();
}

void SvMessage::setTextAndLog(const std::string& text) {
    setText(text);
    write();
}

void SvMessage::setTextAndLog(PiNlMriFile* texts, uint32_t number) {
    setTextFromMri(texts, number);
    write();
}

// The product and component of the record part are not touched. As the identifier stays,
// getMessageNumber and helpFileName still answer for the earlier text.
void SvMessage::reset() {
    class_ = 0;
    text_.clear();
    messageList_.clear();
    fileName_.clear();
    libName_.clear();
    delete substData_;
    // Set to null so that the destructor does not delete the buffer again and the next
    // setSubstData creates a new one.
    substData_ = nullptr;
    delete[] extraText_;
    extraText_ = nullptr;
}

// This is the message's own copy, filled by copyMessageList, so reading it needs no list lock. The
// reference follows later changes and ends with the message.
const std::vector<SvMessage>& SvMessage::getMessageList() const { return messageList_; }

bool SvMessage::isHistoryLogActive() { return SvRuntimeCfg::isActive(kHistoryLog) != 0; }

SvMessage* SvMessage::lookupErrHandle(uint32_t handle) { return errHandles.get(handle); }

hlx::os::BOOL SvMessage::isValidErrHandle(uint32_t handle) {
    // Handle 0 is refused before the table is asked.
    return handle != 0 && lookupErrHandle(handle) != nullptr ? hlx::os::kTrue : hlx::os::kFalse;
}
