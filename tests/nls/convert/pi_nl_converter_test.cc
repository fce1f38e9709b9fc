// The converter object and its cache: routine choice, keys, components, overrides, placeholders, the
// messages of convert, system-object use counts, and many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_convert_codes.h"
#include "service/sv_message.h"
#include "support/message_catalogue.h"
#include "platform/trace_capture.h"

namespace {

using hlx::test::ConverterTest;

// The type of each (source class, target class), as the design's table lists it.
TEST(ConverterTypes, EveryClassPairHasTheTypeOfTheTable) {
    // One string per source class, with the types for target classes 0 to 7 from left to right:
    // the third number of rows[1] is 5, so typeOf(1, 2) must be 5. Keep single spaces between the
    // numbers, because the loop below rebuilds each row as text and compares it whole.
    const char* rows[8] = {"1 1 1 1 2 3 1 32",         "4 32 5 12 6 7 32 32",      "8 9 32 32 10 11 32 32",
                           "32 12 32 12 13 14 32 32",  "15 16 17 18 19 20 21 32",  "22 23 24 25 26 0 27 32",
                           "1 32 32 32 28 29 30 32",   "32 32 32 32 32 32 32 32"};
    for (uint32_t s = 0; s < 8; ++s) {
        std::string got;
        for (uint32_t t = 0; t < 8; ++t) got += (t ? " " : "") + std::to_string(PiNlConverter::typeOf(s, t));
        EXPECT_EQ(got, rows[s]) << "source class " << s;
    }
    // The class numbers end at 7, so 8 is the first one outside the table and must be answered as
    // unsupported.
    EXPECT_EQ(PiNlConverter::typeOf(8, 0), kNlTypeUnsupported);
}

TEST(ConverterTypes, ClassesFollowTheCatalogue) {
    // 930 stands here twice because its class depends on the shift flag: host mixed with 1, host
    // double-byte with 0. A failure prints just the CCSID, so those two rows can't be told apart
    // by their message.
    struct Case { uint32_t ccsid; uint8_t shift; uint32_t cls; } cases[] = {
        {37, 1, kNlClassSbcs}, {943, 1, kNlClassPcMixed}, {930, 1, kNlClassHostMixed}, {930, 0, kNlClassHostDbcs},
        {13488, 1, kNlClassUcs2}, {1202, 1, kNlClassUcs2}, {1208, 1, kNlClassUtf8}, {420, 1, kNlClassSbcs},
    };
    for (const Case& c : cases) EXPECT_EQ(PiNlConverter::classify(c.ccsid, c.shift), c.cls) << c.ccsid;
}

TEST_F(ConverterTest, PairsOfOneCcsidAfterMappingAreCopies) {
    // Only 37 and 1208 are paired with themselves. The other three pairs have different numbers
    // and become copies because the CCSIDs are compared after mapping.
    struct Case { uint32_t source, target; } cases[] = {{932, 943}, {37, 37}, {13488, 1200}, {290, 930}, {1208, 1208}};
    for (const Case& c : cases) {
        PiNlConverter* converter = get(c.source, c.target);
        ASSERT_NE(converter, nullptr);
        EXPECT_EQ(converter->type(), kNlTypeCopy) << c.source << " -> " << c.target;
        EXPECT_TRUE(converter->isValid());
    }
}

// The texts of the process-wide list of recent messages, oldest first.
std::vector<std::string> recentMessages() {
    std::vector<std::string> texts;
    // The list is shared by the whole process, so the lock is held for the walk. The texts are
    // copied out as narrow strings, which stay usable after the unlock.
    SvMessage::lockMessageList();
    for (const SvMessage& message : SvMessage::messageList) texts.push_back(PiWString(message.getText()).toNarrow());
    SvMessage::unlockMessageList();
    return texts;
}

TEST_F(ConverterTest, ShiftFlagDecidesBetweenMixedAndDoubleByteHostText) {
    hlx::test::installShippedCatalogues();
    // After the two CCSIDs, get takes the pad code, the shift flag and the options. An unsupported
    // pair still gives an object, and its conversions return kNlUnsupported.
    PiNlConverter* mixed = get(930, 939, 0, 1);
    EXPECT_EQ(mixed->type(), kNlTypeUnsupported);
    EXPECT_FALSE(mixed->isValid());
    // Cleared after the converter was made, so that the single message expected below can come
    // only from the conversion.
    SvMessage::clearMessageList();
    uint32_t rc = 0;
    run(mixed, {0x40}, 4, &rc);
    EXPECT_EQ(rc, kNlUnsupported);
    const std::vector<std::string> texts = recentMessages();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "HLXNL2001 - Conversion from CCSID 930 to CCSID 939 is not supported, or its conversion "
                        "table is missing.");
    // Without shift codes the pair is double-byte to double-byte; its own table is not shipped, so it
    // goes in two steps through the shipped tables of each with 13488.
    EXPECT_EQ(PiNlConverter::typeOf(PiNlConverter::classify(930, 0), PiNlConverter::classify(939, 0)), 12u);
    PiNlConverter* twoStep = get(930, 939, 0, 0);
    EXPECT_EQ(twoStep->type(), kNlTypeTwoStep);
    ASSERT_NE(twoStep->firstComponent(), nullptr);
    // Pointers are compared: the component must use the very table that the table cache holds for
    // 930 to 13488. The second step has to start from 13488, where this one ends.
    EXPECT_EQ(twoStep->firstComponent()->table(), nlTableCacheGet(930, 13488, nullptr));
    ASSERT_NE(twoStep->secondComponent(), nullptr);
    EXPECT_EQ(twoStep->secondComponent()->table(), nlTableCacheGet(13488, 939, nullptr));
}

