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

#include "os/win_types.h"

// Writes the base directory into the buffer (at most size - 1 characters, terminated) with a '/'
// appended when it does not end in one and there is room; a null or empty baseDirectory stands for
// the product's own. Always 0.
uint32_t nlMriBaseDir(const char* baseDirectory, char* buffer, uint16_t size);
uint32_t nlMriBaseDirW(const char16_t* baseDirectory, char16_t* buffer, uint16_t size);
// The whole base directory with its separator (empty for an empty one), whatever its length.
std::string nlMriBaseDirText(const char* baseDirectory);

// Writes the current language ("MRI2924" as the file system spells it; nothing when size is 0). 0
// when it was known already or is found now; else the search's Windows error (3 no such base
// directory, 2 no language directory, 18 only files matched) and an empty text. The base directory
// matters only for the call that determines the language.
HLX_EXPORT uint32_t hlxNL_LangGet(const char* baseDirectory, char* buffer, uint16_t size);
HLX_EXPORT uint32_t hlxNL_LangGetW(const char16_t* baseDirectory, char16_t* buffer, uint16_t size);

// Writes the directory of the current language, the base directory, the language and '/'. Returns
// what hlxNL_LangGet returns; on failure the buffer holds the base directory alone. The exported
// narrow form writes the call's scope trace on the NLS stream.
HLX_EXPORT uint32_t hlxNL_LangPathGet(const char* baseDirectory, char* buffer, uint16_t size);
uint32_t nlLangPathGet(const char* baseDirectory, char* buffer, uint16_t size);
HLX_EXPORT uint32_t hlxNL_LangPathGetW(const char16_t* baseDirectory, char16_t* buffer, uint16_t size);

// Saves the language (null: empty; not checked) as the National Language Version for the next
// process. Always 0.
HLX_EXPORT uint32_t hlxNL_LangSave(const char* language);

// The display name of a language ("MRI" without regard to case, then a feature code matched
// exactly): the text of "hlxcomsg.dll", or a fixed English name when that library cannot be loaded;
// 0. A text that does not begin with "mri" gives an empty text and 6, an unknown feature code the
// code itself and 6.
HLX_EXPORT uint32_t hlxNL_LangName(const char* language, char* buffer, uint16_t size);

// The installed language that best suits a Windows locale identifier: its candidates in order of
// preference, else the first installed language; into a buffer of at least 8 bytes. 0; 4014 for a
// null buffer; 6205 when no language is installed (the buffer untouched).
HLX_EXPORT uint32_t hlxNL_LcidToNlv(uint32_t lcid, char* buffer);

// Tests: forgets the cached base directory and language.
void nlResetLanguageCachesForTest();
