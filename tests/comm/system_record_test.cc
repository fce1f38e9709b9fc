// The system-object record: saveToRecord's bytes against records written from the layout's table by
// an independent Python writer, the way back through createFromRecord (passwords, validated state,
// mandates of this process), and hostile records (garbage in the ignored words, texts without
// terminators, values the setters refuse).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/pi_co_system.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRecordSize = 2240;

// Reads two digits at a time, so "0aff" gives 0x0A and 0xFF. A single character left at the end,
// such as a line feed after the digits, is dropped; a pair that does not start with a hex digit
// makes stoul throw.
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Writes the high half of a byte first, in lower case: 0xE9 becomes "e9". The tests compare
// records in this form so that a mismatch is printed as readable text, and it also carries the
// password bytes into the JSON.
std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// The record that the Python writer makes of the JSON description.
Bytes reference(const std::string& json) {
    const std::string script = std::string(HLX_SOURCE_DIR) + "/tests/comm/system_record_reference.py";
    std::string output;
    // Falls back to env when there is no executable python3 at the fixed path. env then needs the
    // program name as its first argument, which is why "python3" goes in front of the script.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "/usr/bin/env";
    std::vector<std::string> args{script, json};
    if (python == "/usr/bin/env") args.insert(args.begin(), "python3");
    // A failing script does not stop the test here; the JSON is printed with the failure to tell
    // which description caused it.
    EXPECT_EQ(runProgram(python, args, &output), 0) << json;
    Bytes bytes = fromHex(output);
    EXPECT_EQ(bytes.size(), kRecordSize) << json;
    return bytes;
}

// The mandates tree of the system values of SYS in the active environment.
std::u16string mandatePath(const char16_t* system) {
    PiConfigKey key(u"", u"Communication", 0, 0, 1);
    // The temporary string behind c_str() lives until the end of this full expression, so the
    // pointer is good for the call. Splitting the call and keeping only the pointer would leave it
    // dangling.
    return key.buildKeyPathW(0, kPathEnvironmentSystemKey, nullptr, nullptr, system,
                             key.resolveEnvironmentNameW(nullptr).c_str(), kLocationMandates, 1);
}

class SystemRecordTest : public TestRoot {
  protected:
    PiCoSystem* make(const char* name = "SYS") {
        PiCoSystem* object = nullptr;
        EXPECT_EQ(PiCoSystem::create(&object, name, nullptr), 0u);
        return object;
    }
    Bytes save(PiCoSystem& object) {
        // Starts as 0xEE instead of zero, so any byte that saveToRecord failed to write differs
        // from the reference record.
        Bytes record(kRecordSize, 0xEE);
        uint32_t size = kRecordSize;
        EXPECT_EQ(object.saveToRecord(record.data(), &size), 0u);
        EXPECT_EQ(size, kRecordSize);
        return record;
    }
    // createFromRecord's code; the object (if any) in *out.
    uint32_t load(const Bytes& record, PiCoSystem** out) { return PiCoSystem::createFromRecord(record.data(), out); }
};

