// The security object's life, its binding to the system object, the system name and the named
// mutex.
#include "platform/wiped_bytes.h"
#include "security/pi_sy_sec.h"

#include <algorithm>
#include <cstring>

#include "os/ansi_case.h"
#include "os/thread.h"
#include "security/signon_codes.h"
#include "service/trace_stream.h"
#include "transport/pi_co_system_attrs.h"

namespace so = hlx::signon;

namespace hlx::security {

// A text of exactly 50 characters still stays inline, because the array has a 51st slot for the
// terminator; one of 51 goes to the vector. Either branch can move the text, so a pointer taken
// from c_str() before the call must be fetched again.
template <typename Char>
void GrowableName<Char>::assign(const Char* text, size_t length) {
    if (length <= kInline) {
        std::copy_n(text, length, inline_);
        inline_[length] = 0;
        // c_str() picks the inline array only while the vector is empty, so a short name that
        // follows a long one would stay hidden without this.
        grown_.clear();
        grown_.shrink_to_fit();
    } else {
        grown_.assign(text, text + length);
        grown_.push_back(0);
    }
    length_ = length;
}

template class GrowableName<char>;
template class GrowableName<char16_t>;

}  // namespace hlx::security

namespace {

constexpr char16_t kMutexPrefix[] = u"HLXCO::PiSySec@";

template <typename Char>
size_t textLength(const Char* text) {
    return std::char_traits<Char>::length(text);
}

}  // namespace

PiSySec::PiSySec() {
    // The embedded sock is the default that setCurrentSock(nullptr) also returns to.
    currentSock_ = &sock_;
    setPromptMode(0);
}

PiSySec::~PiSySec() {
    closeMutex();
    hlx::platform::wipe(scrambledPassword_, sizeof scrambledPassword_);
    hlx::platform::wipe(newPassword_, sizeof newPassword_);
}

void PiSySec::trace(const char* text) const {
    if (dTraceSecurity.isActive()) dTraceSecurity << labelText_ << text << std::endl;
}

uint32_t PiSySec::setSysObjID(PiCoSystemAttrs* attrs) {
    systemAttrs_ = attrs;
    labelText_[0] = 0;
    if (attrs != nullptr) {
        // The number: the digits labelNumber points to, else the run of digits in the trace label
        // ("SysObj 12"); at most four.
        const char* digits = attrs->labelNumber;
        const char* end = nullptr;
        if (digits == nullptr) {
            digits = attrs->traceLabel;
            end = attrs->traceLabel + sizeof attrs->traceLabel;
            while (digits < end && *digits != 0 && (*digits < '0' || *digits > '9')) ++digits;
        }
        // A labelNumber text has no known end, so only a non-digit or the limit of four stops the
        // scan there; the trace label is also bounded by its array. "SysObj 12" gives n = 2 and
        // the label "12"; a text without digits gives n = 0 and an empty label.
        size_t n = 0;
        while ((end == nullptr || digits + n < end) && n < 4 && digits[n] >= '0' && digits[n] <= '9') ++n;
        std::memcpy(labelText_, digits, n);
        labelText_[n] = 0;
        publishSystemName();
    }
    sock_.setSysObjID(labelText_);
    return 0;
}

// The block receives raw pointers into this object's name buffers, not copies, so this has to run
// again after each assign to the names.
void PiSySec::publishSystemName() {
    if (systemAttrs_ == nullptr) return;
    systemAttrs_->systemName = systemName_.c_str();
    systemAttrs_->systemNameW = systemNameW_.c_str();
}

template <typename Char>
uint32_t PiSySec::setSystemNameAny(const Char* name) {
    if (name == nullptr) return setError(so::kRcInvalidSystemName, u"");
    const size_t length = textLength(name);
    const bool bad = length == 0 || length > kMaxSystemName ||
                     std::any_of(name, name + length, [](Char c) { return c == Char(' ') || c == Char('\\'); });
    PiWString wide;
    PiString narrow;
    if constexpr (sizeof(Char) == 1) {
        narrow = PiString(name, length);
        hlx::os::charUpperA(narrow);
        // Converted from the text as given, not from the upper-cased copy, so that a refusal below
        // reports the name in the caller's own spelling.
        wide = PiString(name, length).toWide();
    } else {
        wide = PiWString(name, length);
    }
    if (bad) return setError(so::kRcInvalidSystemName, wide.c_str());
    if constexpr (sizeof(Char) == 1) {
        wide = narrow.toWide();
    } else {
        hlx::os::charUpperBuffW(wide.data(), static_cast<uint32_t>(wide.size()));
        narrow = wide.toNarrow();
    }
    // Both sides are upper-cased by now: "myhost" after "MYHOST" counts as unchanged and keeps the
    // validate state, though the mutex is still made anew below.
    if (std::u16string_view(wide) != std::u16string_view(systemNameW_.c_str(), systemNameW_.size())) {
        if (dTraceSecurity.isActive()) {
            dTraceSecurity << labelText_ << ": sec::setSystemName=";
            if constexpr (sizeof(Char) == 1) dTraceSecurity << name;
            else dTraceSecurity << PiWString(name).toNarrow();
            dTraceSecurity << std::endl;
        }
        systemName_.assign(narrow.data(), narrow.size());
        systemNameW_.assign(wide.data(), wide.size());
        validated_ = 0;
        publishSystemName();
    }
    createMutex();
    return 0;
}

uint32_t PiSySec::setSystemName(const char* name) { return setSystemNameAny(name); }
uint32_t PiSySec::setSystemNameW(const char16_t* name) { return setSystemNameAny(name); }

void PiSySec::createMutex() {
    closeMutex();
    PiWString name(kMutexPrefix);
    name.append(systemNameW_.c_str(), systemNameW_.size());
    // A failed creation is traced by the mutex itself; the object works on without it.
    mutex_.CreateMutexW(name.c_str());
}

void PiSySec::closeMutex() {
    if (mutex_.hasHandle()) mutex_.CloseMutex();
}

uint32_t PiSySec::lock() {
    const uint32_t self = hlx::os::currentThreadId();
    // There is no nesting count. A caller that gets 0 must leave unlock() to the outer holder that
    // got 1, or the mutex is released too early.
    if (mutexOwner_.load() == self) return 0;
    mutex_.LockMutex();
    mutexOwner_.store(self);
    return 1;
}

void PiSySec::unlock() {
    // The owner is cleared while the mutex is still held; after the release, this store could
    // erase the id of a thread that had just acquired it.
    mutexOwner_.store(0);
    mutex_.ReleaseMutex();
}
