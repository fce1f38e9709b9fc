// The other process of the runtime-block tests: attaches to the user's runtime block (found through the
// HLX_ROOT it inherits), does one thing, prints what it saw and detaches.
//
//   activate <type> <window> <result>   activates the service type with the window and sets the
//                                       control result
//   show <type>                         prints "<active> <window> <control result> <path>"
//
// Exit status 10 when the shared block could not be attached.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"

namespace {

uint32_t number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

int run(int argc, char** argv) {
    std::string command = argv[1];
    if (command == "activate" && argc == 5) {
        SvRuntimeCfg::activate(number(argv[2]), number(argv[3]));
        SvRuntimeCfg::setControlResult(number(argv[4]));
        std::printf("activated\n");
        return 0;
    }
    if (command == "show" && argc == 3) {
        uint32_t type = number(argv[2]);
        PiWString path;
        SvRuntimeCfg::getFilePath(path, type);
        std::string narrow(path.begin(), path.end());  // the tests use ASCII paths
        std::printf("%d %u %u %s\n", SvRuntimeCfg::isActive(type), SvRuntimeCfg::getQueueWindow(type),
                    SvRuntimeCfg::getControlResult(), narrow.c_str());
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    attachRuntimeCfg();
    if (svRuntimeCfgPtr.load() == &svRuntimeCfgDefault) return 10;
    int rc = run(argc, argv);
    detachRuntimeCfg();
    closeSvOpeEnv();
    return rc;
}
