/*
 * Checks the service record and the date and time texts made from a time stamp. The record tests
 * write through setters and read back through getters, then follow the data pointer: setData gives
 * a record memory of its own, while assignment and construction from a queue element leave it
 * pointing at bytes that belong to someone else. The time tests set TZ and LC_ALL before the first
 * format call, because the texts depend on both. Expected values are written out as literals, so a
 * change in a field width, word order or rounding shows up as a mismatch.
 */
#include "service/service_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "service/service_file_support.h"
#include "service/service_time_text.h"
#include "support/test_root.h"

// glibc keeps the LOCPATH search list that newlocale builds in memory it no longer points to; the
// leak checker of the sanitizer build would report it at exit.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

// Copies into a std::string so that EXPECT_EQ compares contents and prints them on failure. The
// copy ends at the first NUL.
std::string text(const PiString& s) { return std::string(s.c_str()); }

TEST(ServiceRecord, TextsAreCutToTheirFields) {
    ServiceRecord record;
    EXPECT_STREQ(record.getProduct(), "");
    // Both text fields hold 32 characters: 40 are cut to 32 here, and 33 below checks the first
    // length that is too long. The service type holds six, so SVTRCDX loses its X.
    record.setProduct(std::string(40, 'p').c_str());
    EXPECT_EQ(std::string(record.getProduct()), std::string(32, 'p'));
    record.setComponent(std::string(33, 'c').c_str());
    EXPECT_EQ(std::string(record.getComponent()), std::string(32, 'c'));
    record.setServiceType("SVTRCDX");
    EXPECT_STREQ(record.getServiceType(), "SVTRCD");
    // A shorter text clears what a longer one left.
    record.setProduct("Velmora");
    EXPECT_STREQ(record.getProduct(), "Velmora");
    // A null text is accepted and clears the field instead of leaving the previous SVTRCD.
    record.setServiceType(nullptr);
    EXPECT_STREQ(record.getServiceType(), "");
}

TEST(ServiceRecord, FieldsAndReset) {
    ServiceRecord record;
    record.setTimeStamp(10, 20);
    record.setProcessId(1);
    record.setThreadId(2);
    record.setEntryType(3);
    // Eight different words, so that a swapped or skipped word in the handle copy would be
    // noticed.
    const uint32_t handle[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    record.setDataHandle(handle);
    uint32_t out[8] = {};
    record.getDataHandle(out);
    EXPECT_TRUE(std::equal(out, out + 8, handle));
    // This also sets the capacity to 64 bytes, which the length checks after the reset depend on.
    hlx::test::setData(record, std::vector<uint8_t>(64, 1));
    uint8_t* memory = record.getData();

    record.reset();
    // Starting at 9 proves that getTimeStamp writes the zeros itself. The values set earlier are
    // too small to wrap around, so a sum of 0 means that each field is 0.
    uint32_t sec = 9, usec = 9;
    record.getTimeStamp(sec, usec);
    EXPECT_EQ(sec + usec + record.getProcessId() + record.getThreadId() + record.getEntryType(), 0u);
    record.getDataHandle(out);
    EXPECT_EQ(std::count(out, out + 8, 0u), 8);
    EXPECT_EQ(record.getDataLength(), 0u);
    EXPECT_EQ(record.getData(), memory);  // the memory stays for the next read
    // The reset cleared the length but not the capacity, so 64 is accepted again without new
    // memory.
    record.setDataLength(64);
    EXPECT_EQ(record.getDataLength(), 64u);
    record.setDataLength(65);  // beyond the capacity: ignored
    EXPECT_EQ(record.getDataLength(), 64u);
    record.clearDataHandle();
    record.clearTimeStamp();
}

TEST(ServiceRecord, AssignmentBorrowsTheSourceData) {
    ServiceRecord source;
    source.setProduct("Velmora");
    source.setTimeStamp(5, 6);
    source.setEntryType(2);
    hlx::test::setData(source, {1, 2, 3, 4});
    {
        // The target lives in an inner scope so that it is destroyed before the source is read
        // again.
        auto target = std::make_unique<ServiceRecord>();
        *target = source;
        EXPECT_EQ(target->getData(), source.getData());
        EXPECT_EQ(target->getDataLength(), 4u);
        EXPECT_STREQ(target->getProduct(), "Velmora");
        EXPECT_EQ(target->getEntryType(), 2u);
        // The two records have equal fields and even the same data pointer, yet compare unequal.
        // Equality is therefore not a comparison of contents, and a record equals itself.
        EXPECT_FALSE(*target == source);
        EXPECT_TRUE(*target != source);
        EXPECT_TRUE(*target == *target);
    }
    // If the target had released the borrowed bytes in its destructor, this would read freed
    // memory.
    EXPECT_EQ(hlx::test::dataOf(source), (std::vector<uint8_t>{1, 2, 3, 4}));

    ServiceRecord empty;
    ServiceRecord target;
    // The target first has data of its own, so the assignment must replace that pointer with null
    // and not merely leave an empty target empty.
    hlx::test::setData(target, {9});
    target = empty;
    EXPECT_EQ(target.getData(), nullptr);
    EXPECT_EQ(target.getDataLength(), 0u);
}

TEST(ServiceRecord, BuiltFromAQueueElementWithTheReceivedBytes) {
    PiSvQueueElement element;
    element.setRequestType(PiSvQueueConst::ADD_ENTRY);
    element.setProductId("Velmora");
    element.setComponentId("Communication");
    element.setServiceType("SVTRCD");
    element.setTime(opeTime{1700000000, 250000});
    element.setProcessId(41);
    element.setThreadId(42);
    element.setEntryType(3);
    element.setDataLength(5);
    opeSharedStorage storage;
    // The two halves differ, so the expected words below show the order: the low half 0x55667788
    // comes first, then 0x11223344. The other three values fit in 32 bits, so their high words are
    // 0.
    storage.mapping.handle = 0x1122334455667788ull;
    storage.duplicate.handle = 7;
    storage.location = 0x99;
    storage.size = 64;
    element.setDataHandle(storage);

    // The element's address word is 0 in every element: it never becomes the record's data.
    ServiceRecord bare(element);
    EXPECT_STREQ(bare.getProduct(), "Velmora");
    EXPECT_STREQ(bare.getComponent(), "Communication");
    EXPECT_STREQ(bare.getServiceType(), "SVTRCD");
    uint32_t seconds = 0, microseconds = 0;
    bare.getTimeStamp(seconds, microseconds);
    EXPECT_EQ(seconds, 1700000000u);
    EXPECT_EQ(microseconds, 250000u);
    EXPECT_EQ(bare.getProcessId(), 41u);
    EXPECT_EQ(bare.getThreadId(), 42u);
    EXPECT_EQ(bare.getEntryType(), 3u);
    // The element announces 5 bytes, but without a pointer to them the record reports neither data
    // nor length.
    EXPECT_EQ(bare.getData(), nullptr);
    EXPECT_EQ(bare.getDataLength(), 0u);
    uint32_t words[ServiceRecord::kDataHandleWords];
    bare.getDataHandle(words);
    const uint32_t expected[ServiceRecord::kDataHandleWords] = {0x55667788, 0x11223344, 7, 0, 0x99, 0, 64, 0};
    for (uint32_t i = 0; i < ServiceRecord::kDataHandleWords; ++i) EXPECT_EQ(words[i], expected[i]) << i;

    // The received bytes are borrowed, all in use, and stay the caller's.
    uint8_t bytes[5] = {'h', 'e', 'l', 'l', 'o'};
    {
        ServiceRecord received(element, bytes, sizeof bytes);
        EXPECT_EQ(received.getData(), bytes);
        EXPECT_EQ(received.getDataLength(), 5u);
        EXPECT_STREQ(received.getServiceType(), "SVTRCD");
    }
    EXPECT_EQ(bytes[4], 'o');
    // A null pointer wins over the given length of 5: the length becomes 0, so no reader walks 5
    // bytes from null.
    ServiceRecord none(element, nullptr, 5);
    EXPECT_EQ(none.getData(), nullptr);
    EXPECT_EQ(none.getDataLength(), 0u);
}

// The time texts in the C locale and UTC; each test is its own process, so the user locale is read
// from this environment.
class ServiceTimeText : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // tzset makes the C library take over the new TZ value before a time is converted.
        tzset();
    }
};

