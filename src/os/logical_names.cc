/*
 * Turns a logical Windows file name into a Linux file name, and then into a path.
 * fileForLogicalName does the naming from the text alone; the path functions put a directory in
 * front, and two of them look on disk before they settle on the installed file.
 */
#include "os/logical_names.h"

#include <unistd.h>

#include <cstdlib>

#include "os/places.h"

namespace hlx::os {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only ASCII letters change, whatever the locale; bytes of UTF-8 sequences stay as they
        // are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string stripSuffix(std::string name, std::string_view suffix) {
    // The name must be longer than the suffix, so a bare ".exe" stays whole instead of becoming
    // empty.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

}  // namespace

std::string fileForLogicalName(std::string_view logicalName, LogicalKind kind) {
    std::string name = lower(logicalName);
    std::string::size_type slash = name.find_last_of("/\\");
    // Drops a directory of either style: "C:\Bin\TSQ7SSL.DLL" is by now "tsq7ssl.dll", and as a
    // code library it ends as "libtsq7ssl.so".
    if (slash != std::string::npos) name.erase(0, slash + 1);
    switch (kind) {
        case LogicalKind::CodeLibrary:
            name = stripSuffix(stripSuffix(name, ".dll"), ".ocx");
            return "lib" + name + ".so";
        case LogicalKind::MessageResource:
            return stripSuffix(name, ".dll") + ".cat";
        case LogicalKind::Program:
            return stripSuffix(name, ".exe");
    }
    return name;
}

std::string programPath(std::string_view logicalName) {
    std::string file = fileForLogicalName(logicalName, LogicalKind::Program);
    const char* dir = std::getenv("HLX_PROGRAM_DIR");
    // A variable that is set but empty counts as unset. The file is not looked for here, so the
    // path may name nothing.
    if (dir != nullptr && dir[0] != '\0') return joinPath(dir, file);
    return joinPath(joinPath(currentPlaces().install, "bin"), file);
}

std::string programPathIn(std::string_view installRoot, std::string_view logicalName) {
    if (!installRoot.empty()) {
        std::string installed = joinPath(joinPath(std::string(installRoot), "bin"),
                                         fileForLogicalName(logicalName, LogicalKind::Program));
        if (access(installed.c_str(), X_OK) == 0) return installed;
    }
    return programPath(logicalName);
}

std::string codeLibraryPath(std::string_view logicalName) {
    std::string file = fileForLogicalName(logicalName, LogicalKind::CodeLibrary);
    std::string installed = joinPath(joinPath(currentPlaces().install, "lib"), file);
    if (access(installed.c_str(), R_OK) == 0) return installed;
    return file;
}

}  // namespace hlx::os
