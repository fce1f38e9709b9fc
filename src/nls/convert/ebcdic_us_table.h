// The characters of CCSID 37 (EBCDIC, US and Canada): a single-byte host code page in which every
// one of the 256 bytes is a character, so the table has no gaps.
#pragma once

namespace hlx::nls {

extern const char16_t kEbcdicUsCharacters[256];

}  // namespace hlx::nls
