#include "database/ansi_text_holder.h"

#include <cstring>

#include "os/code_pages.h"

AnsiTextHolder::AnsiTextHolder(const uint8_t* source, uint32_t sourceLength) {
    uint32_t characters = sourceLength / 2;
    if (source == nullptr || characters == 0) return;
    // The source need not be aligned for char16_t.
    std::u16string wide(characters, u'\0');
    std::memcpy(wide.data(), source, static_cast<size_t>(characters) * 2);
    uint32_t codePage = hlx::os::getACP();
    int32_t units = static_cast<int32_t>(characters);
    int32_t needed = hlx::os::wideCharToMultiByte(codePage, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return;
    text_.assign(static_cast<size_t>(needed), '\0');
    int32_t written =
        hlx::os::wideCharToMultiByte(codePage, 0, wide.data(), units, text_.data(), needed, nullptr, nullptr);
    text_.resize(written > 0 ? static_cast<size_t>(written) : 0);
    // A zero character inside the text ends it, as for any zero-ended text.
    text_.resize(std::strlen(text_.c_str()));
}
