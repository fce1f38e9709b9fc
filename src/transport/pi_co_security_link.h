// PiCoSecurityLink: what transport asks of the security object of the system object that a
// connection belongs to. Security sits above transport, so transport knows it only through this
// interface, which the security object (security/pi_sy_sec.h) implements.
#pragma once

class PiCoSecurityLink {
  public:
    // The system name of the security object, in both text forms; never null.
    virtual const char* getSystemName() const = 0;
    virtual const char16_t* getSystemNameW() const = 0;

  protected:
    ~PiCoSecurityLink() = default;
};