TEST_F(ConverterTest, SubstitutionIsReportedWithItsPlace) {
    hlx::test::installShippedCatalogues();
    SvMessage::clearMessageList();
    uint32_t rc = 0;
    PiNlConverter* converter = get(37, 13488, 0);
    // Getting the table (without a system object, so the download reports 2008) is not the convert.
    SvMessage::clearMessageList();
    // Three source bytes need six target bytes, two for each. The 0x00 stands at index 1 and is
    // not the last byte, so it counts as unconvertible, which gives the 1 substituted, the "first
    // at 1", sl=3 and tl=6 of the text below.
    run(converter, {0xC1, 0x00, 0xC2}, 6, &rc);
    EXPECT_EQ(rc, kNlSubstituted);
    const std::vector<std::string> texts = recentMessages();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "HLXNL2007 - Of 3 bytes of text, 1 characters could not be converted and were substituted; "
                        "the first at 1 (scp=37 tcp=13488 siso=1 pad=0 sl=3 tl=6).");
}

TEST_F(ConverterTest, CompositesTakeTheirComponentsFromTheCache) {
    PiNlConverter* composite = get(37, 1208, 0, 1, 0);
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->type(), 3u);
    // The components carry the pad code and shift flag of the composite. With other values the
    // keys would differ and get would return other objects.
    EXPECT_EQ(composite->firstComponent(), get(37, 13488, 0, 1, 0));
    EXPECT_EQ(composite->secondComponent(), get(13488, 1208, 0, 1, 0));
    // Options are no part of the key, so without this the next call would return the composite
    // cached above instead of building one with kNlOptComponent.
    nlConverterCacheClear();
    PiNlConverter* inner = get(37, 1208, 0, 1, kNlOptComponent);
    // A converter requested as a component may not need components itself. It ends with
    // kNlRecursive, which bounds the nesting at one level.
    EXPECT_EQ(inner->status(), kNlRecursive);
    EXPECT_FALSE(inner->isValid());
}

