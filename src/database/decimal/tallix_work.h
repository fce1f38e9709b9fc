// The working form of decimal numbers inside the arithmetic: coefficients as digit arrays with
// exact integer operations, 64-bit exponents (intermediate results may exceed the 32-bit range),
// and the finishing step that rounds a result to its context and applies the exponent limits.
//
// Work arrays keep short coefficients inline and take longer ones from the heap; a failed
// allocation throws std::bad_alloc, which every public operation turns into Insufficient storage.
#ifndef HLX_DATABASE_DECIMAL_TALLIX_WORK_H
#define HLX_DATABASE_DECIMAL_TALLIX_WORK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <exception>

#include "database/decimal/tallix_context.h"
#include "database/decimal/tallix_number.h"

namespace hlx::decimal {

// Decimal digits, least significant first. A normalised array has no leading zeros and at least
// one digit (a zero is the single digit 0).
class Digits {
public:
    Digits() = default;
    explicit Digits(uint64_t value);
    Digits(const Digits& other) { assign(other.data(), other.size()); }
    Digits& operator=(const Digits& other);
    Digits(Digits&& other) noexcept { *this = std::move(other); }
    Digits& operator=(Digits&& other) noexcept;

    size_t size() const { return size_; }
    uint8_t* data() { return heap_ ? heap_.get() : inline_; }
    const uint8_t* data() const { return heap_ ? heap_.get() : inline_; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t operator[](size_t i) const { return data()[i]; }
    // The digit at i, 0 above the top.
    uint8_t at(size_t i) const { return i < size_ ? data()[i] : 0; }

    void resize(size_t n);                         // new digits are zero
    void assign(const uint8_t* digits, size_t n);
    void normalise();                              // drops leading zeros, keeps one digit
    bool isZero() const;
    void shiftUp(size_t n);                        // times 10^n
    void dropLow(size_t n);                        // integer division by 10^n
    size_t trailingZeros() const;                  // of a non-zero array

private:
    static constexpr size_t kInline = 72;
    uint8_t inline_[kInline] = {};
    std::unique_ptr<uint8_t[]> heap_;
    size_t size_ = 0;
    size_t capacity_ = kInline;
};

int compareDigits(const Digits& a, const Digits& b);
Digits addDigits(const Digits& a, const Digits& b);
Digits subtractDigits(const Digits& a, const Digits& b);   // requires a >= b
Digits multiplyDigits(const Digits& a, const Digits& b);
void divideDigits(const Digits& a, const Digits& b, Digits& quotient, Digits& remainder);  // b non-zero
void incrementDigits(Digits& a);
bool isOdd(const Digits& a);

// The working number. `special` holds the infinity and NaN bits of the record.
struct Value {
    bool negative = false;
    uint8_t special = 0;
    int64_t exponent = 0;
    Digits coefficient{0};

    bool isNaN() const { return special & (kTallixQuietNaN | kTallixSignalNaN); }
    bool isSignal() const { return special & kTallixSignalNaN; }
    bool isInfinite() const { return special & kTallixInfinity; }
    bool isFinite() const { return special == 0; }
    bool isZero() const { return special == 0 && coefficient.isZero(); }
    int64_t adjusted() const { return exponent + static_cast<int64_t>(coefficient.size()) - 1; }
};

Value load(const TallixNumber* number);
void store(const Value& value, TallixNumber* number);
Value quietNaN();
Value infinity(bool negative);
Value fromInteger(int64_t value);

// The context as the arithmetic uses it, with room for the wide limits of internal steps.
struct Limits {
    int64_t precision;
    int64_t emax;
    int64_t emin;
    int32_t rounding;
    bool clamp;
    int64_t etiny() const { return emin - precision + 1; }
};
Limits limitsOf(const TallixContext& context);
// Limits for exact internal work at the given precision: half-even, no clamping, exponents far
// beyond any result's.
Limits workLimits(int64_t precision);

// What a discarded part was worth against half a unit of the last kept digit.
enum class Residue { exact, belowHalf, half, aboveHalf };

// Drops the n lowest digits of the coefficient (all of them leaves 0), folding them into the residue.
Residue dropDigits(Digits& coefficient, int64_t n, Residue residue);

// Whether the residue rounds the coefficient up by the rounding mode: 1 or 0, or -1 for an unknown
// mode.
int roundsUp(int32_t rounding, bool negative, Residue residue, const Digits& coefficient);

// Rounds the value (whose discarded tail is the residue) to the limits and applies the subnormal,
// overflow and clamping rules, adding the conditions to the status.
void finish(Value& value, Residue residue, const Limits& limits, uint32_t& status);

// Rounds to the precision and finishes: the value as an operation's result.
inline void round(Value& value, const Limits& limits, uint32_t& status) { finish(value, Residue::exact, limits, status); }

// The NaN rule: when an operand is a NaN, sets the result (a quiet NaN with the chosen operand's
// sign and payload cut to the precision) and returns true; a signalling NaN adds Invalid operation.
bool propagateNaN(Value& result, const Value& a, const Value* b, const Limits& limits, uint32_t& status);

// Numerical comparison of two non-NaN values: -1, 0 or 1.
int compareValues(const Value& a, const Value& b);

// Runs an operation body and stores its result: an error condition replaces a result that did not
// come from a NaN operand by a quiet NaN; the status goes to the context (which may trap).
struct Outcome {
    Value value;
    uint32_t status = 0;
    bool fromNaN = false;
};
template <class Body>
TallixNumber* runOperation(TallixNumber* result, TallixContext* context, Body body);
void completeOperation(TallixNumber* result, TallixContext* context, Outcome& outcome);

template <class Body>
TallixNumber* runOperation(TallixNumber* result, TallixContext* context, Body body) {
    Outcome outcome;
    try {
        body(outcome);
    } catch (const std::exception&) {
        // Work space that could not be had (std::bad_alloc and its kin).
        outcome.status |= kTallixInsufficientStorage;
        outcome.fromNaN = false;
    }
    completeOperation(result, context, outcome);
    return result;
}

}  // namespace hlx::decimal

#endif
