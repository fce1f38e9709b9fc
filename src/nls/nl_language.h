// The message-resource directory of the current language.
//
// Texts are installed per language in directories named "MRI" and a four-character language feature
// code ("MRI2924" for English; the case does not matter) below one base directory, the product's
// message-resource path. The current language is the directory of the configured National Language
// Version when it is installed, else the first directory named "mri????" (of several, the first in
// byte order), both found without regard to case and kept as the file system spells them; it is
// fixed for the process at its first successful determination. Until the NLS settings exist the
// configured language is their default, "mri2924". The base directory is the product's "MRIPath",
// or the install directory (os/places.h) where none is recorded. Paths are joined with '/'.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// Writes the base directory into the buffer (at most size - 1 characters, terminated) with a '/'
// appended when it does not end in one and there is room; a null or empty baseDirectory stands for
// the product's own. Always 0.
uint32_t nlMriBaseDir(const char* baseDirectory, char* buffer, uint16_t size);

// Writes the current language ("MRI2924" as the file system spells it; at most size - 1 characters,
// terminated; nothing when size is 0). 0 when it was known already or is found now; else the search's
// Windows error (3 no such base directory, 2 no language directory, 18 only files matched) and an
// empty text. The base directory matters only for the call that determines the language.
uint32_t hlxNL_LangGet(const char* baseDirectory, char* buffer, uint16_t size);

// Writes the directory of the current language, the base directory, the language and '/', within
// size - 1 characters and terminated. Returns what hlxNL_LangGet returns; on failure the buffer holds
// the base directory alone. The exported form writes the call's scope trace on the NLS stream.
HLX_EXPORT uint32_t hlxNL_LangPathGet(const char* baseDirectory, char* buffer, uint16_t size);
uint32_t nlLangPathGet(const char* baseDirectory, char* buffer, uint16_t size);

// Tests: forgets the cached base directory and language.
void nlResetLanguageCachesForTest();
