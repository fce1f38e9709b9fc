// The command-tool runs that keep the Java trust store in step with the client key database: the
// certificate commands on the trust store (list, add an authority) and the conversion of a key
// database copy into a trust store.
//
// Each is an argument vector for hlxCO_CreateProcessWithLogging, in the tool's order: "-jh" and the
// client's Java directory, the action, "-db" and the store, "-pw -" with the password handed to the
// tool's standard input. The shown form, for the log and the trace, quotes the paths and the label as
// a command line would and masks the password. The tool lies in the toolkit's install directory:
// <InstallPath>/bin/ and the program that stands for "tsq7cmd.exe".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "comm/keydb/process_with_logging.h"

namespace hlx::comm {

inline constexpr char kMaskedPassword[] = "********";

struct JavaToolDirectories {
    std::u16string toolkitInstall;  // the toolkit's "InstallPath"
    std::u16string clientInstall;   // the client's install directory
};

struct CertificateAction {
    std::vector<std::string> arguments;
    std::string shown;
};

// "-cert -list all".
CertificateAction listAction();
// "-cert -add -file <certificate file> -label <label>".
CertificateAction addAction(std::u16string_view certificateFile, std::u16string_view label);

// The path of the command tool below the toolkit's install directory.
std::string commandToolPath(std::u16string_view toolkitInstall);

// A certificate command on the trust store.
ToolCommand certificateCommand(const JavaToolDirectories& directories, const CertificateAction& action,
                               std::u16string_view trustStore, std::u16string_view password);
// The conversion of the key database copy into a trust store of the type ("jceks"), which the tool
// writes beside the copy (os/toolkit/jceks_store.h, convertedStorePathFor).
ToolCommand conversionCommand(const JavaToolDirectories& directories, std::u16string_view keyDatabaseCopy,
                              std::u16string_view password, std::u16string_view storeType);

}  // namespace hlx::comm