TEST_F(ConverterTest, KeysIgnoreOptionsAndSystemButNotPadOrShift) {
    PiNlConverter* first = get(37, 13488, 0, 1, kNlOptNoSystemObject);
    EXPECT_EQ(get(37, 13488, 0, 1, 0), first);
    // Called directly in order to pass a system object. 0x1000 is just a non-null value that
    // differs from the null case, not a real object.
    EXPECT_EQ(PiNlConverter::getConverter(37, 13488, 1, nlPadRecords[0], reinterpret_cast<PiCoSystem*>(0x1000),
                                          kNlOptNoSystemObject),
              first);
    EXPECT_NE(get(37, 13488, 7, 1), first);
    EXPECT_NE(get(37, 13488, 0, 0), first);
    EXPECT_TRUE(PiNlConverter::inCache(first));
    // This is the address of the local variable, not of a converter, so inCache has to refuse a
    // non-null pointer that it never handed out.
    EXPECT_FALSE(PiNlConverter::inCache(reinterpret_cast<PiNlConverter*>(&first)));
    EXPECT_EQ(PiNlConverter::fromHandle(PiNlConverter::handleOf(first)), first);
    EXPECT_EQ(PiNlConverter::fromHandle(0), nullptr);
    EXPECT_EQ(PiNlConverter::fromHandle(100000), nullptr);
}

TEST_F(ConverterTest, OverrideReplacesTheCcsidAndKeysTheCache) {
    hlx::test::ScopedCodePages settings;
    // A result of 0 means no replacement, so 1140 and 13488 stay as they are.
    settings.replacement = [](uint32_t ccsid) -> uint32_t { return ccsid == 37 ? 1140 : 0; };
    nlResetBidiSwitchForTest();
    PiNlConverter* converter = get(37, 13488);
    EXPECT_EQ(converter->sourceCcsid(), 1140u);
    // The replacement happens before the cache lookup: a request for 37 is looked up as 1140, and
    // both numbers share one converter.
    EXPECT_EQ(get(37, 13488), converter);
    EXPECT_EQ(get(1140, 13488), converter);
}

TEST(ConverterHelpers, PadRecordsAndPlaceholders) {
    const uint8_t blank = 0x40, blanks[] = {0x40, 0x40}, other = 0x5F;
    EXPECT_EQ(nlPadRecordFor(&blank, 1).padCode, 4u);
    EXPECT_EQ(nlPadRecordFor(blanks, 2).padCode, 6u);
    // 0x5F has no predefined record, so the result has code 1 and carries the byte and its length
    // itself.
    const NlPadRecord custom = nlPadRecordFor(&other, 1);
    EXPECT_EQ(custom.padCode, 1u);
    EXPECT_EQ(custom.padLength, 1u);
    EXPECT_EQ(custom.padBytes[0], 0x5F);
    EXPECT_EQ(nlPadRecordFor(nullptr, 2), nlPadRecords[0]);
    EXPECT_EQ(nlPadRecordFor(&blank, 0), nlPadRecords[0]);

    hlx::test::ScopedCodePages settings;
    // A host setting of 65535 names no usable code page, so both 65535 and 1 fall back to 37. A
    // real CCSID such as 500 passes through unchanged.
    settings.host = 65535;
    EXPECT_EQ(nlResolveCcsid(65535), 37u);
    EXPECT_EQ(nlResolveCcsid(1), 37u);
    EXPECT_EQ(nlResolveCcsid(0), 850u);
    EXPECT_EQ(nlResolveCcsid(2), 850u);
    EXPECT_EQ(nlResolveCcsid(3), 1252u);
    EXPECT_EQ(nlResolveCcsid(500), 500u);
    settings.host = 0;  // the settings give no host CCSID
    // Without a host CCSID the placeholder comes back unresolved, so a caller can't take every
    // result for a real CCSID.
    EXPECT_EQ(nlResolveCcsid(1), 1u);
    settings.host = 500;
    EXPECT_EQ(nlResolveCcsid(65535), 500u);
}

// Every use count a constructor takes is given back, on every way out.
std::atomic<int> gUseCounts{0};

