#include "config/restrictions.h"

#include <string>

#include "config/pi_config_key.h"
#include "os/message_seam.h"
#include "os/module.h"
#include "os/policy_library.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "platform/byte_order.h"
#include "service/trace_stream.h"

namespace hlx::admin {

namespace {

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
    uint8_t data[4] = {};
    uint32_t size = sizeof data;
    rc = hlx::os::regQueryValueExW(key, name, nullptr, data, &size);
    hlx::os::regCloseKey(key);
    if (rc != 0) return rc;
    *value = hlx::platform::get32le(data);
    return 0;
}

// Per user: 0 restricts; 2 allows and is final; anything else, or nothing readable, leaves it open.
void checkUserPolicyValue(uint32_t* verdict, const std::u16string& path, const char16_t* name, bool* final) {
    *verdict = 1;
    *final = false;
    uint32_t value = 0;
    if (readPolicyWord(hlx::os::kHkeyCurrentUser, path, name, &value) != 0) return;
    if (value == 0) *verdict = 0;
    if (value == 2) *final = true;
}

// Per machine: only 1 restricts; a missing key or value is status 0, other failures their code.
uint32_t checkMachinePolicyValue(uint32_t* verdict, const std::u16string& path, const char16_t* name) {
    *verdict = 1;
    uint32_t value = 0;
    uint32_t rc = readPolicyWord(hlx::os::kHkeyLocalMachine, path, name, &value);
    if (rc == hlx::os::err::kFileNotFound) return 0;
    if (rc != 0) return rc;
    if (value == 1) *verdict = 0;
    return 0;
}

// The configuration value that takes the place of the host's registration for 3402, 3602 and 3603:
// only an administrator's mandate at the environment level counts; denied when it is 0.
bool configurationValueDenies(const RestrictionRow& row) {
    PiConfigKey key(u"", row.configKey, kScopeCurrentUser, kPathKey, kPersistenceOrdinary);
    return key.getAttributeDwordW(row.configValue, 1, kEnvironmentMandates) == 0;
}

std::string functionUsageIdentifier(const RestrictionRow* row) {
    return row != nullptr && row->functionUsage != nullptr ? row->functionUsage : "";
}

std::string narrowAscii(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

void logDenial(uint32_t messageId, uint32_t restrictionId) {
    const RestrictionRow* row = findRestriction(restrictionId);
    hlx::os::FailureMessage message;
    message.component = "Administration";
    message.library = "hlxcomsg.dll";
    message.number = messageId;
    message.messageClass = 0;
    message.hasInsert[0] = true;
    message.insertNumbers[0] = row != nullptr ? row->nameMessage : kDefaultNameMessage;
    hlx::os::reportFailureMessage(message);
}

}  // namespace

uint32_t checkPolicyValue(uint32_t* verdict, const PolicyPair& pair, uint32_t systemWide) {
    std::u16string path = kRestrictionsRoot;
    if (systemWide != 0) path += kSystemWide;
    path += pair.category;
    bool final = false;
    checkUserPolicyValue(verdict, path, pair.value, &final);
    if (*verdict == 0 || final) return 0;
    return checkMachinePolicyValue(verdict, path, pair.value);
}

uint32_t restrictionTable(uint32_t* verdict, uint32_t restrictionId, uint32_t systemWide) {
    *verdict = 1;
    const RestrictionRow* row = findRestriction(restrictionId);
    if (row == nullptr) return 0;
    uint32_t status = 0;
    for (uint32_t i = 0; i < row->chainLength; ++i) {
        status = checkPolicyValue(verdict, row->chain[i], systemWide);
        if (status != 0) {
            *verdict = 1;
            return status;
        }
        if (*verdict == 0) return 0;
    }
    return status;
}

uint32_t isAllowed(uint32_t restrictionId) {
    const RestrictionRow* row = findRestriction(restrictionId);
    std::string what;
    uint32_t status = 0;
    uint32_t denied = 0;
    if (row != nullptr && row->configKey != nullptr) {
        if (configurationValueDenies(*row)) return 0;
        what = narrowAscii(row->configValue);
    } else {
        what = functionUsageIdentifier(row);
        auto query = reinterpret_cast<hlx::os::policy::FunctionUsageCall>(const_cast<void*>(
            hlx::os::getProcAddressByOrdinal(hlx::os::policy::kModuleName, hlx::os::policy::kFunctionUsageOrdinal)));
        status = query != nullptr ? query(what.c_str(), &denied) : hlx::os::err::kProcNotFound;
        if (status == 0 && denied != 0) return 0;
    }
    if (dTraceConfig.isActive()) dTraceConfig << "isAllowed f=" << what << " rc=" << status << std::endl;
    return status >= 8000 && status <= 8299 ? 0 : 1;
}

}  // namespace hlx::admin

uint32_t isPolicyAllowed(uint32_t restrictionId) {
    uint32_t verdict = 1;
    uint32_t status = hlx::admin::restrictionTable(&verdict, restrictionId, 0);
    return status != 0 ? 1 : verdict;
}

uint32_t checkRestrictionQuiet(uint32_t restrictionId) {
    uint32_t messageId = hlx::admin::kPolicyDenialMessage;
    uint32_t verdict = hlx::admin::isAllowed(restrictionId);
    if (verdict == 0) {
        messageId = hlx::admin::kFunctionUsageDenialMessage;
    } else {
        verdict = isPolicyAllowed(restrictionId);
    }
    if (verdict != 0) return 1;
    hlx::admin::logDenial(messageId, restrictionId);
    return 0;
}
