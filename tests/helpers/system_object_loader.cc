// Loads a stored system object in a process of its own and prints the result on one line, so that
// tests see an object stored by one process loaded by another.
//
//   system_object_loader <name>   -> "<rc> <system name> <user ID>"
#include <cstdio>

#include "hlx/hlxco.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    uint32_t handle = 0;
    const uint32_t rc = hlxCO_LoadSystemObject(argv[1], &handle);
    char name[64] = "-";
    char user[16] = "-";
    if (rc == 0 || rc == HLXCO_COPY_INCOMPLETE) {
        uint32_t size = sizeof name;
        hlxCO_GetSystemName(handle, name, &size);
        size = sizeof user;
        hlxCO_GetUserIDEx(handle, user, &size);
        hlxCO_DeleteSystem(handle);
    }
    std::printf("%u %s %s\n", rc, name, user);
    return 0;
}
