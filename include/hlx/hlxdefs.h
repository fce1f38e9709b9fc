/* hlxdefs.h: what every public header of libhlxcore shares: the fixed-width integers, the UTF-16
 * character type of the wide calls, and the mark of an exported call.
 *
 * Plain C (C99 and later, or C++). Integers that the interface calls 32-bit are uint32_t and int32_t,
 * never long (64-bit on Linux); wide text is UTF-16 in 16-bit units, never wchar_t (32-bit on Linux). */
#ifndef HLX_HLXDEFS_H
#define HLX_HLXDEFS_H

#include <stdint.h>

/* One UTF-16 code unit: char16_t in C++, so that u"..." literals pass as they are. */
#ifdef __cplusplus
typedef char16_t hlx_wchar;
#else
typedef uint16_t hlx_wchar;
#endif

/* Marks a declaration of the exported interface (it lifts the library's hidden default visibility;
 * which names the library exports is fixed by its export definition, hlxcore.def). */
#if defined(__GNUC__)
#define HLX_API __attribute__((visibility("default")))
#else
#define HLX_API
#endif

#endif /* HLX_HLXDEFS_H */