TEST_F(ConverterTest, EverySystemUseCountIsGivenBack) {
    NlSystemsProvider systems{};
    systems.addObjectRef = [](PiCoSystem*) { ++gUseCounts; };
    systems.releaseObject = [](PiCoSystem*) { --gUseCounts; };
    // The object is returned with a count already taken, which the receiver has to give back.
    systems.mostRecentObject = []() -> PiCoSystem* {
        ++gUseCounts;
        return reinterpret_cast<PiCoSystem*>(0x2000);
    };
    // The provider stays installed until it is set again, so the test must reach the restoring
    // call at its end. The checks in the loop are EXPECT and not ASSERT, which would return early.
    const NlSystemsProvider previous = nlSetSystemsProvider(systems);
    auto* system = reinterpret_cast<PiCoSystem*>(0x1000);
    // A copy, a table pair, a composite, a recursion stop, a missing table with a two-step fallback.
    const uint32_t pairs[][3] = {{37, 37, 0}, {37, 13488, 0}, {37, 1208, 0}, {37, 1208, kNlOptComponent}, {290, 1147, 0}};
    for (const auto& pair : pairs) {
        PiNlConverter::getConverter(pair[0], pair[1], 1, nlPadRecords[0], system, pair[2]);
        // The pad record and shift flag differ from the call above, so the converter just made
        // can't answer this request. The null system covers the case in which no object is
        // supplied.
        PiNlConverter::getConverter(pair[0], pair[1], 0, nlPadRecords[3], nullptr, pair[2]);
        // A positive value means a count was kept, a negative one that too many were released.
        EXPECT_EQ(gUseCounts.load(), 0) << pair[0] << " -> " << pair[1];
    }
    nlSetSystemsProvider(previous);
}

TEST_F(ConverterTest, SixteenThreadsGetOneConverterPerKey) {
    constexpr int kThreads = 16, kKeys = 64;
    std::vector<std::vector<PiNlConverter*>> seen(kThreads, std::vector<PiNlConverter*>(kKeys));
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int k = 0; k < kKeys; ++k) {
                // Each thread starts one key further than the one before, thread 3 at key 3, so
                // first requests for different keys overlap with repeated requests for the same
                // key. Each thread writes only its own row of seen, sized beforehand, so no lock
                // is needed.
                const int key = (k + t) % kKeys;
                const uint8_t pad = static_cast<uint8_t>(key);
                seen[t][key] = PiNlConverter::getConverter(37, key % 2 ? 13488 : 37, 1, nlPadRecordFor(&pad, 1),
                                                           nullptr, kNlOptNoSystemObject);
            }
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    std::set<PiNlConverter*> distinct;
    for (int k = 0; k < kKeys; ++k) {
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][k], seen[0][k]) << "key " << k;
        distinct.insert(seen[0][k]);
    }
    // Equal pointers across threads would also result if all keys shared one converter; the count
    // of 64 rules that out.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kKeys));
}

TEST_F(ConverterTest, SensitiveTextLeavesNoneOfItsBytesInTheTrace) {
    hlx::test::TraceCapture capture;
    PiNlConverter* converter = get(13488, 37, 0);
    // "Pw" then a character 37 lacks (U+4E00), then "!x".
    const std::vector<uint8_t> password = {0x00, 0x50, 0x00, 0x77, 0x4E, 0x00, 0x00, 0x21, 0x00, 0x78};
    std::vector<uint8_t> target(5);
    NlConvertResult result{};
    EXPECT_EQ(converter->convertSensitive(password.data(), target.data(), 10, 5, &result), kNlSubstituted);
    // The index counts two-byte units: "P" is 0, "w" is 1 and U+4E00 is 2, though it starts at
    // byte 4.
    EXPECT_EQ(result.firstErrorIndex, 2u);
    std::string all;
    for (const std::string& record : capture.of("NLS")) all += record + "\n";
    EXPECT_NE(all.find("NL CONV:cvt=6107"), std::string::npos);
    // The fragments cover the source in hex, the converted bytes ("P" is 0xD7 and "w" 0xA6 in 37)
    // and the plain text. Lengths and the return code may appear.
    for (const char* fragment : {"0050", "4e00", "d7a6", "Pw", "50 00", "src", "tgt"}) {
        EXPECT_EQ(all.find(fragment), std::string::npos) << fragment << " in\n" << all;
    }
    EXPECT_NE(all.find("NL CONV:not dumped sl=10 tl=5"), std::string::npos) << all;
}

}  // namespace
