// PiCoProcessList: the IDs of the processes running when it is built (EnumProcesses).
//
// When the list cannot be read it is empty, and the failure is traced on the "Comm-System" stream as
// "picoos:PiCoProcessList failed! rc=" and the Windows error.
#pragma once

#include "os/win_types.h"

#include <cstdint>
#include <vector>

class HLX_EXPORT PiCoProcessList {
public:
    PiCoProcessList();

    const std::vector<uint32_t>& ids() const { return ids_; }

private:
    std::vector<uint32_t> ids_;
};
