// Message catalogues for tests: write one into the test's root (or any directory), or install the
// shipped ones from data/mri, so that code that loads a message-resource library finds it there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::test {

struct CatalogueText {
    uint32_t number;
    std::string text;  // UTF-8, as the caller wants it back (quotes, backslashes, newlines escaped here)
};

// The catalogue line for one text: `<number> = "<escaped text>"`.
std::string catalogueLine(const CatalogueText& text);

// Writes <baseDirectory>/<languageDirectory>/<the catalogue of logicalName> ("hlxcomsg.dll" ->
// hlxcomsg.cat) with a version line and the texts, creating the directories; replaces an existing
// file (a new file, so loads see the new texts). Returns the library path the code would build:
// <baseDirectory>/<languageDirectory>/<logicalName>.
std::string writeMessageCatalogue(const std::string& baseDirectory, const std::string& languageDirectory,
                                  std::string_view logicalName, const std::vector<CatalogueText>& texts);

// The same with the file's whole content given as it is (for malformed catalogues).
std::string writeRawMessageCatalogue(const std::string& baseDirectory, const std::string& languageDirectory,
                                     std::string_view logicalName, std::string_view content);

// The install directory of the current HLX_ROOT (what the message-resource path points at there).
std::string messageInstallDirectory();

// Copies every shipped catalogue (data/mri/<language directory>/*.cat) below `baseDirectory`
// (default: messageInstallDirectory()), as the install step puts them. Returns the number of files.
int installShippedCatalogues(const std::string& baseDirectory = messageInstallDirectory());

// The directory of the shipped catalogues in the source tree.
std::string shippedCatalogueDirectory();

}  // namespace hlx::test
