// A fresh HLX_ROOT and an ope process record for this process (application name "Velmorix").
#pragma once

#include <gtest/gtest.h>

#include "platform/ope_layer.h"
#include "support/test_root.h"

namespace hlx::test {

class OpeFixture : public TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        ASSERT_EQ(opeInitProcess(&self, "Velmorix"), 0u);
    }
    void TearDown() override {
        opeTermProcess(self);
        TestRoot::TearDown();
    }

    opeProcessInfo self;
};

}  // namespace hlx::test
