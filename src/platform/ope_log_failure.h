// opeLogFailure: reports an unexpected ope status as message 1200 of "hlxcomsg.dll" (product
// "Velmora", component "Abstraction Layer", class 0), "%1" the status code and "%2" its Windows half,
// each in upper-case hexadecimal without prefix or leading zeros; the message goes to the
// process-wide message list (limit 16) and to the history log.
#pragma once

#include "os/win_types.h"
#include "platform/ope_types.h"

void opeLogFailure(opeStatus status);
