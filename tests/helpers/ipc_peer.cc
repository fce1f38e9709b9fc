// The other process of the loopback IPC tests. One command per run:
//
//   send <port> <text>   connects to the port with hlxCO_IPCConnect, sends the text's bytes and
//                        disconnects orderly; exits 0, or the step that failed (1 connect, 2 no
//                        handle, 3 send, 4 disconnect)
//   handles              in a fresh process: its own listener, then 100 connects without an accept;
//                        exits 0 when they got the handles 1 to 100 and the table grew to 600 slots,
//                        else the number of the connect that went wrong (101: the table's size)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hlx/hlxco.h"
#include "platform/handle_tables.h"

namespace {

int sendText(uint32_t port, const char* text) {
    uint32_t handle = 0;
    if (hlxCO_IPCConnect(port, &handle, 5) != 0) return 1;
    if (handle == 0) return 2;
    if (hlxCO_IPCSend(handle, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text))) != 0) return 3;
    if (hlxCO_IPCDisconnect(handle, 0) != 0) return 4;
    return 0;
}

int handles() {
    uint32_t port = 0;
    uint32_t listener = 0;
    if (hlxCO_IPCStart(&port, &listener) != 0) return 102;
    std::vector<uint32_t> got;
    for (uint32_t n = 1; n <= 100; ++n) {
        uint32_t handle = 0;
        if (hlxCO_IPCConnect(port, &handle, 5) != 0 || handle != n) return static_cast<int>(n);
        got.push_back(handle);
    }
    if (ipcConnectionHandles.slotCount() != 600) return 101;
    for (uint32_t handle : got) hlxCO_IPCDisconnect(handle, 1);
    hlxCO_IPCStop(listener, 1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "send") == 0) {
        return sendText(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)), argv[3]);
    }
    if (argc == 2 && std::strcmp(argv[1], "handles") == 0) return handles();
    return 99;
}
