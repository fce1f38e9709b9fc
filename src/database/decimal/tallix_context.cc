/*
 * Fills a decimal context with the settings of the base or an interchange kind and keeps its
 * status word, by flag or by text. New flags go in through TallixContextSetStatus, so a trapped
 * one raises SIGFPE whichever function brought it. One table pairs flags with texts and serves
 * both directions, so a text given out for a single flag can be read back.
 */
#include "database/decimal/tallix_context.h"

#include <csignal>
#include <cstring>

namespace {

struct FlagText {
    uint32_t flag;
    const char* text;
};

constexpr FlagText kFlagTexts[] = {
    {kTallixConversionSyntax, "Conversion syntax"},
    {kTallixDivisionByZero, "Division by zero"},
    {kTallixDivisionImpossible, "Division impossible"},
    {kTallixDivisionUndefined, "Division undefined"},
    {kTallixInsufficientStorage, "Insufficient storage"},
    {kTallixInexact, "Inexact"},
    {kTallixInvalidContext, "Invalid context"},
    {kTallixInvalidOperation, "Invalid operation"},
    {kTallixOverflow, "Overflow"},
    {kTallixClamped, "Clamped"},
    {kTallixRounded, "Rounded"},
    {kTallixSubnormal, "Subnormal"},
    {kTallixUnderflow, "Underflow"},
};

constexpr const char* kNoStatus = "No status";
constexpr const char* kMultipleStatus = "Multiple status";

}  // namespace

TallixContext* TallixContextDefault(TallixContext* context, int32_t kind) {
    context->precision = 9;
    context->emax = 999999999;
    context->emin = -999999999;
    context->rounding = kTallixRoundHalfUp;
    context->traps = kTallixDefaultTraps;
    context->status = 0;
    context->clamp = 0;
    context->decimalPoint = '.';
    switch (kind) {
        case kTallixKindBase:
            break;
        case kTallixKind32:
            context->precision = 7;
            context->emax = 96;
            context->emin = -95;
            break;
        case kTallixKind64:
            context->precision = 16;
            context->emax = 384;
            context->emin = -383;
            break;
        case kTallixKind128:
            context->precision = 34;
            context->emax = 6144;
            context->emin = -6143;
            break;
        default:
            // The base traps are in place by now and include Invalid operation (0x80 within
            // 0x22DF), so an unknown kind raises SIGFPE, with all fields filled.
            TallixContextSetStatus(context, kTallixInvalidOperation);
            return context;
    }
    if (kind != kTallixKindBase) {
        context->rounding = kTallixRoundHalfEven;
        context->traps = 0;
        context->clamp = 1;
    }
    return context;
}

TallixContext* TallixContextSetStatus(TallixContext* context, uint32_t flags) {
    context->status |= flags;
    // Tests the flags passed in, not the whole status: a trapped flag left from an earlier call
    // does not raise again.
    if (flags & context->traps) std::raise(SIGFPE);
    return context;
}

const char* TallixContextStatusToString(const TallixContext* context) {
    if (context->status == 0) return kNoStatus;
    for (const FlagText& entry : kFlagTexts) {
        // Compares the whole word: 0x820, Inexact with Rounded, equals no entry and ends as the
        // multiple text.
        if (context->status == entry.flag) return entry.text;
    }
    return kMultipleStatus;
}

TallixContext* TallixContextSetStatusFromString(TallixContext* context, const char* text) {
    for (const FlagText& entry : kFlagTexts) {
        if (std::strcmp(text, entry.text) == 0) return TallixContextSetStatus(context, entry.flag);
    }
    // The multiple text names no particular flag, so it gives null too.
    if (std::strcmp(text, kNoStatus) == 0) return context;
    return nullptr;
}
