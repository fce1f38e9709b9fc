/* The product's message boxes.
 *
 * HLX_MessageBoxW shows the client's own box: button captions and layout from the product's
 * message-resource library, sized to its text, with a help button when a help context is given or the
 * text begins with a product message identifier ("HLX", two capital letters and four digits, or
 * "HLX" and four digits), and a button that opens the service viewer on the history log. Without
 * help it is the system message box with the product's default caption. The result is the identifier
 * of the button pressed (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No); 0 for a button set
 * the product box does not know (only with help); -1 when the product box cannot be shown (no
 * message-resource library, no desktop).
 *
 * The fallback boxes need no message resources: the system box with "HLXNL0202 - " before the text
 * (before the caption when the text is null) and one OK button.
 *
 * Windows are 32-bit handles; wide text is UTF-16; narrow text is in the ANSI code page. Plain C.
 */
#ifndef HLX_MESSAGE_BOX_H
#define HLX_MESSAGE_BOX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#ifndef HLX_EXPORT
#define HLX_EXPORT __attribute__((visibility("default")))
#endif

typedef uint32_t HLX_HWND;

/* Message-box type bits the product box honours. */
#define HLX_MB_BUTTONS_MASK 0x0000000Fu
#define HLX_MB_ICON_MASK 0x000000F0u
#define HLX_MB_DEFAULT_MASK 0x00000F00u
#define HLX_MB_SET_FOREGROUND 0x00010000u

/* owner 0: the active window. helpId 0 and helpFile null: no help unless the text names a product
 * message identifier. A help file ending in ".hlp" (that case exactly) is opened as ".CHM". */
HLX_EXPORT int32_t HLX_MessageBoxW(HLX_HWND owner, const char16_t* text, const char16_t* caption, uint32_t type,
                                   uint32_t helpId, const char16_t* helpFile);
HLX_EXPORT int32_t HLX_MessageBoxExW(HLX_HWND owner, const char16_t* text, const char16_t* caption, uint32_t type);
HLX_EXPORT int32_t HLX_MessageBoxExA(HLX_HWND owner, const char* text, const char* caption, uint32_t type,
                                     uint32_t helpId, const char* helpFile);
HLX_EXPORT int32_t HLX_MessageBoxA(HLX_HWND owner, const char* text, const char* caption, uint32_t type);

HLX_EXPORT int32_t HLX_FallbackMessageBoxA(HLX_HWND owner, const char* text, const char* caption);
HLX_EXPORT int32_t HLX_FallbackMessageBoxW(HLX_HWND owner, const char16_t* text, const char16_t* caption);

#ifdef __cplusplus
}
#endif

#endif /* HLX_MESSAGE_BOX_H */
