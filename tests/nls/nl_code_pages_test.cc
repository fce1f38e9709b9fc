#include "nls/nl_code_pages.h"

#include <gtest/gtest.h>

#include "platform/library_entry.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using NlCodePagesTest = hlx::test::TestRoot;

TEST_F(NlCodePagesTest, StartUpStoresTheAnsiCodePageAndReturnsTheCurrentOne) {
    hlx::test::CodePageScope pages(932, 850);
    uint32_t ansi = 0;
    EXPECT_EQ(nlInitCodePages(&ansi), 850u);
    EXPECT_EQ(ansi, 932u);
    EXPECT_EQ(nlInitCodePages(nullptr), 850u);

    uint32_t page = 0;
    EXPECT_EQ(hlxNL_CodePageGet(&page), 0u);
    EXPECT_EQ(page, 850u);
    EXPECT_EQ(hlxNL_ANSICodePageGet(&page), 0u);
    EXPECT_EQ(page, 932u);

    // The library's attach fixes both for the process.
    DllMain(nullptr, kDllProcessAttach, nullptr);
    EXPECT_EQ(nlProcessAnsiCodePage.load(), 932u);
    EXPECT_EQ(nlProcessCodePage.load(), 850u);
    DllMain(nullptr, kDllProcessDetach, nullptr);
}

TEST_F(NlCodePagesTest, DefaultsAreThoseOfTheSettings) {
    uint32_t ansi = 0;
    EXPECT_EQ(nlInitCodePages(&ansi), hlx::os::getOEMCP());
    EXPECT_EQ(ansi, hlx::os::getACP());
}

}  // namespace
