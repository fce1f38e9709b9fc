// The text forms of the exported calls: the copy-out rule for caller buffers and the conversions
// between the plain (OEM), ANSI and wide forms.
//
// A caller's output buffer comes with a pointer to its size in bytes (for wide text too), which
// receives the size needed when the text does not fit: then 111 is returned and nothing is written.
//
// The narrow members of the library's objects hold text in the thread's ANSI code page (as the
// security object and the configuration convert it). So a plain form, whose caller's text is in the
// OEM code page, converts each name, address, description or environment name from OEM to ANSI
// before handing it on (OemArgument), and each such text it returns from ANSI to OEM before the
// copy-out, measured after the conversion (copyStringOutOem). User IDs and passwords pass unconverted
// in every form. The ANSI form converts ANSI to OEM around the plain form (copyAnsiToOem, and
// NlTrnOemToChar on the plain form's output).
//
// Conversions to and from wide text for wide calls that a narrow plain form carries out use the
// client's ANSI code page (the code-page provider's, asked once and kept).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class SvMessage;

// Copies the text (null: the empty text) with its terminator into the buffer of *length bytes.
// 4014 for a null buffer or length; 111 with *length set to the size needed; else 0 and *length
// unchanged. A null text with *length 0 needs 1 byte.
uint32_t copyStringOut(char* buffer, const char* text, uint32_t* length);
// The same in bytes for wide text: 2 x (characters + 1); a null text needs 2 bytes.
uint32_t copyStringOutW(char16_t* buffer, const char16_t* text, uint32_t* length);

// Logs message 8 (for code 8) or 111 (any other code) of component "Comm-API", class 2, into the
// error object when one is given, and returns the code.
uint32_t logCommApiRc(uint32_t code, SvMessage* error);

// The OEM form of an ANSI text, in a new copy: 8 (logged) when no copy can be made, 4016 for a null
// text (nothing made), else 0.
uint32_t copyAnsiToOem(const char* ansiText, std::unique_ptr<char[]>& oemCopy, SvMessage* error);
// The client-ANSI form of a wide text, in a new copy sized by measuring it first: 8, 4016, 4027 when
// a character had to be replaced by the default character (the copy is made all the same), or the
// conversion's code.
uint32_t copyWideToAnsi(const char16_t* wideText, std::unique_ptr<char[]>& ansiCopy, SvMessage* error);
// Turns the client-ANSI text in the buffer (of bufferSize bytes) into wide text in place. *length
// receives the wide size in bytes with the terminator; 111 (logged, buffer unchanged) when it exceeds
// bufferSize; 8; the conversion's code.
uint32_t convertAnsiToWideInPlace(char* buffer, uint32_t bufferSize, uint32_t* length, SvMessage* error);

// The client's ANSI code page, asked of the code-page provider at the first use and kept.
uint32_t keptAnsiCodePage();

// A plain form's text argument: the OEM text as the thread's ANSI text (null stays null).
class OemArgument {
  public:
    explicit OemArgument(const char* oemText);
    const char* get() const { return null_ ? nullptr : text_.c_str(); }

  private:
    std::string text_;
    bool null_ = false;
};

// The thread's ANSI text of the OEM text, and back (characters a page lacks become its default one).
std::string oemToAnsi(const char* oemText);
std::string ansiToOem(const char* ansiText);

// copyStringOut of the OEM form of an ANSI text (null: the empty text), sized after the conversion.
uint32_t copyStringOutOem(char* buffer, const char* ansiText, uint32_t* length);

namespace hlx::service::testing {

// Forgets the kept ANSI code page, so that the next use asks the provider again.
void forgetAnsiCodePage();

}  // namespace hlx::service::testing
