/* hlxmsgb.h: the message-box library's calls of libhlxcore (HLX_): the client's about box.
 *
 * Plain C (C99 and later, or C++). Windows and icons are 32-bit handles of the library's
 * user-interface layer. Wide text is UTF-16 (hlx_wchar). */
#ifndef HLX_HLXMSGB_H
#define HLX_HLXMSGB_H

#include "hlxdefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shows the modal about box: the product name, its version line, the caller's text and an icon.
 * Owner 0: the active window. A null or empty title: the product's default title. Icon 0: the
 * product's icon. Returns 0 whatever the dialog does, also when it cannot be shown. */
HLX_API int32_t HLX_AboutBoxW(uint32_t owner, const hlx_wchar* title, const hlx_wchar* text, uint32_t icon);
/* The same with ANSI texts. */
HLX_API int32_t HLX_AboutBoxA(uint32_t owner, const char* title, const char* text, uint32_t icon);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXMSGB_H */
