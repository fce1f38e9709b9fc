// PiSySec: the security object of a system object, the holder of its signon state.
//
// For now it holds the values that the system object and its configuration read and write: the
// system name in both text forms, the host CCSID, the host version/release level, the
// administrator-system indicator, the default user ID, the prompt, default-user and persistence
// modes and the validated state. Its setters store without checks; the system object applies its
// rules before it calls them.
#pragma once

#include <cstdint>

#include "platform/pi_string.h"
#include "security/sock.h"
#include "transport/pi_co_security_link.h"
#include "transport/transport_codes.h"

struct PiCoSystemAttrs;

class PiSySec final : public PiCoSecurityLink {
  public:
    PiSySec() = default;
    PiSySec(const PiSySec&) = delete;
    PiSySec& operator=(const PiSySec&) = delete;
    ~PiSySec() = default;

    // Takes the owner's attribute block (kept for the object's life) and its label digits as the
    // label of this object's and its sock's traces; 0. Called once, before the system name is set.
    uint32_t setSysObjID(PiCoSystemAttrs* attrs);
    const PiCoSystemAttrs* getSystemAttrs() const { return systemAttrs_; }
    const char* getLabelText() const { return labelText_; }
    sock& getSock() { return sock_; }

    // The system name in both forms (the other converted with the thread's ANSI code page); 4014 for
    // a null name, 87 for an empty one.
    uint32_t setSystemName(const char* name);
    uint32_t setSystemNameW(const char16_t* name);
    const char* getSystemName() const override { return systemName_.c_str(); }
    const char16_t* getSystemNameW() const override { return systemNameW_.c_str(); }

    // The start-server exchange comes with the signon state; until then a connect that needs it fails.
    uint32_t flowStartServerSecurity(PiCoServer*) override { return hlx::transport::kUnexpected; }

    void setHostCCSID(uint32_t ccsid) { hostCcsid_ = ccsid; }
    uint32_t getHostCCSID() const { return hostCcsid_; }
    void setHostVRM(uint32_t vrm) { hostVrm_ = vrm; }
    uint32_t getHostVRM() const { return hostVrm_; }
    void setAdminSystemIndicator(uint32_t flag) { adminSystem_ = flag; }
    uint32_t getAdminSystemIndicator() const { return adminSystem_; }

    void setDefaultUserIDW(const char16_t* userId) { defaultUserId_ = PiWString(userId); }
    const PiWString& getDefaultUserIDW() const { return defaultUserId_; }

    void setPromptMode(uint32_t mode) { promptMode_ = mode; }
    uint32_t getPromptMode() const { return promptMode_; }
    void setDefaultUserMode(uint32_t mode) { defaultUserMode_ = mode; }
    uint32_t getDefaultUserMode() const { return defaultUserMode_; }
    void setPersistenceMode(uint32_t mode) { persistenceMode_ = mode; }
    uint32_t getPersistenceMode() const { return persistenceMode_; }

    // 1 once the user ID and password were validated.
    void setValidateState(uint32_t validated) { validated_ = validated != 0 ? 1 : 0; }
    uint32_t getValidateState() const { return validated_; }

  private:
    PiCoSystemAttrs* systemAttrs_ = nullptr;
    char labelText_[6] = {};  // at most 4 digits and the terminator
    sock sock_;
    PiString systemName_;
    PiWString systemNameW_;
    uint32_t hostCcsid_ = 0;
    uint32_t hostVrm_ = 0;
    uint32_t adminSystem_ = 0;
    PiWString defaultUserId_;
    uint32_t promptMode_ = 0;
    uint32_t defaultUserMode_ = 0;
    uint32_t persistenceMode_ = 0;
    uint32_t validated_ = 0;
};
