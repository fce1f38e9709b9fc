/*
 * Checks how the library's entry point reacts to attach, detach and other reasons. Two tests call
 * DllMain directly with the address of a local as the module and read the global state it sets;
 * both detach before returning, so that no pointer to the dead local remains. The third has a
 * helper load the shared library twice and compares the order of the printed steps.
 */
#include "entry/library_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_root.h"

namespace {

using LibraryEntryTest = hlx::test::TestRoot;

TEST_F(LibraryEntryTest, AttachStoresTheModuleAndTheCodePagesAndDetachClearsTheModule) {
    int token = 0;
    EXPECT_EQ(DllMain(&token, kDllProcessAttach, nullptr), 1);
    EXPECT_EQ(libraryModuleHandle.load(), &token);
    EXPECT_EQ(libraryInitialized.load(), 1);
    EXPECT_NE(nlProcessAnsiCodePage.load(), 65535u);
    EXPECT_NE(nlProcessCodePage.load(), 65535u);
    EXPECT_EQ(DllMain(&token, kDllProcessDetach, nullptr), 1);
    EXPECT_EQ(libraryModuleHandle.load(), nullptr);
    EXPECT_EQ(libraryInitialized.load(), 1);  // stays set
}

TEST_F(LibraryEntryTest, OtherReasonsChangeNothingButTheFlag) {
    int token = 0;
    ASSERT_EQ(DllMain(&token, kDllProcessAttach, nullptr), 1);
    for (uint32_t reason : {2u, 3u, 99u}) {
        // The null module matters: the handle stays &token only if these reasons do not store
        // their argument.
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1) << reason;
        EXPECT_EQ(libraryModuleHandle.load(), &token) << reason;
        EXPECT_EQ(libraryInitialized.load(), 1);
    }
    DllMain(&token, kDllProcessDetach, nullptr);
}

// The shared library's own hooks: attach once at the first load, nothing at a second load, detach at
// the last unload.
TEST_F(LibraryEntryTest, TheSharedLibraryAttachesOnceAndDetachesAtTheLastUnload) {
    std::string output;
    int status = hlx::test::runHelper("load_library", {std::getenv("HLX_TEST_LIBRARY")}, &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output,
              "load 1\nattach\nload 2\nunload 2\nunload 1\ndetach\n");
}

}  // namespace
