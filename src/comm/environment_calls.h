// What the tests of the environment calls may replace: the count of environments that
// hlxCO_CreateEnvironment reads before it makes one.
#pragma once

#include <cstdint>

namespace hlx::comm::testing {

// The reader of the number of environments (null: PiCoSCfg::getNumEnvironments again).
using EnvironmentCounter = uint32_t (*)(uint32_t* count);
void setEnvironmentCounter(EnvironmentCounter counter);

}  // namespace hlx::comm::testing
