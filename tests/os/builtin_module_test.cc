// Stand-in modules inside the library, loaded by their logical names.
#include <gtest/gtest.h>

#include <cstring>

#include "os/builtin_module.h"
#include "os/last_error.h"
#include "os/module.h"

namespace {

bool gPresent = true;
// Only its address matters, as the value that looking up the entry must give back.
int gEntry = 0;

bool present() {
    return gPresent;
}
void* resolve(const char* name) {
    return std::strcmp(name, "Entry") == 0 ? &gEntry : nullptr;
}

TEST(BuiltInModule, LoadsByItsLogicalNameCountsLoadsAndResolvesOnlyItsEntries) {
    hlx::os::BuiltInModule module("standin.dll", present, resolve);
    gPresent = true;
    // Upper case and the other load function still give the same handle, so both loads add to one
    // count.
    void* first = hlx::os::loadLibraryByFileName("STANDIN.DLL");
    void* second = hlx::os::loadLibrary("standin.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(hlx::os::builtInModuleLoadCount("standin.dll"), 2);
    EXPECT_EQ(hlx::os::getProcAddress(first, "Entry"), &gEntry);
    EXPECT_EQ(hlx::os::getProcAddress(first, "Other"), nullptr);
    // 127 is the Windows code for a procedure that was not found.
    EXPECT_EQ(hlx::os::getLastError(), 127u);
    EXPECT_TRUE(hlx::os::freeLibrary(first));
    EXPECT_TRUE(hlx::os::freeLibrary(second));
    EXPECT_EQ(hlx::os::builtInModuleLoadCount("standin.dll"), 0);
    // A handle whose loads are all freed names nothing any more.
    EXPECT_EQ(hlx::os::getProcAddress(first, "Entry"), nullptr);
    EXPECT_FALSE(hlx::os::freeLibrary(first));
    // 6 is the Windows code for an invalid handle: the count has reached zero, so a further free
    // is refused.
    EXPECT_EQ(hlx::os::getLastError(), 6u);
}

TEST(BuiltInModule, AnAbsentStandInFailsToLoadAsAMissingFile) {
    hlx::os::BuiltInModule module("standin.dll", present, resolve);
    // Set after construction, so the failure below shows that presence is asked at load time. The
    // failed load must not raise the count.
    gPresent = false;
    EXPECT_EQ(hlx::os::loadLibrary("standin.dll"), nullptr);
    EXPECT_EQ(hlx::os::getLastError(), 126u);
    EXPECT_EQ(hlx::os::builtInModuleLoadCount("standin.dll"), 0);
    // The flag is shared by the tests, so it goes back to its initial value.
    gPresent = true;
}

}  // namespace
