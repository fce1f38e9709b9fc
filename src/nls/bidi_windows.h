// Right-to-left windows: the process-wide decision whether the user interface reads right to left,
// flag routines that add each Windows call's right-to-left bits when it does, thin wrappers of the
// window, message-box and text calls that pass their flag word through them, the mirroring of a
// finished dialog, and the base CCSIDs of the bidirectional host CCSIDs.
//
// The decision is taken once, on the first call that needs it: right to left when the ANSI code page
// is 1255 or 1256 and then the current language (nls/nl_language.h) is "2954" or "2961"; it holds
// for the life of the process. Windows, device contexts and message boxes are those of the
// user-interface stand-in (os/ui_windows.h, os/ui_device_contexts.h, os/ui_host.h).
#pragma once

#include <cstdint>

#include "hlx/hlxbidi.h"
#include "os/ui_types.h"
#include "os/win_types.h"

// 0 not decided yet, 1 left to right, 2 right to left. Written once (a racing second writer stores
// the same value); read and written as an atomic word.
HLX_EXPORT extern uint32_t bidiRtlState;

HLX_EXPORT hlx::os::BOOL bidiLanguageIsBidi();      // the language text holds "2961" or "2954"
HLX_EXPORT hlx::os::BOOL bidiAnsiCodePageIsBidi();  // GetACP is 1255 or 1256
HLX_EXPORT hlx::os::BOOL bidiIsRtl();

// Each returns its flag word with the listed bits added when bidiIsRtl, unchanged otherwise.
HLX_EXPORT uint32_t bidiExStyle(uint32_t exStyle);           // 0x7000
HLX_EXPORT uint32_t bidiRtlBits05(uint32_t flags);           // 0x0005
HLX_EXPORT uint32_t bidiDrawTextFormat(uint32_t format);     // 0x20002
HLX_EXPORT uint32_t bidiMessageBoxType(uint32_t type);       // 0x180000
HLX_EXPORT uint32_t bidiTextAlign(uint32_t mode);            // 0x0102
HLX_EXPORT uint32_t bidiExtTextOutOptions(uint32_t options); // 0x0080
HLX_EXPORT uint32_t bidiRtlBits04(uint32_t flags);           // 0x0004
HLX_EXPORT uint32_t bidiRtlBits400(uint32_t flags);          // 0x0400
HLX_EXPORT uint32_t bidiRtlBits04Second(uint32_t flags);     // 0x0004
HLX_EXPORT uint32_t bidiRtlBits800(uint32_t flags);          // 0x0800
HLX_EXPORT uint32_t bidiRtlBits10(uint32_t flags);           // 0x0010

// What bidiMirrorDialog hands to bidiMirrorControl: the dialog and its client rectangle.
struct BidiMirrorContext {
    uint32_t dialog;
    hlx::os::ui::Rect client;
};

// Gives the dialog the right-to-left extended style (bidiExStyle) and, when bidiIsRtl, mirrors every
// descendant. Call once, when the dialog is initialised. 0.
HLX_EXPORT uint32_t bidiMirrorDialog(uint32_t dialog);
// Mirrors one control whatever the decision: right-to-left styles by its class, and (unless it is the
// edit field of a combo box) moved so that its right edge lands where its left edge was, measured from
// the dialog's right client edge. 0 (nothing done for a null context).
HLX_EXPORT uint32_t bidiMirrorControl(uint32_t control, const BidiMirrorContext* context);

// 8612 and 62224 give 420; 8616, 62211, 62235, 62240 and 62245 give 424; any other is returned as it is.
HLX_EXPORT uint32_t bidiBaseCcsid(uint32_t ccsid);
