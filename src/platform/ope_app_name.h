// OpeAppName: the application name under which a process names its ope objects ("@ope@lock@" +
// application + "@" + name). The default is "Velmorix", the name the library and the service daemon
// share.
#pragma once

#include "os/win_types.h"
#include "platform/pi_string.h"

class OpeAppName {
public:
    OpeAppName();
    explicit OpeAppName(const PiString& name);
    // Copies carry the text and its codePage word.
    OpeAppName(const OpeAppName& other);
    OpeAppName& operator=(const OpeAppName& other);
    ~OpeAppName();

    const PiString& name() const { return *name_; }
    const char* text() const { return name_->c_str(); }

private:
    PiString* name_;
};

namespace hlx::platform {

inline constexpr const char* kDefaultOpeApplication = "Velmorix";

}  // namespace hlx::platform
