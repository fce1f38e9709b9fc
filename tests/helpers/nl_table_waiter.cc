// Asks the converter core for a pair's table as a second process of the client would, while another
// process may be downloading it: the common directory is the first argument, no shipped copies, and a
// download's connection is only counted (none is opened). Prints "opened=<0|1> table=<0|1>
// appeared=<0|1>" (appeared: message 80, the file was written while it waited) and exits 0 when it
// got the table without opening a connection.
//
//   nl_table_waiter <common directory> <source CCSID> <target CCSID>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "service/sv_message.h"

namespace {

std::string gCommon;
bool gOpened = false;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 100;
    gCommon = argv[1];
    nlSetPathsProvider({[] { return gCommon; }, [] { return std::string(); }});
    NlSystemsProvider systems{};
    systems.openCentral = [](PiCoSystem*, const std::string&) -> std::unique_ptr<NlCentralConnection> {
        gOpened = true;
        return nullptr;
    };
    nlSetSystemsProvider(systems);
    const auto source = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const auto target = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    PiNlConversionTable table(source, target, reinterpret_cast<PiCoSystem*>(0x1000));
    bool appeared = false;
    SvMessage::lockMessageList();
    for (const SvMessage& message : SvMessage::messageList) appeared = appeared || message.getMessageNumber() == 80;
    SvMessage::unlockMessageList();
    std::printf("opened=%d table=%d appeared=%d\n", gOpened ? 1 : 0, table.tableData() != nullptr ? 1 : 0,
                appeared ? 1 : 0);
    return table.tableData() != nullptr && !gOpened ? 0 : 1;
}
