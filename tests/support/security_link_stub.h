// SecurityLinkStub: the system-name half of the security link, for tests and benchmarks that bring
// their own start-server exchange. It answers with the name it was given (ASCII), in both forms.
#pragma once

#include <string>

#include "transport/pi_co_security_link.h"

namespace hlx::test {

class SecurityLinkStub : public PiCoSecurityLink {
  public:
    const char* getSystemName() const override { return name_.c_str(); }
    const char16_t* getSystemNameW() const override { return nameW_.c_str(); }
    void setSystemName(const std::string& name) {
        name_ = name;
        nameW_.assign(name.begin(), name.end());
    }

  private:
    std::string name_ = "127.0.0.1";
    std::u16string nameW_ = u"127.0.0.1";
};

}  // namespace hlx::test
