// The frame of the calls on a system object, and the three text forms through it: calls of the
// shape of the exported ones are built here on the frame, as the exported calls build on it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "comm/api_frame.h"
#include "comm/pi_co_system.h"
#include "os/trace_seam.h"
#include "service/api_text_forms.h"
#include "service/error_handles.h"
#include "service/trace_stream.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using hlx::comm::SystemCall;

// The plain, ANSI and wide forms of "create a system" and "get its name".
uint32_t createPlain(const char* oemName, uint32_t* handle) {
    // Checked before anything is created, since an object made without a place for its handle
    // could not be given back to the caller.
    if (handle == nullptr) return 4014;
    const OemArgument name(oemName);
    PiCoSystem* object = nullptr;
    uint32_t rc = PiCoSystem::create(&object, name.get(), nullptr);
    // The handle is fetched only after a successful create, so on failure the code of create is
    // what the caller gets.
    if (rc == 0) rc = PiCoSystem::getHandle(object, handle);
    return rc;
}

uint32_t createAnsi(const char* ansiName, uint32_t* handle) {
    // ansiCall converts the listed input strings to OEM and hands them to the lambda, so the plain
    // form does the actual work. With the pages 1252 and 850, byte 0xE8 arrives there as 0x8A. The
    // empty list says that no output text has to be converted back.
    return hlx::comm::ansiCall(dTraceCommAPI, "testCreateA", std::array<const char*, 1>{ansiName}, {},
                               [&](const std::array<const char*, 1>& oem) { return createPlain(oem[0], handle); });
}

uint32_t createWide(const char16_t* name, uint32_t* handle) {
    PiCoSystem* object = nullptr;
    uint32_t rc = PiCoSystem::createW(&object, name, nullptr);
    if (rc == 0) rc = PiCoSystem::getHandle(object, handle);
    return rc;
}

uint32_t getNamePlain(uint32_t system, char* buffer, uint32_t* length) {
    // systemCall turns the handle into an object for the lambda and gives the use count back
    // afterwards, so the lambda must not release it.
    return hlx::comm::systemCall(dTraceCommAPI, "testGetName", SystemCall::on(system), [&](PiCoSystem& object) {
        return copyStringOutOem(buffer, object.getSystemName(), length);
    });
}

uint32_t getNameAnsi(uint32_t system, char* buffer, uint32_t* length) {
    // The buffer is listed as output: the plain form fills it with OEM text, which ansiCall then
    // turns into ANSI in the same buffer. 0xD4 becomes 0xC8 in the test below.
    return hlx::comm::ansiCall(dTraceCommAPI, "testGetNameA", std::array<const char*, 0>{}, {buffer},
                               [&](const std::array<const char*, 0>&) { return getNamePlain(system, buffer, length); });
}

uint32_t getNameWide(uint32_t system, char16_t* buffer, uint32_t* length) {
    // Needs no conversion step and so goes to the frame directly. The length counts bytes, not
    // characters.
    return hlx::comm::systemCall(dTraceCommAPI, "testGetNameW", SystemCall::on(system), [&](PiCoSystem& object) {
        return copyStringOutW(buffer, object.getSystemNameW(), length);
    });
}

class ApiFrameTest : public hlx::test::TestRoot {
  protected:
    void TearDown() override {
        // Done here as well as in the test, because a failed ASSERT would skip the test's own
        // reset and leave the sink receiving the records of later tests.
        hlx::os::setTraceSink(nullptr);
        TestRoot::TearDown();
    }
};

// Global because the sink is a plain function, which has no object to keep its records in.
std::vector<std::string> apiRecords;
void keepApiRecord(std::string_view component, std::string_view record) {
    if (component == "Comm-API") apiRecords.emplace_back(record);
}

struct Names {
    std::string plain, ansi;
    std::u16string wide;
};

Names readBack(uint32_t handle) {
    Names names;
    char buffer[64];
    uint32_t length = sizeof buffer;
    EXPECT_EQ(getNamePlain(handle, buffer, &length), 0u);
    names.plain = buffer;
    // Set again before each call, because length is also an output: a refused call stores the size
    // needed there.
    length = sizeof buffer;
    EXPECT_EQ(getNameAnsi(handle, buffer, &length), 0u);
    names.ansi = buffer;
    char16_t wide[64];
    length = sizeof wide;
    EXPECT_EQ(getNameWide(handle, wide, &length), 0u);
    names.wide = wide;
    return names;
}