TEST_F(SystemRecordTest, SavedRecordsEqualTheLayoutsTableFieldByField) {
    PiCoSystem* object = make("SYS");
    ASSERT_NE(object, nullptr);
    // Several inputs are chosen to differ from what is saved: "Tester" becomes "TESTER", and
    // giving the user ID through the interface sets its origin to 8.
    ASSERT_EQ(object->setUserID("Tester"), 0u);
    ASSERT_EQ(object->setDefaultUserIDW(u"Other"), 0u);
    ASSERT_EQ(object->setDescriptionW(u"Ligne \u00e9t\u00e9 \u4e2d"), 0u);
    ASSERT_EQ(object->setResourceTextW(u"QSYS/RESOURCE"), 0u);
    ASSERT_EQ(object->setResourceSignon(1), 0u);
    ASSERT_EQ(object->setDefaultUserMode(2), 0u);
    ASSERT_EQ(object->setValidateMode(1), 0u);
    ASSERT_EQ(object->setPersistenceMode(1), 0u);
    ASSERT_EQ(object->setPortLkupMode(2), 0u);
    // Any nonzero value turns secure sockets on, and the record holds 1 for the 5 given here.
    ASSERT_EQ(object->setUseSecSoc(5), 0u);
    // This also sets the lookup mode to 4, which the description below expects without a setter
    // call of its own.
    ASSERT_EQ(object->setIPAddr("10.1.2.3"), 0u);
    ASSERT_EQ(object->setConnectTimeout(120), 0u);
    Bytes record = save(*object);
    char json[1024];
    std::snprintf(json, sizeof(json),
                  R"({"systemName": "SYS", "description": "Ligne \u00e9t\u00e9 \u4e2d", "userId": "TESTER",
                     "defaultUserId": "OTHER", "resourceText": "QSYS/RESOURCE", "resourceSignon": 1,
                     "promptMode": %u, "defaultUserMode": 2, "validateMode": 1, "persistenceMode": 1,
                     "userIdOrigin": 8, "ipAddressLookupMode": 4, "portLookupMode": 2, "secureSockets": 1,
                     "ipAddressOverride": "10.1.2.3", "connectTimeout": 120})",
                  object->getPromptMode());
    EXPECT_EQ(toHex(record.data(), record.size()), toHex(reference(json).data(), kRecordSize));

    // A password: the flag and the security object's protected form; nothing else changes.
    ASSERT_EQ(object->setPasswordW(u"Secret-42"), 0u);
    uint8_t scrambled[514];
    // The protected form is asked of the security object rather than worked out here, so the test
    // checks that the record carries it unaltered, not how it is made.
    ASSERT_EQ(object->security().getScrambledPassword(scrambled), 0u);
    record = save(*object);
    std::string withPassword = std::string(json);
    // Inserted just before the closing brace, the last character of the JSON, so all the earlier
    // fields are still compared.
    withPassword.insert(withPassword.size() - 1, ", \"passwordSet\": 1, \"password\": \"" + toHex(scrambled, 514) + "\"");
    EXPECT_EQ(toHex(record.data(), record.size()), toHex(reference(withPassword).data(), kRecordSize));
    PiCoSystem::destroy(object);
}

TEST_F(SystemRecordTest, SaveChecksItsBufferAndZeroesAllOfIt) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    uint32_t size = 100;
    uint8_t small[100];
    // A buffer that is too small is answered with 111, and the size variable then holds the 2240
    // bytes needed, so a caller can ask first and allocate afterwards.
    EXPECT_EQ(object->saveToRecord(small, &size), 111u);
    EXPECT_EQ(size, kRecordSize);
    size = kRecordSize;
    // A null buffer counts as too small even with the right size, while a missing size pointer is
    // an argument error, 4014.
    EXPECT_EQ(object->saveToRecord(nullptr, &size), 111u);
    EXPECT_EQ(object->saveToRecord(small, nullptr), 4014u);
    // A larger buffer is zeroed whole; without a password its field is 514 zero bytes.
    Bytes big(kRecordSize + 64, 0xEE);
    size = static_cast<uint32_t>(big.size());
    EXPECT_EQ(object->saveToRecord(big.data(), &size), 0u);
    // On success the size stays as the caller gave it, 2304 here, and is not cut down to the 2240
    // bytes in use.
    EXPECT_EQ(size, kRecordSize + 64);
    EXPECT_EQ(Bytes(big.begin() + kRecordSize, big.end()), Bytes(64, 0));
    EXPECT_EQ(Bytes(big.begin() + 1070, big.begin() + 1584), Bytes(514, 0));
    EXPECT_EQ(big[2108], 0);
    // A resource text of 260 characters keeps 259 and its terminator; the validated flag stays 0.
    ASSERT_EQ(object->setResourceTextW(std::u16string(260, u'R').c_str()), 0u);
    Bytes record = save(*object);
    // The text starts at byte 1584 with two bytes a character, low byte first. Its last kept
    // character, index 258, is at 2100 and the terminator at 2102 and 2103. The validated flag
    // follows at 2104, so a 260th character would leave no room for the terminator.
    EXPECT_EQ(record[1584 + 2 * 258], 'R');
    EXPECT_EQ(record[1584 + 2 * 259], 0);
    EXPECT_EQ(record[1584 + 2 * 259 + 1], 0);
    EXPECT_EQ(Bytes(record.begin() + 2104, record.begin() + 2108), Bytes(4, 0));
    PiCoSystem::destroy(object);
}

