// Message-resource libraries: LoadLibrary of a message DLL, LoadStringW and LoadStringA by message
// number, FreeLibrary.
//
// The code names a library as Windows would, by a path that ends in its logical name
// ("<base>\MRI2924\hlxcomsg.dll"; '\' and '/' both separate). What stands for it is the catalogue
// of that name (logical_names.h: "hlxcomsg.cat", message_catalogue.h) in the directory the path
// names. The last directory of the path, the language directory ("MRI" and a feature code), and the
// catalogue's file name are matched without regard to case when no entry has the exact spelling, as
// on Windows; the rest of the path is taken as it stands.
//
// A catalogue is parsed once into UTF-16; every handle of the same file, unchanged on disk, shares
// that parse, which lives until its last handle is freed. A handle is a 32-bit id, never 0, valid
// until freed; the calls are safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::os {

using MessageLibrary = uint32_t;

// Loads the library. 0 on failure, with the last error 126 when there is no catalogue for the path
// (or the path is empty), 5 when it cannot be read, and 193 when it is not a valid catalogue (a
// syntax error, a number given twice: message_catalogue.h; the line and reason go to the debugger
// output).
MessageLibrary loadMessageLibrary(std::string_view path);

// Releases the handle; false with the last error 6 for 0, an unknown or an already freed handle.
bool freeMessageLibrary(MessageLibrary library);

// LoadStringW: copies at most size - 1 UTF-16 units of the text of `number` and a terminator into
// buffer, and returns the units copied. A cut never splits a surrogate pair. 0, writing nothing,
// for a number without a text or with an empty one (last error 1814), for size 0, for an invalid
// handle (6), and for a null buffer or a negative size (87).
int32_t loadStringW(MessageLibrary library, uint32_t number, char16_t* buffer, int32_t size);

// LoadStringA: the text converted with the ANSI code page (characters it lacks become its default
// character), at most size - 1 bytes cut on a character boundary, and a terminator; returns the bytes
// copied. Otherwise as loadStringW.
int32_t loadStringA(MessageLibrary library, uint32_t number, char* buffer, int32_t size);

// The logical name the library was loaded by ("hlxmsgb.dll", in lower case, as the last part of its
// path); empty for a handle that names no loaded library.
std::string messageLibraryName(MessageLibrary library);

// The number of catalogue parses held, for tests of the sharing.
size_t loadedCatalogueCountForTest();

}  // namespace hlx::os
