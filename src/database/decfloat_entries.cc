/*
 * Gives callers that hold only raw buffers or UTF-16 texts a way into the cell converters and the
 * decimal arithmetic. The conversion entry fills descriptors and options on the stack and hands
 * them on with the buffers. The text entries narrow their input, parse it under a context of 16 or
 * 34 digits and take the outcome from the resulting number or from the status gathered in that
 * context.
 */
#include "database/decfloat_entries.h"

#include <string>

#include "database/conversion_frame.h"
#include "database/decimal/tallix_number.h"
#include "os/code_pages.h"

namespace {

// The first conversion call only measures: length -1 makes the count include the terminator, which
// the final resize drops. A failed measurement gives an empty string, the same as a null or empty
// text.
std::string ansiText(const char16_t* text) {
    if (text == nullptr || *text == u'\0') return {};
    uint32_t codePage = hlx::os::getACP();
    int32_t needed = hlx::os::wideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string narrow(static_cast<size_t>(needed), '\0');
    hlx::os::wideCharToMultiByte(codePage, 0, text, -1, narrow.data(), needed, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(needed - 1));
    return narrow;
}

}  // namespace

uint32_t DecFloatStatusToRc(TallixContext context) {
    // The order decides when several bits are set: a rounding that loses non-zero digits raises
    // both kTallixInexact and kTallixRounded, and the former is reported.
    static constexpr struct { uint32_t flag; uint32_t code; } kOrder[] = {
        {kTallixConversionSyntax, kConvNotPossible},      {kTallixDivisionByZero, kConvDecFloatDivision},
        {kTallixDivisionImpossible, kConvDecFloatDivision}, {kTallixDivisionUndefined, kConvDecFloatDivision},
        {kTallixInvalidOperation, kConvDecFloatInvalidOperation}, {kTallixInvalidContext, kConvDecFloatInvalidContext},
        {kTallixInsufficientStorage, kConvDecFloatStorage}, {kTallixOverflow, kConvDecFloatOverflow},
        {kTallixUnderflow, kConvDecFloatUnderflow},        {kTallixInexact, kConvDecFloatInexact},
        {kTallixRounded, kConvBinaryTruncated},            {kTallixClamped, kConvDecFloatClamped},
        {kTallixSubnormal, kConvDecFloatSubnormal},
    };
    if (context.status == 0) return 0;
    for (const auto& entry : kOrder)
        if (context.status & entry.flag) return entry.code;
    // Reached when the status holds only bits that the table does not list.
    return kConvDecFloatDivision;
}

uint32_t ConvertDecFloat(int32_t fromType, int32_t toType, uint32_t sourceLength, uint32_t targetLength,
                         const uint8_t* source, uint8_t* target, uint32_t* outLength, uint32_t rounding,
                         uint16_t separator, uint16_t scale) {
    constexpr int32_t kDecFloat = 996;
    NlConvertResult result{};
    ConvertOptions options{};
    options.rounding = rounding;
    SqlFieldDesc host{};
    SqlFieldDesc client{};
    uint32_t length = 0;
    uint32_t code;
    host.scale = scale;
    // The to-type is tested first, so a call with 996 on both sides takes this branch too.
    if (toType == kDecFloat) {
        // Any length but 8 selects 34 digits.
        host.precision = targetLength == 8 ? 16 : 34;
        options.inputSeparator = separator;
        code = ConvertCToHost(fromType, kDecFloat, source, target, sourceLength, targetLength, &client, &host, &length,
                              &result, &options);
    } else if (fromType == kDecFloat) {
        host.precision = sourceLength == 8 ? 16 : 34;
        client.scale = scale;
        client.precision = static_cast<uint16_t>(targetLength);
        options.outputSeparator = separator;
        code = ConvertHostToC(kDecFloat, toType, source, target, sourceLength, targetLength, &host, &client, &length,
                              &result, &options);
    } else {
        return kConvInvalidType;
    }
    // Written after a failed conversion too, as 0 unless the converter set it; the invalid-type
    // return above leaves it untouched.
    if (outLength != nullptr) *outLength = length;
    return code;
}

int32_t DecFloatCompare(const char16_t* left, const char16_t* right) {
    TallixContext context;
    TallixContextDefault(&context, kTallixKind128);
    TallixNumber a, b, result;
    // The temporary string lives until the end of the statement, so its pointer stays valid for
    // the whole parse.
    TallixFromString(&a, ansiText(left).c_str(), &context);
    TallixFromString(&b, ansiText(right).c_str(), &context);
    TallixCompare(&result, &a, &b, &context);
    // A NaN from the comparison is a special value, so unordered operands cannot be told from
    // equal ones by the return value.
    if (result.bits & kTallixSpecial) return 0;
    if (result.digits == 1 && result.coefficient[0] == 0) return 0;
    return (result.bits & kTallixNegative) ? -1 : 1;
}

uint32_t DecFloatNormalize(const char16_t* input, char16_t* output, uint32_t wide, uint32_t capacity) {
    // A null output passes only when there is room for no character, and then neither loop below
    // writes.
    if (output == nullptr && capacity >= 2) return kConvInvalidData;
    TallixContext context;
    TallixContextDefault(&context, wide != 0 ? kTallixKind128 : kTallixKind64);
    TallixNumber number;
    TallixFromString(&number, ansiText(input).c_str(), &context);
    uint32_t code = DecFloatStatusToRc(context);
    // Scientific text of 34 digits with sign, point and a five-digit exponent fits.
    char text[64];
    TallixToString(&number, text, &context);
    // The capacity counts bytes, and an odd last byte stays unused: 7 bytes hold 3 characters.
    uint32_t characters = capacity / 2;
    uint32_t i = 0;
    for (; i < characters && text[i] != '\0'; ++i) output[i] = static_cast<unsigned char>(text[i]);
    for (; i < characters; ++i) output[i] = u'\0';
    return code;
}
