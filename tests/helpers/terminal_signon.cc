// Runs the signon dialog on the terminal host over its standard input and output (a pseudo-terminal
// that the test opens), then the change-password failure box with a host message that holds escape
// sequences. Writes "rc=<code> user=<user ID> password=<match|mismatch|empty>" to the report file.
//   terminal_signon <report file> <expected password>
#include <cstdio>
#include <string>

#include "os/ui_host.h"
#include "platform/message_box_provider.h"
#include "security/gui_dialogs.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    hlx::os::ui::setUiHost(hlx::os::ui::makeTerminalHost(0, 1, false));
    hlx::platform::registerMessageBoxProvider(nullptr);  // the plain box: one text and its buttons
    char16_t userID[11] = u"";
    char16_t password[257] = u"";
    const uint32_t rc = hlx::security::gui::signonDialogW(0, u"HOSTA", userID, password, 0, nullptr);
    const std::string expected = argv[2];
    const std::u16string typed(password);
    const char* verdict = typed.empty() ? "empty" : typed == std::u16string(expected.begin(), expected.end()) ? "match" : "mismatch";

    SvMessage::clearMessageList();
    SvMessage host("Velmora", "Security", "CPF22E2 - \x1b[2J\x1b]0;owned\x07 password not correct", 2);
    host.setLibName(u"QSYS");
    host.log(16);
    hlx::security::gui::formatErrorText(0, hlxComMsgDll, u"Change password", 8004, 0, u"HOSTA", u"QUSER");

    std::string user;
    for (char16_t c : std::u16string(userID)) user.push_back(static_cast<char>(c));
    FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) return 3;
    std::fprintf(report, "rc=%u user=%s password=%s\n", rc, user.c_str(), verdict);
    std::fclose(report);
    return 0;
}
