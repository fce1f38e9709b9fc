// The text forms of the hlxSY_ calls. A plain call takes narrow text in the client's code page (the
// code-page provider's current code page: OEM unless the national-language settings name another);
// its A twin takes ANSI text and its W twin UTF-16, each converted into the client's code page before
// the plain call runs. User IDs and passwords are converted like names, so that a password reaches
// the host as the caller typed it whichever form carries it.
//
// A plain call turns its texts into UTF-16 at its edge (ClientText) and hands them to the wide members
// of the system object, so that no character passes through the ANSI code page. Every copy is
// measured before it is made and wiped before it is freed, since most of them are passwords.
#pragma once

#include <cstdint>
#include <memory>

class SvMessage;

namespace hlx::comm {

// The client's code page, asked of the code-page provider.
uint32_t securityClientCodePage();

// A plain call's text argument in UTF-16 (null stays null); wiped when it ends.
class ClientText {
  public:
    explicit ClientText(const char* text) : text_(text) {}
    ClientText(const ClientText&) = delete;
    ClientText& operator=(const ClientText&) = delete;
    ~ClientText();

    // Converts the text: 0, or 8 (message 8 of "Security"), or the conversion's code (1113 for bytes
    // that are no text of the client's code page).
    uint32_t convert(SvMessage* error);
    const char16_t* get() const { return text_ != nullptr ? wide_.get() : nullptr; }

  private:
    const char* text_;
    std::unique_ptr<char16_t[]> wide_;
    uint32_t units_ = 0;
};

// An A or W call's text argument as the plain call takes it, in the client's code page (null stays
// null); wiped when it ends.
class ClientCopy {
  public:
    ClientCopy() = default;
    ClientCopy(const ClientCopy&) = delete;
    ClientCopy& operator=(const ClientCopy&) = delete;
    ~ClientCopy();

    // 0; 8 with message 8 of "Security" in the error object when no copy can be made; 4027 when the
    // client's code page lacks a character of the text (nothing is kept); the conversion's code.
    uint32_t fromWide(const char16_t* text, SvMessage* error);
    uint32_t fromAnsi(const char* text, SvMessage* error);
    const char* get() const { return copy_.get(); }

  private:
    void clear();

    std::unique_ptr<char[]> copy_;
    uint32_t size_ = 0;
};

// The user ID into the plain call's 11-byte buffer in the client's code page: 0, or non-zero when it
// does not fit or the page lacks one of its characters (nothing written then).
uint32_t copyUserIdOut(const char16_t* userId, char* buffer, uint32_t size);

// Turns the client-code-page text of the buffer (size bytes) into ANSI text in place: 0; 111 when the
// ANSI text would not fit (the buffer is left as it was); 8; the conversion's code.
uint32_t clientToAnsiInPlace(char* buffer, uint32_t size, SvMessage* error);

// Message 8 of component "Security" (class 2, communications message library) into the error object
// when one is given; 8.
uint32_t logSecurityOutOfMemory(SvMessage* error);

}  // namespace hlx::comm
