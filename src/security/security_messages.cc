/*
 * Codes from 8000 up go through a switch of single codes first, then through ranges shifted down
 * by 2000.
 */
#include "security/security_messages.h"

namespace hlx::security {

uint32_t mapSecurityRC(uint32_t code) {
    if (code < 8000) return code;
    switch (code) {
        case 8001: return 6000;
        case 8005:
        case 8006:
        case 8014:
        case 8017:
        case 8018:
        case 8026:
        case 8027: return 4019;
        case 8402: return 6026;
        case 8504: return 6025;
        case 8999: return 6255;
        default: break;
    }
    // 8002 becomes 6002 and 8264 becomes 6264, while 8265 and 8269 lie in the gaps and end at
    // 4019.
    if ((code >= 8002 && code <= 8004) || code == 8007 || code == 8011 || code == 8013 || code == 8015 ||
        code == 8019 || code == 8022 || (code >= 8257 && code <= 8264) || (code >= 8266 && code <= 8268) ||
        (code >= 8270 && code <= 8274)) {
        return code - 2000;
    }
    return 4019;
}

}  // namespace hlx::security