TEST_F(SystemRecordTest, ARecordGivesBackTheObjectWithItsPasswordAndValidatedState) {
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->setUserIDW(u"tester"), 0u);
    ASSERT_EQ(object->setPasswordW(u"Secret-42"), 0u);
    ASSERT_EQ(object->setDescription("a clone"), 0u);
    ASSERT_EQ(object->setIPAddrLkupMode(3), 0u);
    ASSERT_EQ(object->setConnectTimeout(30), 0u);
    // Set last, because once the object is validated the user ID, password and lookup mode setters
    // above would answer 8400.
    object->security().setValidateState(1);
    const Bytes record = save(*object);
    // Counted while the original exists, so the clone must add exactly one.
    const uint32_t live = PiCoSystem::liveObjectCount();

    PiCoSystem* clone = nullptr;
    ASSERT_EQ(load(record, &clone), 0u);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), live + 1);
    EXPECT_STREQ(clone->getSystemName(), "SYS");
    char16_t userId[11];
    EXPECT_EQ(clone->getUserIDW(userId), 0u);
    EXPECT_EQ(std::u16string(userId), u"TESTER");
    char16_t password[257];
    EXPECT_EQ(clone->getPasswordW(password), 0u);
    EXPECT_EQ(std::u16string(password), u"Secret-42");
    std::memset(password, 0, sizeof(password));
    EXPECT_STREQ(clone->getDescription(), "a clone");
    EXPECT_EQ(clone->getIPAddrLkupMode(), 3u);
    EXPECT_EQ(clone->getConnectTimeout(), 30u);
    EXPECT_EQ(clone->isValidated(), 1u);
    // The restored state must also bring back the freeze: signon properties are refused on the
    // clone, while the description can still be changed.
    EXPECT_EQ(clone->setIPAddrLkupMode(1), 8400u);
    EXPECT_EQ(clone->setUserID("OTHER"), 8400u);
    EXPECT_EQ(clone->setPassword("x"), 8400u);
    EXPECT_EQ(clone->setDescription("changeable"), 0u);
    EXPECT_EQ(PiCoSystem::createFromRecord(nullptr, &clone), 4014u);
    EXPECT_EQ(PiCoSystem::createFromRecord(record.data(), nullptr), 4014u);
    PiCoSystem::destroy(clone);
    PiCoSystem::destroy(object);
}

