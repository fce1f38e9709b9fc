/*
 * Answers whether a function, given by its restriction id, may be used, and prepares the message
 * when it may not. restrictionVerdict asks isAllowed first and goes on to isPolicyAllowed when
 * that gives no denial. The policy side runs through restrictionTable, policyChain and policyValue
 * down to a per-user registry read and, if that settles nothing, a per-machine one. The exported
 * check functions with narrow names enter the same path at a lower level. A denial passes through
 * buildRestrictionMessage, which both fills the text and logs it. The functions keep no state
 * between calls.
 */
#include "config/restrictions.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "config/pi_config_key.h"
#include "os/message_seam.h"
#include "os/module.h"
#include "os/policy_library.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "platform/byte_order.h"
#include "service/pi_nl_mri_dll.h"
#include "service/trace_stream.h"

namespace hlx::admin {

namespace {

// Both prefixes end in a backslash because policyValue joins the parts by plain appending.
constexpr const char16_t* kRestrictionsRoot = u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\";
constexpr const char16_t* kSystemWide = u"Global System Information\\";

// Mandated values at the environment level only (the machine's policy trees are skipped).
constexpr PiConfigLookup kEnvironmentMandates = kLookupMandated | kLookupNoPolicyTrees;

// A 32-bit read of a policy value; its registry type is not checked, and a shorter value gives its
// bytes with the rest 0.
uint32_t readPolicyWord(hlx::os::HKEY root, const std::u16string& path, const char16_t* name, uint32_t* value) {
    hlx::os::HKEY key = 0;
    uint32_t rc = hlx::os::regOpenKeyExW(root, path.c_str(), 0, hlx::os::reg::kRead, &key);
    if (rc != 0) return rc;
    // Zeroed first because a value shorter than four bytes fills just the front: a single byte 01
    // reads as 1. A value longer than four bytes fails the query, so its code is returned and
    // *value stays untouched.
    uint8_t data[4] = {};
    uint32_t size = sizeof data;
    rc = hlx::os::regQueryValueExW(key, name, nullptr, data, &size);
    // Closed before rc is looked at, so the handle is released on the failing path too.
    hlx::os::regCloseKey(key);
    if (rc != 0) return rc;
    *value = hlx::platform::get32le(data);
    return 0;
}

// Per user: 0 restricts; 2 allows and is final; anything else, or nothing readable, leaves it open.
void userPolicyValue(uint32_t* verdict, const std::u16string& path, const char16_t* name, bool* final) {
    *verdict = 1;
    *final = false;
    uint32_t value = 0;
    if (readPolicyWord(hlx::os::kHkeyCurrentUser, path, name, &value) != 0) return;
    // A verdict of 0 needs no final mark, since policyValue stops on either. A value of 1 sets
    // neither, so the machine's value is still asked.
    if (value == 0) *verdict = 0;
    if (value == 2) *final = true;
}

// Per machine: only 1 restricts; a missing key or value is status 0, other failures their code.
uint32_t machinePolicyValue(uint32_t* verdict, const std::u16string& path, const char16_t* name) {
    *verdict = 1;
    uint32_t value = 0;
    uint32_t rc = readPolicyWord(hlx::os::kHkeyLocalMachine, path, name, &value);
    // An unset policy must not reach policyChain as a failure, which would end the chain before
    // its narrower pairs are read.
    if (rc == hlx::os::err::kFileNotFound) return 0;
    if (rc != 0) return rc;
    if (value == 1) *verdict = 0;
    return 0;
}

// The configuration value that takes the place of the host's registration for 3402, 3602 and 3603:
// only an administrator's mandate at the environment level counts; denied when it is 0.
bool configurationValueDenies(const RestrictionRow& row) {
    PiConfigKey key(u"", row.configKey, kScopeCurrentUser, kPathKey, kPersistenceOrdinary);
    // With nothing mandated the lookup gives its default 1, which is not 0, so nothing is denied.
    return key.getAttributeDwordW(row.configValue, 1, kEnvironmentMandates) == 0;
}

// Turns both a missing row and a null identifier into the empty string, since a std::string must
// not be built from a null pointer.
std::string functionUsageIdentifier(const RestrictionRow* row) {
    return row != nullptr && row->functionUsage != nullptr ? row->functionUsage : "";
}

// Keeps the low byte of each unit, so it suits ASCII text alone; isAllowed uses the result for its
// trace line.
std::string narrowAscii(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

// Registry names of the policy readers are ASCII; a null name is the empty one.
std::u16string widenAscii(const char* text) {
    std::u16string out;
    // The cast to unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

// Settles one pair. A user value of 2 returns with verdict 1 even if the machine's value is 1; a
// user value of 1 leaves it to the machine, whose 1 then gives verdict 0.
uint32_t policyValue(uint32_t* verdict, const char16_t* category, const char16_t* value, uint32_t systemWide) {
    std::u16string path = kRestrictionsRoot;
    if (systemWide != 0) path += kSystemWide;
    path += category;
    bool final = false;
    userPolicyValue(verdict, path, value, &final);
    if (*verdict == 0 || final) return 0;
    return machinePolicyValue(verdict, path, value);
}

// The pairs in order, broadest first.
uint32_t policyChain(uint32_t* verdict, const PolicyPair* pairs, uint32_t count, uint32_t systemWide) {
    *verdict = 1;
    uint32_t status = 0;
    // A user value of 2 ends its own pair, not the chain: if the first pair is allowed that way
    // and the second has the machine value 1, the verdict is 0. With count 0 the loop is skipped,
    // leaving verdict 1 and status 0.
    for (uint32_t i = 0; i < count; ++i) {
        status = policyValue(verdict, pairs[i].category, pairs[i].value, systemWide);
        if (status != 0) {
            *verdict = 1;
            return status;
        }
        if (*verdict == 0) return 0;
    }
    return status;
}

// The chain of narrow pairs given to the exported readers.
uint32_t narrowChain(uint32_t* verdict, std::initializer_list<std::pair<const char*, const char*>> given,
                     uint32_t systemWide) {
    // pairs holds bare pointers into names, so names must live until policyChain returns, and an
    // entry must not change once its c_str() is taken. The second pair uses entries 2 and 3. There
    // is room for three pairs, the most the exported readers pass; a longer list needs both arrays
    // enlarged.
    std::u16string names[6];
    PolicyPair pairs[3];
    uint32_t count = 0;
    for (const auto& [category, value] : given) {
        names[2 * count] = widenAscii(category);
        names[2 * count + 1] = widenAscii(value);
        pairs[count] = {names[2 * count].c_str(), names[2 * count + 1].c_str()};
        ++count;
    }
    return policyChain(verdict, pairs, count, systemWide);
}

// Logs the denial as the text built: the message's number with the name as its first insert, so
// that the history log and the caller see the same text.
void logDenial(uint32_t messageId, uint32_t restrictionId, const char* functionName) {
    hlx::os::FailureMessage message;
    message.component = "Administration";
    message.library = "hlxcomsg.dll";
    message.number = messageId;
    message.messageClass = 0;
    message.hasInsert[0] = true;
    // This choice and its fallback must match those in buildRestrictionMessage, or the log and the
    // returned text would name the function differently.
    if (functionName != nullptr) {
        message.inserts[0] = functionName;
    } else {
        const RestrictionRow* row = findRestriction(restrictionId);
        message.insertNumbers[0] = row != nullptr ? row->nameMessage : kDefaultNameMessage;
    }
    hlx::os::reportFailureMessage(message);
}

}  // namespace

uint32_t isAllowed(uint32_t restrictionId) {
    const RestrictionRow* row = findRestriction(restrictionId);
    std::string what;
    uint32_t status = 0;
    uint32_t denied = 0;
    // A row with a configuration key never reaches the host query: status keeps its 0, and the
    // range test at the end gives 1.
    if (row != nullptr && row->configKey != nullptr) {
        if (configurationValueDenies(*row)) return 0;
        what = narrowAscii(row->configValue);
    } else {
        what = functionUsageIdentifier(row);
        auto query = reinterpret_cast<hlx::os::policy::FunctionUsageCall>(const_cast<void*>(
            hlx::os::getProcAddressByOrdinal(hlx::os::policy::kModuleName, hlx::os::policy::kFunctionUsageOrdinal)));
        // A missing entry point becomes a code outside 8000 to 8299 and so ends as allowed. The
        // denied flag counts just together with status 0.
        status = query != nullptr ? query(what.c_str(), &denied) : hlx::os::err::kProcNotFound;
        if (status == 0 && denied != 0) return 0;
    }
    if (dTraceConfig.isActive()) dTraceConfig << "isAllowed f=" << what << " rc=" << status << std::endl;
    // Statuses 8000 and 8299 give 0; 7999 and 8300 give 1, as does status 0 without the denied
    // flag.
    return status >= 8000 && status <= 8299 ? 0 : 1;
}

uint32_t restrictionVerdict(uint32_t restrictionId, const char* functionName, PiString* text) {
    uint32_t messageId = kPolicyDenialMessage;
    uint32_t verdict = isAllowed(restrictionId);
    if (verdict == 0) {
        messageId = kFunctionUsageDenialMessage;
    } else {
        verdict = isPolicyAllowed(restrictionId);
    }
    if (verdict != 0) return 1;
    // Built even when text is null, because buildRestrictionMessage also writes the log entry.
    // *text is assigned last, so an allowed function leaves it untouched.
    PiString built;
    buildRestrictionMessage(messageId, restrictionId, built, functionName);
    if (text != nullptr) *text = std::move(built);
    return 0;
}

}  // namespace hlx::admin

uint32_t checkPolicyValue(uint32_t* verdict, const char* category, const char* value, uint32_t systemWide) {
    return hlx::admin::narrowChain(verdict, {{category, value}}, systemWide);
}

uint32_t checkUserPolicyValue(uint32_t* verdict, const char* keyPath, const char* value, uint32_t* final) {
    bool isFinal = false;
    // The widened temporaries live until the end of the full expression, so the c_str() pointer
    // stays valid throughout the call.
    hlx::admin::userPolicyValue(verdict, hlx::admin::widenAscii(keyPath), hlx::admin::widenAscii(value).c_str(),
                                &isFinal);
    if (final != nullptr) *final = isFinal ? 1 : 0;
    return 0;
}

uint32_t checkMachinePolicyValue(uint32_t* verdict, const char* keyPath, const char* value) {
    return hlx::admin::machinePolicyValue(verdict, hlx::admin::widenAscii(keyPath),
                                          hlx::admin::widenAscii(value).c_str());
}

uint32_t checkPolicyValuePair(uint32_t* verdict, const char* category1, const char* value1, const char* category2,
                              const char* value2, uint32_t systemWide) {
    return hlx::admin::narrowChain(verdict, {{category1, value1}, {category2, value2}}, systemWide);
}

uint32_t checkPolicyValueTriple(uint32_t* verdict, const char* category1, const char* value1, const char* category2,
                                const char* value2, const char* category3, const char* value3, uint32_t systemWide) {
    return hlx::admin::narrowChain(verdict, {{category1, value1}, {category2, value2}, {category3, value3}},
                                   systemWide);
}

uint32_t restrictionTable(uint32_t* verdict, uint32_t restrictionId, uint32_t systemWide) {
    const hlx::admin::RestrictionRow* row = hlx::admin::findRestriction(restrictionId);
    // Answered here because row is read below; a row with chainLength 0 gets the same answer from
    // policyChain.
    if (row == nullptr) {
        *verdict = 1;
        return 0;
    }
    return hlx::admin::policyChain(verdict, row->chain, row->chainLength, systemWide);
}

// functionName must not point into text, since text is filled before the name is read.
void buildRestrictionMessage(uint32_t messageId, uint32_t restrictionId, PiString& text, const char* functionName) {
    hlxComMsgDll.gets(text, messageId);
    PiString name;
    if (functionName != nullptr) {
        name = functionName;
    } else {
        const hlx::admin::RestrictionRow* row = hlx::admin::findRestriction(restrictionId);
        hlxComMsgDll.gets(name, row != nullptr ? row->nameMessage : hlx::admin::kDefaultNameMessage);
    }
    // Replaced once: a "%1" inside the inserted name is not expanded in turn, and a message
    // without the marker stays as it is.
    const size_t marker = text.find("%1");
    if (marker != std::string::npos) text.replace(marker, 2, name);
    hlx::admin::logDenial(messageId, restrictionId, functionName);
}

uint32_t isPolicyAllowed(uint32_t restrictionId) {
    uint32_t verdict = 1;
    uint32_t status = hlx::admin::restrictionTable(&verdict, restrictionId, 0);
    // A failing status means allowed, in line with the verdict 1 that policyChain sets on failure.
    return status != 0 ? 1 : verdict;
}

// No text is handed back, but a denial is still logged by way of restrictionVerdict.
uint32_t checkRestrictionQuiet(uint32_t restrictionId) {
    return hlx::admin::restrictionVerdict(restrictionId, nullptr, nullptr);
}
