// The installed languages, the message-resource directory of the current language, the display name
// of a language, the language of a Windows locale, and the saving of the user's choice.
//
// Texts are installed per language in directories named "MRI" and a four-character language feature
// code ("MRI2924" for English; the case does not matter) below one base directory, the product's
// message-resource path ("MRIPath", or the install directory (os/places.h) where none is recorded).
// The current language is the directory that the configured National Language Version (NLS settings)
// names when it is installed, else the first directory named "mri????" (of several, the first in byte
// order), both found without regard to case and kept as the file system spells them; it is fixed for
// the process at its first successful determination, and a saved language takes effect in the next
// process. Paths are joined with '/'. Texts are narrow unless the name ends in W; sizes count
// characters including the terminator; a caller's buffer is filled as far as it goes and terminated,
// unreported.
#pragma once

#include <cstdint>
#include <string>

#include "hlx/hlxnl.h"
#include "os/win_types.h"

// Writes the base directory into the buffer (at most size - 1 characters, terminated) with a '/'
// appended when it does not end in one and there is room; a null or empty baseDirectory stands for
// the product's own. Always 0.
uint32_t nlMriBaseDir(const char* baseDirectory, char* buffer, uint16_t size);
uint32_t nlMriBaseDirW(const char16_t* baseDirectory, char16_t* buffer, uint16_t size);
// The whole base directory with its separator (empty for an empty one), whatever its length.
std::string nlMriBaseDirText(const char* baseDirectory);

uint32_t nlLangPathGet(const char* baseDirectory, char* buffer, uint16_t size);

// Tests: forgets the cached base directory and language.
void nlResetLanguageCachesForTest();