// "Système" at ANSI 1252 / OEM 850: è is 0xE8 in ANSI, 0x8A in OEM. The security object holds the
// name upper-cased: È is 0xC8 in ANSI, 0xD4 in OEM.
TEST_F(ApiFrameTest, ANonAsciiNameReadsBackTheSameThroughEveryForm) {
    hlx::test::CodePageScope pages(1252, 850);
    // A hex escape runs on through any hex digits after it. It ends here because M is not one; a
    // letter from A to F in that place would become part of the escape.
    const Names expected{"SYST\xD4ME", "SYST\xC8ME", u"SYST\u00c8ME"};
    struct Case {
        const char* form;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        uint32_t (*create)(uint32_t*);
    };
    const Case cases[] = {
        {"plain", [](uint32_t* h) { return createPlain("Syst\x8Ame", h); }},
        {"ANSI", [](uint32_t* h) { return createAnsi("Syst\xE8me", h); }},
        {"wide", [](uint32_t* h) { return createWide(u"Syst\u00e8me", h); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        uint32_t handle = 0;
        ASSERT_EQ(c.create(&handle), 0u);
        const Names names = readBack(handle);
        EXPECT_EQ(names.plain, expected.plain);
        EXPECT_EQ(names.ansi, expected.ansi);
        EXPECT_EQ(names.wide, expected.wide);
        PiCoSystem* object = nullptr;
        ASSERT_EQ(PiCoSystem::getObject(handle, &object), 0u);
        // What the configuration and the named objects see: the wide name.
        EXPECT_EQ(std::u16string(object->getSystemNameW()), expected.wide);
        // getObject took a use count, which has to go back before the object is destroyed.
        PiCoSystem::releaseObject(object);
        PiCoSystem::destroy(object);
    }
}

TEST_F(ApiFrameTest, SizesAreMeasuredAfterTheConversion) {
    hlx::test::CodePageScope pages(65001, 850);  // è: 2 bytes in ANSI, 1 in OEM
    uint32_t handle = 0;
    ASSERT_EQ(createWide(u"Syst\u00e8me", &handle), 0u);
    char buffer[16];
    // A length of 0 asks for the size: the call is refused with 111 and stores 8. The second call
    // passes that 8 on unchanged, so it also checks that an exact fit is accepted.
    uint32_t length = 0;
    EXPECT_EQ(getNamePlain(handle, buffer, &length), 111u);
    // In the ANSI page the same name would need 9 bytes, so 8 shows that the OEM text was
    // measured.
    EXPECT_EQ(length, 8u);  // "SYST" 0xD4 "ME" and the terminator (held upper-cased)
    EXPECT_EQ(getNamePlain(handle, buffer, &length), 0u);
    EXPECT_STREQ(buffer, "SYST\xD4ME");
    char16_t wide[8];
    // 14 bytes hold the 7 characters but not the terminator, so the call asks for 8 * 2 = 16.
    length = 14;
    EXPECT_EQ(getNameWide(handle, wide, &length), 111u);
    EXPECT_EQ(length, 16u);
    PiCoSystem* object = nullptr;
    ASSERT_EQ(PiCoSystem::getObject(handle, &object), 0u);
    PiCoSystem::releaseObject(object);
    PiCoSystem::destroy(object);
}

TEST_F(ApiFrameTest, TheFrameChecksTheOutPointerFirstAndReleasesTheUseCountOnEveryPath) {
    uint32_t handle = 0;
    ASSERT_EQ(createWide(u"FRAME", &handle), 0u);
    PiCoSystem* object = nullptr;
    ASSERT_EQ(PiCoSystem::getObject(handle, &object), 0u);
    // The pointer is used again at the end of the test. It stays valid after this release because
    // the creator's count still holds the object.
    PiCoSystem::releaseObject(object);

    // A typed null pointer, as outFirst takes the caller's output pointer.
    uint32_t* nothing = nullptr;
    bool ran = false;
    auto operation = [&](PiCoSystem&) {
        ran = true;
        // A code that the frame's own checks do not give in this test, so seeing it below means
        // the operation's result was passed on unchanged.
        return 8999u;
    };
    // Both arguments are bad, the null pointer and the handle 0. Getting 4014 and not 4010 shows
    // which check comes first.
    EXPECT_EQ(hlx::comm::systemCall(dTraceCommAPI, "testOutFirst", SystemCall::on(0).outFirst(nothing),
                                    operation),
              4014u);  // before the lookup of a bad handle
    EXPECT_EQ(hlx::comm::systemCall(dTraceCommAPI, "testBadHandle", SystemCall::on(handle + 1000), operation), 4010u);
    // Looked at before the third call, which does run the operation and sets the flag.
    EXPECT_FALSE(ran);
    EXPECT_EQ(hlx::comm::systemCall(dTraceCommAPI, "testFails", SystemCall::on(handle), operation), 8999u);
    EXPECT_TRUE(ran);
    // Every count taken by the frame was given back: the creator's count is the last one.
    object->setActive(0);
    PiCoSystem::destroy(object);
    // A count kept by one of the calls above would leave the object alive, and this would not be
    // 0.
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
}

TEST_F(ApiFrameTest, TheExitRecordShowsTheCodeReturned) {
    // The vector outlives a test, so old records could otherwise satisfy the search below.
    apiRecords.clear();
    hlx::os::setTraceSink(&keepApiRecord);
    // The handle names no object, so the lambda does not run. Its 0 would be the wrong code in the
    // exit record, which must show the 4010 of the failed lookup.
    EXPECT_EQ(hlx::comm::systemCall(dTraceCommAPI, "hlxCO_Probe", SystemCall::on(12345),
                                    [](PiCoSystem&) { return 0u; }),
              4010u);
    hlx::os::setTraceSink(nullptr);
    bool entry = false, exit = false;
    for (const std::string& r : apiRecords) {
        if (r.find("hlxCO_Probe Entry") != std::string::npos) entry = true;
        if (r.find("hlxCO_Probe Exit") != std::string::npos && r.find("rc=4010") != std::string::npos) exit = true;
    }
    EXPECT_TRUE(entry);
    EXPECT_TRUE(exit);
}

TEST_F(ApiFrameTest, AnAnsiCallHandsNullOnAndSkipsThePlainFormWhenAConversionFails) {
    // Starts as a non-null string, so that a null afterwards proves that the lambda ran and was
    // handed the null itself, not an empty string.
    const char* seen = "unset";
    EXPECT_EQ(hlx::comm::ansiCall(dTraceCommAPI, "testNullA", std::array<const char*, 1>{nullptr}, {},
                                  [&](const std::array<const char*, 1>& oem) {
                                      seen = oem[0];
                                      return 4014u;
                                  }),
              4014u);
    EXPECT_EQ(seen, nullptr);
}

}  // namespace
