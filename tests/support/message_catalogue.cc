/*
 * Turns numbered texts into catalogue files and puts catalogues, generated or shipped, into
 * language directories below a base directory. A generated text passes through catalogueLine for
 * escaping, is joined with the others into one content string and reaches the disk through
 * writeRawMessageCatalogue. Shipped catalogues bypass that path and are copied file by file.
 * Directories are created as needed and existing catalogues are replaced.
 */
#include "support/message_catalogue.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "os/logical_names.h"
#include "os/places.h"

namespace hlx::test {

namespace fs = std::filesystem;

std::string catalogueLine(const CatalogueText& text) {
    std::string line = std::to_string(text.number) + " = \"";
    for (char c : text.text) {
        switch (c) {
            case '"': line += "\\\""; break;
            case '\\': line += "\\\\"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            case '\t': line += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(c));
                    line += escape;
                } else {
                    line += c;
                }
        }
    }
    return line + "\"";
}

std::string writeRawMessageCatalogue(const std::string& baseDirectory, const std::string& languageDirectory,
                                     std::string_view logicalName, std::string_view content) {
    fs::path directory = fs::path(baseDirectory) / languageDirectory;
    fs::create_directories(directory);
    fs::path file = directory / hlx::os::fileForLogicalName(logicalName, hlx::os::LogicalKind::MessageResource);
    // The temporary file lies in the target directory, so the rename stays within one filesystem,
    // and the process id in its name keeps test processes that write the same catalogue apart.
    fs::path temporary = file;
    temporary += ".tmp" + std::to_string(getpid());
    {
        // The stream lives only in this block: its destructor flushes and closes the file before
        // the rename makes it visible.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    // Replaces an older catalogue in one step, so a reader opening the name gets either the old
    // content or the new, not a partly written file.
    fs::rename(temporary, file);
    return (directory / std::string(logicalName)).string();
}

std::string writeMessageCatalogue(const std::string& baseDirectory, const std::string& languageDirectory,
                                  std::string_view logicalName, const std::vector<CatalogueText>& texts) {
    std::string content = "# written by a test\nversion 1\n";
    for (const CatalogueText& text : texts) content += catalogueLine(text) + "\n";
    return writeRawMessageCatalogue(baseDirectory, languageDirectory, logicalName, content);
}

std::string messageInstallDirectory() { return hlx::os::currentPlaces().install; }

std::string shippedCatalogueDirectory() { return std::string(HLX_SOURCE_DIR) + "/data/mri"; }

int installShippedCatalogues(const std::string& baseDirectory) {
    int count = 0;
    for (const fs::directory_entry& language : fs::directory_iterator(shippedCatalogueDirectory())) {
        if (!language.is_directory()) continue;
        fs::path target = fs::path(baseDirectory) / language.path().filename();
        fs::create_directories(target);
        for (const fs::directory_entry& file : fs::directory_iterator(language.path())) {
            if (file.path().extension() != ".cat") continue;
            fs::copy_file(file.path(), target / file.path().filename(), fs::copy_options::overwrite_existing);
            ++count;
        }
    }
    return count;
}

}  // namespace hlx::test
