// The install step for the build tree: records the toolkit of the build (its libraries in
// <build>/toolkit, its command tool in <build>/toolkit/bin), marks the secure-sockets components
// installed and sets the default key-database password, in the test's own root.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/toolkit_install.h"

namespace hlx::test {

inline constexpr const char* kTestDefaultKeyDbPassword = "mt862";

inline hlx::config::ToolkitInstall buildTreeToolkit(bool withDefaultPassword = true) {
    hlx::config::ToolkitInstall install;
    install.installPath = HLX_TOOLKIT_DIR;
    install.libPath = HLX_TOOLKIT_DIR;
    install.binPath = std::string(HLX_TOOLKIT_DIR) + "/bin";
    install.version = "7.0";
    if (withDefaultPassword) install.defaultKeyDbPassword = kTestDefaultKeyDbPassword;
    return install;
}

inline void installBuildTreeToolkit(bool withDefaultPassword = true) {
    ASSERT_EQ(hlx::config::writeToolkitInstall(buildTreeToolkit(withDefaultPassword)), 0u);
}

}  // namespace hlx::test