TEST_F(SystemRecordTest, HostileRecordsAreReadWithinTheirFieldsOrRefusedWithoutAnObject) {
    struct Case {
        const char* name;
        std::string json;
        uint32_t rc;
        // Run only for records that are accepted; refused ones yield no object to look at and
        // leave it null.
        std::function<void(PiCoSystem&)> check;
    };
    // Oddities are handled in two ways. Some are brought into range: secure sockets 7 reads as 1,
    // a time-out of 5000 as 3600, and an unterminated text stops one character short of its field.
    // Modes out of range and bad addresses refuse the whole record with 87, an empty system name
    // with 8014.
    const Case cases[] = {
        {"garbage in the ignored words", R"({"systemName": "SYS", "fill": 255, "connectTimeout": 9})", 0,
         [](PiCoSystem& o) { EXPECT_EQ(o.getConnectTimeout(), 9u); }},
        {"texts without terminators end at their fields",
         R"({"systemName": "SYS", "userId": "ABCDEFGHIJK", "defaultUserId": "DEFAULTUSER",
             "description": "0123456789", "resourceText": "R", "unterminated": ["userId", "defaultUserId",
             "description", "resourceText"]})",
         0,
         [](PiCoSystem& o) {
             // Ten characters and a terminator, though the record's field has none: the eleventh
             // character, 'K', is given up for it.
             char16_t id[11];
             o.getUserIDW(id);
             EXPECT_EQ(std::u16string(id), u"ABCDEFGHIJ");
             o.getDefaultUserIDW(id, 11);
             EXPECT_EQ(std::u16string(id), u"DEFAULTUSE");
             EXPECT_EQ(std::u16string(o.getDescriptionW()).size(), 256u);
             EXPECT_EQ(std::u16string(o.getResourceTextW()), std::u16string(259, u'R'));
         }},
        {"a system name filling its field", R"({"systemName": "S", "unterminated": ["systemName"]})", 0,
         [](PiCoSystem& o) { EXPECT_EQ(std::u16string(o.getSystemNameW()), std::u16string(255, u'S')); }},
        {"secure sockets of another nonzero value", R"({"systemName": "SYS", "secureSockets": 7})", 0,
         [](PiCoSystem& o) { EXPECT_EQ(o.getUseSecSoc(), 1u); }},
        {"a time-out above the limit", R"({"systemName": "SYS", "connectTimeout": 5000})", 0,
         [](PiCoSystem& o) { EXPECT_EQ(o.getConnectTimeout(), 3600u); }},
        {"a prompt mode out of range", R"({"systemName": "SYS", "promptMode": 9})", 87, nullptr},
        {"an IP lookup mode out of range", R"({"systemName": "SYS", "ipAddressLookupMode": 6})", 87, nullptr},
        {"a port lookup mode out of range", R"({"systemName": "SYS", "portLookupMode": 3})", 87, nullptr},
        {"a validate mode out of range", R"({"systemName": "SYS", "validateMode": 5})", 87, nullptr},
        {"an address override without terminator",
         R"({"systemName": "SYS", "ipAddressOverride": "1.2.3.4", "unterminated": ["ipAddressOverride"]})", 87,
         nullptr},
        {"a host name as the override", R"({"systemName": "SYS", "ipAddressOverride": "host.example"})", 87,
         nullptr},
        {"no system name", R"({"systemName": ""})", 8014, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t live = PiCoSystem::liveObjectCount();
        // A non-null dummy that is never dereferenced: if it is null after a refusal,
        // createFromRecord itself has cleared it.
        PiCoSystem* object = reinterpret_cast<PiCoSystem*>(0x1);
        EXPECT_EQ(load(reference(c.json), &object), c.rc);
        if (c.rc == 0) {
            ASSERT_NE(object, nullptr);
            c.check(*object);
            PiCoSystem::destroy(object);
        } else {
            EXPECT_EQ(object, nullptr);
        }
        // Holds for both outcomes: an accepted object was destroyed above, and a refused record
        // must not leave a half-built one behind.
        EXPECT_EQ(PiCoSystem::liveObjectCount(), live);
    }
}

TEST_F(SystemRecordTest, ValuesMandatedHereWinOverTheRecordsWith8408) {
    // The mandates must be in place before the record is loaded, since it is during the load that
    // they win over its values.
    putDword(kCurrentUser, mandatePath(u"SYS"), u"Secure Sockets Layer", 1);
    putString(kCurrentUser, mandatePath(u"SYS"), u"Description", u"Mandated text");
    putDword(kCurrentUser, mandatePath(u"SYS"), u"Persistence Mode", 1);
    PiCoSystem* object = nullptr;
    // Two values clash with the mandates, secure sockets 0 against 1 and "Mine" against "Mandated
    // text"; the persistence mode agrees. Unlike 87, the code 8408 comes with a usable object,
    // which the caller must destroy even though the code is not 0.
    EXPECT_EQ(load(reference(R"({"systemName": "SYS", "secureSockets": 0, "description": "Mine",
                                 "persistenceMode": 1, "portLookupMode": 1})"),
                   &object),
              8408u);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getUseSecSoc(), 1u);
    EXPECT_EQ(std::u16string(object->getDescriptionW()), u"Mandated text");
    EXPECT_EQ(object->getPersistenceMode(), 1u);
    EXPECT_EQ(object->getPortLkupMode(), 1u);  // the steps went on after the refusals
    PiCoSystem::destroy(object);
    // The mandated values themselves are no refusal.
    EXPECT_EQ(load(reference(R"({"systemName": "SYS", "secureSockets": 1, "description": "Mandated text",
                                 "persistenceMode": 1})"),
                   &object),
              0u);
    PiCoSystem::destroy(object);
}

}  // namespace