TEST_F(ServiceTimeText, NoTimeGivesEmptyTexts) {
    setenv("LC_ALL", "C", 1);
    ServiceRecord record;
    EXPECT_EQ(text(record.getDateText()), "");
    EXPECT_EQ(text(record.getTimeText()), "");
    record.setTimeStamp(0, 5000);  // only microseconds: a time
    EXPECT_EQ(text(record.getTimeText()), "00:00:00.00");
}

// Microseconds are cut to hundredths, not rounded: 7500 / 10000 gives 00 where rounding would give
// 01, and 990000 gives 99.
TEST_F(ServiceTimeText, HundredthsOfTheSecond) {
    setenv("LC_ALL", "C", 1);
    struct Case {
        uint32_t micros;
        const char* text;
    };
    // 1,700,000,000 is 2023-11-14 22:13:20 UTC.
    const Case cases[] = {{7500, "22:13:20.00"}, {120000, "22:13:20.12"}, {990000, "22:13:20.99"}, {0, "22:13:20.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micros);
        EXPECT_EQ(text(formatServiceTime(1700000000, c.micros)), c.text);
    }
    EXPECT_EQ(text(formatServiceDate(1700000000, 0)), "11/14/23");
    // Past 2038: the seconds are unsigned, as the file stores them.
    EXPECT_EQ(text(formatServiceDate(4000000000u, 0)), "10/02/96");
}

class ServiceTimeTextTwelveHour : public hlx::test::TestRoot {};


TEST_F(ServiceTimeTextTwelveHour, TwelveHourLocaleAddsTheMarker) {
    // A 12-hour locale compiled into the test's root from Debian's locale sources.
    std::string dir = path("locales");
    std::string command = "localedef -i en_US -f UTF-8 " + dir + "/en_US.UTF-8 >/dev/null 2>&1";
    // The directory must exist before localedef runs, since the command writes the locale below
    // it.
    mkdir(dir.c_str(), 0700);
    // A machine without the locale sources or the tool skips the test instead of failing it.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build en_US.UTF-8";
    setenv("LOCPATH", dir.c_str(), 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(text(formatServiceTime(1700000000, 120000)), "10:13:20.12 PM");
    // This is 36,800 seconds before 22:13:20, exactly noon. Hour 12 must stay 12 with PM and not
    // become 0.
    EXPECT_EQ(text(formatServiceTime(1699963200, 0)), "12:00:00.00 PM");
    EXPECT_EQ(text(formatServiceDate(1700000000, 0)), "11/14/2023");
}

}  // namespace
