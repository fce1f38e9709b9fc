/*
 * Builds the command tool's runs as two parallel forms, the real argument vector and a printable
 * line. Each command grows in order from a common start, through its action, to the store and
 * password, and every step must extend both forms alike or the log would no longer match what is
 * run.
 */
#include "comm/keydb/java_tool_commands.h"

#include "os/file.h"
#include "os/logical_names.h"

namespace hlx::comm {
namespace {

std::string utf8(std::u16string_view text) { return hlx::os::pathFromWide(text); }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The program, "-jh" and the client's Java directory: the common start of every command.
ToolCommand started(const JavaToolDirectories& directories) {
    ToolCommand command;
    command.program = commandToolPath(directories.toolkitInstall);
    const std::string java = utf8(directories.clientInstall) + "/jre";
    command.arguments = {"-jh", java};
    command.shown = quoted(command.program) + " -jh " + quoted(java);
    return command;
}

// The password goes only into input, ended by a newline; the arguments carry "-" and the shown
// text the mask. Since input holds it in clear, the caller has to wipe it after the run.
void addStore(ToolCommand* command, std::u16string_view store, std::u16string_view password) {
    const std::string path = utf8(store);
    command->arguments.insert(command->arguments.end(), {"-db", path, "-pw", "-"});
    command->shown += " -db " + quoted(path) + " -pw " + kMaskedPassword;
    command->input = utf8(password) + "\n";
}

}  // namespace

CertificateAction listAction() { return {{"-cert", "-list", "all"}, "-cert -list all"}; }

// The arguments stay unquoted because each element is already one argument, so a label with spaces
// remains whole. Quotes belong to the shown text alone.
CertificateAction addAction(std::u16string_view certificateFile, std::u16string_view label) {
    const std::string file = utf8(certificateFile);
    const std::string text = utf8(label);
    return {{"-cert", "-add", "-file", file, "-label", text},
            "-cert -add -file " + quoted(file) + " -label " + quoted(text) + " "};
}

std::string commandToolPath(std::u16string_view toolkitInstall) {
    return utf8(toolkitInstall) + "/bin/" + hlx::os::fileForLogicalName("tsq7cmd.exe", hlx::os::LogicalKind::Program);
}

// With listAction the vector becomes -jh, the Java directory, -cert, -list, all, -db, the store,
// -pw, -.
ToolCommand certificateCommand(const JavaToolDirectories& directories, const CertificateAction& action,
                               std::u16string_view trustStore, std::u16string_view password) {
    ToolCommand command = started(directories);
    command.arguments.insert(command.arguments.end(), action.arguments.begin(), action.arguments.end());
    command.shown += " " + action.shown;
    addStore(&command, trustStore, password);
    return command;
}

ToolCommand conversionCommand(const JavaToolDirectories& directories, std::u16string_view keyDatabaseCopy,
                              std::u16string_view password, std::u16string_view storeType) {
    ToolCommand command = started(directories);
    command.arguments.insert(command.arguments.end(), {"-keydb", "-convert"});
    command.shown += " -keydb -convert";
    addStore(&command, keyDatabaseCopy, password);
    const std::string type = utf8(storeType);
    // The format options come after the store and password, so they are appended once addStore has
    // run.
    command.arguments.insert(command.arguments.end(), {"-old_format", "cms", "-new_format", type});
    command.shown += " -old_format cms -new_format " + type;
    return command;
}

}  // namespace hlx::comm
