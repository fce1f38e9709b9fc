// The result record of a character conversion: how many characters could not be converted, where the
// first of them was, how long the converted text is, and the error object that collects messages.
// The database conversion cells hand it to the character converter; it may be absent.
#ifndef HLX_NLS_NL_CONVERT_RESULT_H
#define HLX_NLS_NL_CONVERT_RESULT_H

#include <cstdint>

class SvMessage;

struct NlConvertResult {
    uint32_t errorCount;
    uint32_t firstErrorIndex;  // a byte offset in the source; 16-bit units for a UCS-2 source
    uint32_t targetLength;     // bytes written, or, when the target was too small, the bytes needed
    SvMessage* errorObject;    // in: the caller's error object, or null
};

#endif
