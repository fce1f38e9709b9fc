/* hlxcore.h: every public header of libhlxcore, one per exported family. */
#ifndef HLX_HLXCORE_H
#define HLX_HLXCORE_H

#include "hlxad.h"
#include "hlxbidi.h"
#include "hlxco.h"
#include "hlxmsgb.h"
#include "hlxnl.h"
#include "hlxsv.h"
#include "hlxsy.h"

#include "hlx_xa.h"

#endif /* HLX_HLXCORE_H */
