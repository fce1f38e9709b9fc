/* hlxmsgb.h: the message-box library's calls of libhlxcore (HLX_): the product's message boxes and
 * the client's about box.
 *
 * HLX_MessageBoxW shows the client's own box: button captions and layout from the product's
 * message-resource library, sized to its text, with a help button when a help context is given or the
 * text begins with a product message identifier ("HLX", two capital letters and four digits, or "HLX"
 * and four digits), and a button that opens the service viewer on the history log. Without help it is
 * the system message box with the product's default caption. The result is the identifier of the
 * button pressed (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No); 0 for a button set the
 * product box does not know (only with help); -1 when the product box cannot be shown (no
 * message-resource library, no desktop). The fallback boxes need no message resources: the system box
 * with "HLXNL0202 - " before the text (before the caption when the text is null) and one OK button.
 *
 * Plain C (C99 and later, or C++). Windows and icons are 32-bit handles of the library's
 * user-interface layer. Wide text is UTF-16 (hlx_wchar); narrow text is in the ANSI code page. */
#ifndef HLX_HLXMSGB_H
#define HLX_HLXMSGB_H

#include "hlxdefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message-box type bits the product box honours beside the system box's. */
#define HLX_MB_BUTTONS_MASK 0x0000000Fu
#define HLX_MB_ICON_MASK 0x000000F0u
#define HLX_MB_DEFAULT_MASK 0x00000F00u
#define HLX_MB_SET_FOREGROUND 0x00010000u

/* Owner 0: the active window. helpId 0 and helpFile null: no help unless the text names a product
 * message identifier. A help file ending in ".hlp" (that case exactly) is opened as ".CHM". */
HLX_API int32_t HLX_MessageBoxW(uint32_t owner, const hlx_wchar* text, const hlx_wchar* caption, uint32_t type,
                                uint32_t helpId, const hlx_wchar* helpFile);
HLX_API int32_t HLX_MessageBoxExW(uint32_t owner, const hlx_wchar* text, const hlx_wchar* caption, uint32_t type);
HLX_API int32_t HLX_MessageBoxExA(uint32_t owner, const char* text, const char* caption, uint32_t type,
                                  uint32_t helpId, const char* helpFile);
HLX_API int32_t HLX_MessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type);

HLX_API int32_t HLX_FallbackMessageBoxA(uint32_t owner, const char* text, const char* caption);
HLX_API int32_t HLX_FallbackMessageBoxW(uint32_t owner, const hlx_wchar* text, const hlx_wchar* caption);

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
