/* hlxbidi.h: the right-to-left window calls of libhlxcore (bidi_): thin wrappers of the window,
 * message-box and text-alignment calls that add the right-to-left bits to their flag word when the
 * user interface reads right to left.
 *
 * Plain C (C99 and later, or C++). The decision is taken once per process, on the first call that
 * needs it: right to left when the ANSI code page is 1255 or 1256 and the current language is "2954"
 * or "2961". Windows, menus and device contexts are 32-bit handles of the library's user-interface
 * layer; each call returns what the call it wraps returns. Wide text is UTF-16 (hlx_wchar). */
#ifndef HLX_HLXBIDI_H
#define HLX_HLXBIDI_H

#include "hlxdefs.h"

/* A rectangle of the user-interface layer, in its window's coordinates. */
typedef struct hlx_rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} hlx_rect;

#ifdef __cplusplus
extern "C" {
#endif

/* A message box; the type gains 0x180000 when right to left. The button pressed. */
HLX_API int32_t bidi_MessageBoxW(uint32_t owner, const hlx_wchar* text, const hlx_wchar* caption, uint32_t type);
HLX_API int32_t bidi_MessageBoxExW(uint32_t owner, const hlx_wchar* text, const hlx_wchar* caption, uint32_t type,
                                   uint16_t language);
HLX_API int32_t bidi_MessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type);
HLX_API int32_t bidi_MessageBoxExA(uint32_t owner, const char* text, const char* caption, uint32_t type,
                                   uint16_t language);

/* A window; the extended style gains 0x7000 when right to left. The window, or 0. */
HLX_API uint32_t bidi_CreateWindowExW(uint32_t exStyle, const hlx_wchar* className, const hlx_wchar* windowName,
                                      uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                      uint32_t parent, uint32_t menu, void* instance, void* param);
HLX_API uint32_t bidi_CreateWindowW(const hlx_wchar* className, const hlx_wchar* windowName, uint32_t style,
                                    int32_t x, int32_t y, int32_t width, int32_t height, uint32_t parent,
                                    uint32_t menu, void* instance, void* param);
HLX_API uint32_t bidi_CreateWindowExA(uint32_t exStyle, const char* className, const char* windowName,
                                      uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                                      uint32_t parent, uint32_t menu, void* instance, void* param);
HLX_API uint32_t bidi_CreateWindowA(const char* className, const char* windowName, uint32_t style, int32_t x,
                                    int32_t y, int32_t width, int32_t height, uint32_t parent, uint32_t menu,
                                    void* instance, void* param);

/* Text drawn into a device context; the format gains 0x20002 (DrawText) or the options 0x0080
 * (ExtTextOut) when right to left. DrawText returns the text's height and may adjust the rectangle;
 * ExtTextOut returns 1 on success, else 0. */
HLX_API int32_t bidi_DrawTextW(uint32_t dc, const hlx_wchar* text, int32_t count, hlx_rect* rect, uint32_t format);
HLX_API int32_t bidi_DrawTextA(uint32_t dc, const char* text, int32_t count, hlx_rect* rect, uint32_t format);
HLX_API int32_t bidi_ExtTextOutW(uint32_t dc, int32_t x, int32_t y, uint32_t options, const hlx_rect* rect,
                                 const hlx_wchar* text, uint32_t count, const int32_t* dx);
HLX_API int32_t bidi_ExtTextOutA(uint32_t dc, int32_t x, int32_t y, uint32_t options, const hlx_rect* rect,
                                 const char* text, uint32_t count, const int32_t* dx);

/* The device context's text alignment; the mode gains 0x0102 when right to left. The previous mode. */
HLX_API uint32_t bidi_SetTextAlign(uint32_t dc, uint32_t mode);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLXBIDI_H */
