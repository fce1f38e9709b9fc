// PiNlMriDll: a message-resource library of the current language, loaded on first use, and its texts
// by message number.
//
// The library is loaded from the language directory (PiNlMriFile) by the first call that needs it
// and stays loaded until the object is destroyed; one that cannot be loaded is tried again at every
// later call. A caller always gets a text: a library that cannot be loaded gives
// "HLXNL0202 - <language directory><name>", a number without a text "HLXNL0203 - <name>(<number>)".
// Any thread may use an object; two first loads at once keep one handle and free the other.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/message_library.h"
#include "service/pi_nl_mri_file.h"

class HLX_EXPORT PiNlMriDll : public PiNlMriFile {
public:
    explicit PiNlMriDll(const PiString& name);
    PiNlMriDll(const PiString& name, uint32_t unused);
    PiNlMriDll(const char* name, uint32_t count);
    PiNlMriDll(const PiNlMriDll&) = delete;
    ~PiNlMriDll() override;

    // The name of the other; the library held stays as it was.
    PiNlMriDll& operator=(const PiNlMriDll& other);
    bool operator!=(const PiNlMriDll& other) const;

    // The library's handle, loading it when none is held; 0 when it cannot be loaded.
    hlx::os::MessageLibrary load();

    // The text of `number` in the ANSI code page, at most size - 1 bytes and a terminator, or the
    // fall-back text as far as it fits; the bytes written without the terminator. Nothing is written
    // for size 0 or a null buffer.
    uint32_t loadString(uint32_t number, char* buffer, uint32_t size);
    // The wide text: at most size / 2 - 1 units and a terminator, 2 x the units returned. The
    // fall-back text is written only when it fits whole with its terminator; its length in bytes
    // (without the terminator) is returned in either case.
    uint32_t loadStringW(uint32_t number, char16_t* buffer, uint32_t size);

    // Slot 1: loadString through a 1,000-byte buffer.
    void gets(PiString& text, uint32_t number) override;
    // loadStringW through a buffer of 1,000 wide characters.
    void getsW(PiWString& text, uint32_t number);

    // Test hook: frees the library held, so that the next call loads it again (from where the
    // current language and install then say). No other thread may be using the object.
    void releaseForTest();

private:
    std::atomic<hlx::os::MessageLibrary> module_{0};
};

// The holders of "hlxcomsg.dll" and "hlxmsgb.dll".
extern HLX_EXPORT PiNlMriDll hlxComMsgDll;
extern HLX_EXPORT PiNlMriDll hlxMsgbDll;
