// The result record of a character conversion: how many characters could not be converted, where the
// first of them was, how long the converted text is, and the error object that collects messages.
// The database conversion cells hand it to the character converter; it may be absent.
#ifndef HLX_NLS_NL_CONVERT_RESULT_H
#define HLX_NLS_NL_CONVERT_RESULT_H

#include <cstdint>

struct NlConvertResult {
    uint32_t errorCount;
    uint32_t firstErrorIndex;
    uint32_t targetLength;
    uint32_t errorObject;
};

#endif
