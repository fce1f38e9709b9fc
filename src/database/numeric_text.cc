/*
 * Reads number text into a normalised NumericText record and turns such records into integers for
 * the client or for the host. A state machine in parse strips signs, blanks and needless zeros and
 * counts the digits; the extractors use these counts for a cheap range check before they compute a
 * value. The record's status carries the outcome between the steps: callers look at it after
 * parsing and again after extraction. Moving the point edits a bounded copy and parses it again,
 * so text and counts stay in step. The remaining helpers normalise text without a record or handle
 * digit groups of fixed width.
 */
#include "database/numeric_text.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "database/conversion_frame.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isPoint(char c) { return c == '.' || c == ','; }
bool isMark(char c) { return c == 'E' || c == 'e'; }

// Appends to the record's text; a text that would not fit marks the record out of range.
struct TextSink {
    // used is the number of characters stored, without a terminator. full stays set once a
    // character was refused, even if drop frees room later.
    NumericText* record;
    uint32_t used = 0;
    bool full = false;

    void put(char c) {
        // Keeps the last place free for the zero byte that parse writes at the end.
        if (used + 1 >= NumericText::kCapacity) {
            full = true;
            return;
        }
        record->text[used++] = c;
    }
    char last() const { return used ? record->text[used - 1] : '\0'; }
    void drop() {
        if (used) --used;
    }
};

// kAfterSign is separate from kStart so that a second sign is refused. kLeadingZeros holds back
// zeros that may turn out to be needless.
enum class State { kStart, kAfterSign, kLeadingZeros, kInteger, kAfterPoint, kFraction, kExponent,
                   kExponentSign, kExponentDigits, kDone };

// A fraction ends: trailing zeros go, and the separator when nothing follows it.
void endFraction(NumericText* record, TextSink& sink) {
    // The digit count bounds the loop, so zeros of the integer part survive: "10.00" loses two
    // zeros and the point and leaves "10", while "1.50" leaves "1.5".
    while (record->fractionDigits > 0 && sink.last() == '0') {
        sink.drop();
        --record->fractionDigits;
    }
    if (isPoint(sink.last())) sink.drop();
}

// The integer part as read by a decimal conversion: sign, then digits up to the first other
// character. Only called when the digit count is known to fit.
unsigned __int128 integerMagnitude(const NumericText* record) {
    const char* p = record->text;
    if (*p == '-') ++p;
    unsigned __int128 value = 0;
    for (; isDigit(*p); ++p) value = value * 10 + static_cast<unsigned>(*p - '0');
    return value;
}

// The shared range rule of the extractors: the value when it lies within [-negativeLimit, limit]
// with at most maxDigits integer digits, else 0 and status 3; a fraction then gives status 1.
template <typename T>
T extract(NumericText* record, uint32_t maxDigits, unsigned __int128 limit, unsigned __int128 negativeLimit) {
    if (record->allZero) return 0;
    bool negative = record->negative != 0;
    // The unsigned types pass a negative limit of 0, which refuses a negative value other than
    // zero, even -0.5. The digit count is tested here because it bounds the multiplication in
    // integerMagnitude.
    if ((negative && negativeLimit == 0) || record->integerDigits > maxDigits) {
        record->status = kNumericOutOfRange;
        return 0;
    }
    unsigned __int128 magnitude = integerMagnitude(record);
    // Catches values with a permitted digit count that are still too large: 300 has three digits
    // like 255 but does not fit uint8_t.
    if (magnitude > (negative ? negativeLimit : limit)) {
        record->status = kNumericOutOfRange;
        return 0;
    }
    if (record->fractionDigits != 0 && record->status != kNumericOutOfRange)
        record->status = kNumericFractionDropped;
    // Negated in 128 bits, since the positive counterpart of the lowest int64_t does not fit
    // int64_t.
    if (negative) return static_cast<T>(-static_cast<__int128>(magnitude));
    return static_cast<T>(magnitude);
}

template <typename T>
void fromValue(NumericText* record, T value, const char* format) {
    // Zero gets the same record that parse would give for "0"; other values are printed and
    // parsed, so their counts follow the same rules.
    if (value == 0) {
        record->status = kNumericValid;
        record->integerDigits = 0;
        record->fractionDigits = 0;
        record->length = 1;
        record->allZero = 1;
        record->negative = 0;
        record->text[0] = '0';
        record->text[1] = '\0';
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    NumericText::parse(record, text);
}

// Parses, extracts and stores the value in the machine's byte order. Text that is not valid, or
// too long for the record, leaves the target untouched.
template <typename T, T (*Extract)(NumericText*)>
uint32_t textToClient(const char* text, void* target) {
    NumericText record;
    NumericText::parse(&record, text);
    if (record.status != kNumericValid) return kConvInvalidData;
    T value = Extract(&record);
    // Stored before the status is examined: an out-of-range number writes 0 next to its code, and
    // a dropped fraction writes the cut integer.
    std::memcpy(target, &value, sizeof value);
    if (record.status == kNumericOutOfRange) return kConvIntegerOutOfRange;
    return record.status == kNumericFractionDropped ? kConvFractionTruncated : 0;
}

template <typename T, T (*Extract)(NumericText*)>
uint32_t textToHost(const char* text, void* target) {
    NumericText record;
    NumericText::parse(&record, text);
    if (record.status != kNumericValid) return kConvInvalidData;
    // Made unsigned so that the shifts below work on the plain bit pattern of negative values.
    auto value = static_cast<std::make_unsigned_t<T>>(Extract(&record));
    auto* bytes = static_cast<uint8_t*>(target);
    // Writes the most significant byte first whatever the machine's order: 258 as a SMALLINT gives
    // 01 02.
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
    if (record.status == kNumericOutOfRange) return kConvIntegerOutOfRange;
    // A lost fraction has a different code here than in textToClient, which is why the two are
    // separate.
    return record.status == kNumericFractionDropped ? kConvValueCut : 0;
}

// A bounded text being edited by insertions and removals.
class EditText {
public:
    explicit EditText(const char* text) {
        length_ = std::strlen(text);
        // Text that does not fit is treated as empty and marked full, which keeps the buffer
        // zero-ended.
        if (length_ >= sizeof text_) {
            full_ = true;
            length_ = 0;
        }
        std::memcpy(text_, text, length_);
        text_[length_] = '\0';
    }
    size_t length() const { return length_; }
    char at(size_t i) const { return text_[i]; }
    bool full() const { return full_; }
    const char* text() const { return text_; }
    void insert(size_t position, char c, size_t count) {
        // Once full, insertions do nothing, so a caller may test full() after several edits. The
        // text remains as it was before the refused insertion.
        if (full_ || length_ + count >= sizeof text_) {
            full_ = true;
            return;
        }
        // The + 1 moves the zero byte along with the tail.
        std::memmove(text_ + position + count, text_ + position, length_ - position + 1);
        std::memset(text_ + position, c, count);
        length_ += count;
    }
    void erase(size_t position) {
        std::memmove(text_ + position, text_ + position + 1, length_ - position);
        --length_;
    }
    // The first position at or after `from` whose character matches, or the length.
    template <typename Match>
    size_t find(size_t from, Match match) const {
        size_t i = from;
        while (i < length_ && !match(text_[i])) ++i;
        return i;
    }

private:
    char text_[NumericText::kCapacity];
    size_t length_ = 0;
    bool full_ = false;
};

}  // namespace

// Works through the text one character at a time, and a blank after the number ends it. The stored
// text has no "+", no leading zeros and no trailing fraction zeros: " +007.50" becomes "7.5" with
// one integer and one fraction digit. The separator is kept as found, point or comma.
void NumericText::parse(NumericText* record, const char* text) {
    record->status = kNumericValid;
    record->integerDigits = 0;
    record->fractionDigits = 0;
    record->length = 0;
    record->allZero = 1;
    record->negative = 0;
    TextSink sink{record};
    State state = State::kStart;
    // Null is read like an empty text, which has no digit and so ends as not a number.
    const char* p = text ? text : "";
    auto fail = [&] { record->status = kNumericNotANumber; state = State::kDone; };
    // Counts go on rising when the sink is full, so they describe the input and not the stored
    // text.
    auto integerDigit = [&](char c) {
        sink.put(c);
        ++record->integerDigits;
        if (c != '0') record->allZero = 0;
        state = State::kInteger;
    };
    auto fractionDigit = [&](char c) {
        sink.put(c);
        ++record->fractionDigits;
        if (c != '0') record->allZero = 0;
        state = State::kFraction;
    };
    while (state != State::kDone) {
        char c = *p;
        bool end = c == '\0' || isBlank(c);
        switch (state) {
        case State::kStart:
        case State::kAfterSign:
            // Blanks are skipped before the sign and also between the sign and the first digit, so
            // "- 5" is -5.
            if (isBlank(c)) break;
            if (state == State::kStart && c == '+') { state = State::kAfterSign; break; }
            if (state == State::kStart && c == '-') {
                sink.put(c);
                record->negative = 1;
                state = State::kAfterSign;
                break;
            }
            if (isPoint(c)) { sink.put(c); state = State::kAfterPoint; }
            else if (c == '0') state = State::kLeadingZeros;
            else if (isDigit(c)) integerDigit(c);
            else fail();
            break;
        // Zeros are passed over without being stored or counted, so "0.5" becomes ".5" with no
        // integer digits. Before an exponent one zero is put back, because the mark needs a digit
        // in front of it.
        case State::kLeadingZeros:
            if (end) state = State::kDone;
            else if (isPoint(c)) { sink.put(c); state = State::kAfterPoint; }
            else if (c == '0') {}
            else if (isDigit(c)) integerDigit(c);
            else if (isMark(c)) { sink.put('0'); sink.put(c); state = State::kExponent; }
            else fail();
            break;
        case State::kInteger:
            if (end) state = State::kDone;
            else if (isPoint(c)) { sink.put(c); state = State::kAfterPoint; }
            else if (isDigit(c)) integerDigit(c);
            else if (isMark(c)) { sink.put(c); state = State::kExponent; }
            else fail();
            break;
        case State::kAfterPoint:
            if (end) { sink.drop(); state = State::kDone; }
            else if (isDigit(c)) fractionDigit(c);
            else if (isMark(c)) {
                // The point is removed when no digit followed it: "1.E5" is stored as "1E5".
                sink.drop();
                if (record->allZero) sink.put('0');
                sink.put(c);
                state = State::kExponent;
            } else fail();
            break;
        case State::kFraction:
            if (end) { endFraction(record, sink); state = State::kDone; }
            else if (isDigit(c)) fractionDigit(c);
            else if (isMark(c)) { endFraction(record, sink); sink.put(c); state = State::kExponent; }
            else fail();
            break;
        // A plus sign is dropped and a minus sign kept. Exponent digits go to the text but not
        // into the digit counts, which cover the part before the mark.
        case State::kExponent:
            if (c == '+') state = State::kExponentSign;
            else if (c == '-') { sink.put(c); state = State::kExponentSign; }
            else if (isDigit(c)) { sink.put(c); state = State::kExponentDigits; }
            else fail();
            break;
        case State::kExponentSign:
            if (isDigit(c)) { sink.put(c); state = State::kExponentDigits; }
            else fail();
            break;
        case State::kExponentDigits:
            if (end) state = State::kDone;
            else if (isDigit(c)) sink.put(c);
            else fail();
            break;
        case State::kDone:
            break;
        }
        // Leaves the loop before p is advanced, so nothing behind the terminator is read.
        if (c == '\0') {
            if (state != State::kDone) fail();
            break;
        }
        ++p;
    }
    // The various spellings of zero end as "0" with both counts 0. The negative flag is not reset,
    // so "-0.00" still has it set and users of the flag must look at allZero or the value too.
    if (record->allZero) {
        record->integerDigits = 0;
        record->fractionDigits = 0;
        record->text[0] = '0';
        record->text[1] = '\0';
        record->length = 1;
    } else {
        record->text[sink.used] = '\0';
        record->length = sink.used;
    }
    // A text that was not a number keeps that status; the length matters only for a number that
    // was otherwise valid.
    if (sink.full && record->status == kNumericValid) record->status = kNumericOutOfRange;
}

// The small types are widened to int or unsigned, and the wider ones below to long long, so that
// the argument matches its format on each platform.
void NumericText::fromI8(NumericText* r, int8_t v) { fromValue<int>(r, v, "%d"); }
void NumericText::fromU8(NumericText* r, uint8_t v) { fromValue<unsigned>(r, v, "%u"); }
void NumericText::fromI16(NumericText* r, int16_t v) { fromValue<int>(r, v, "%d"); }
void NumericText::fromU16(NumericText* r, uint16_t v) { fromValue<unsigned>(r, v, "%u"); }
void NumericText::fromI32(NumericText* r, int32_t v) { fromValue<long long>(r, v, "%lld"); }
void NumericText::fromU32(NumericText* r, uint32_t v) { fromValue<unsigned long long>(r, v, "%llu"); }
void NumericText::fromI64(NumericText* r, int64_t v) { fromValue<long long>(r, v, "%lld"); }
void NumericText::fromU64(NumericText* r, uint64_t v) { fromValue<unsigned long long>(r, v, "%llu"); }

// In these calls the digit limit is the length of the largest value, and the negative limit is one
// above the positive one for signed types and 0 for unsigned ones.
int8_t NumericText::toI8(NumericText* r) { return extract<int8_t>(r, 3, 127, 128); }
uint8_t NumericText::toU8(NumericText* r) { return extract<uint8_t>(r, 3, 255, 0); }
int16_t NumericText::toI16(NumericText* r) { return extract<int16_t>(r, 5, 32767, 32768); }
uint16_t NumericText::toU16(NumericText* r) { return extract<uint16_t>(r, 5, 65535, 0); }
int32_t NumericText::toI32(NumericText* r) { return extract<int32_t>(r, 10, 2147483647u, 2147483648u); }
uint32_t NumericText::toU32(NumericText* r) { return extract<uint32_t>(r, 10, 4294967295u, 0); }
int64_t NumericText::toI64(NumericText* r) {
    return extract<int64_t>(r, 19, 9223372036854775807ull, 9223372036854775808ull);
}
uint64_t NumericText::toU64(NumericText* r) { return extract<uint64_t>(r, 20, 18446744073709551615ull, 0); }

// A positive shift divides by a power of ten and a negative one multiplies. The exponent, if there
// is one, stays in place behind the edited digits. The separator in the text is reused; point
// serves only where a left shift has to create one.
void NumericText::shiftPoint(NumericText* record, int32_t shift, char point) {
    if (shift == 0) return;
    EditText text(record->text);
    size_t start = text.at(0) == '-' ? 1 : 0;
    size_t mark = text.find(start, isMark);
    size_t separator = text.find(start, isPoint);
    // A search without a match returns the length, so this is false for a text without a
    // separator.
    bool hasFraction = separator < mark;
    if (shift < 0) {
        size_t places = static_cast<size_t>(-static_cast<int64_t>(shift));
        if (hasFraction) {
            size_t have = mark - separator - 1;
            // Fills up the fraction so that the point has enough digits to pass: "1.5" by -3
            // becomes "1.500" and then "1500.", from which the parser drops the point.
            if (have < places) text.insert(mark, '0', places - have);
            // A refused insertion leaves too few digits, and the new position could lie behind the
            // end of the text.
            if (!text.full()) {
                char c = text.at(separator);
                text.erase(separator);
                text.insert(separator + places, c, 1);
            }
        } else {
            text.insert(mark, '0', places);
        }
    } else {
        size_t places = static_cast<size_t>(shift);
        size_t integerEnd = hasFraction ? separator : mark;
        size_t digits = integerEnd - start;
        // Zeros go in front of the digits and behind the sign if the point would otherwise leave
        // the text. "5" by 3 becomes "005" and then ".005"; "123.4" by 2 needs none and gives
        // "1.234".
        if (digits < places) {
            text.insert(start, '0', places - digits);
            integerEnd += places - digits;
        }
        if (!text.full()) {
            if (hasFraction) {
                char c = text.at(integerEnd);
                text.erase(integerEnd);
                text.insert(integerEnd - places, c, 1);
            } else {
                text.insert(integerEnd - places, point, 1);
            }
        }
    }
    // Tested once more because the last insertion can fail too. The record then keeps its old text
    // and counts, and only the status changes.
    if (text.full()) {
        record->status = kNumericOutOfRange;
        return;
    }
    // The edited text is a separate copy, so parse may overwrite the record while reading it.
    parse(record, text.text());
}

uint32_t NumericText::copyText(NumericText* record, char* target, uint32_t capacity) {
    // Supplies the length for a record whose text was set without it.
    if (record->length == 0) record->length = static_cast<uint32_t>(std::strlen(record->text));
    if (record->length < capacity) {
        std::memcpy(target, record->text, record->length + 1);
        return 0;
    }
    // The text is cut to capacity - 1 characters and still ends with a zero byte; with capacity 0
    // nothing is written.
    if (capacity != 0) {
        std::memcpy(target, record->text, capacity - 1);
        target[capacity - 1] = '\0';
    }
    return 4;
}

uint32_t textToI8(const char* t, void* out) { return textToClient<int8_t, NumericText::toI8>(t, out); }
uint32_t textToU8(const char* t, void* out) { return textToClient<uint8_t, NumericText::toU8>(t, out); }
uint32_t textToI16(const char* t, void* out) { return textToClient<int16_t, NumericText::toI16>(t, out); }
uint32_t textToU16(const char* t, void* out) { return textToClient<uint16_t, NumericText::toU16>(t, out); }
uint32_t textToI32(const char* t, void* out) { return textToClient<int32_t, NumericText::toI32>(t, out); }
uint32_t textToU32(const char* t, void* out) { return textToClient<uint32_t, NumericText::toU32>(t, out); }
uint32_t textToI64(const char* t, void* out) { return textToClient<int64_t, NumericText::toI64>(t, out); }
uint32_t textToU64(const char* t, void* out) { return textToClient<uint64_t, NumericText::toU64>(t, out); }

uint32_t textToHostSmallint(const char* t, void* out) { return textToHost<int16_t, NumericText::toI16>(t, out); }
uint32_t textToHostInteger(const char* t, void* out) { return textToHost<int32_t, NumericText::toI32>(t, out); }
uint32_t textToHostBigint(const char* t, void* out) { return textToHost<int64_t, NumericText::toI64>(t, out); }

// A lighter counterpart of parse for decimal text without an exponent: " +012.50 " becomes "12.5".
// It checks the capacity first because the paths below store at least a zero byte.
uint32_t normaliseNumericText(const char* source, char* target, uint32_t capacity) {
    if (capacity == 0) return kConvInvalidData;
    uint32_t used = 0;
    bool room = true;
    auto put = [&](char c) {
        if (used + 1 < capacity) target[used++] = c;
        else room = false;
    };
    // Null and empty input count as success and give an empty text, whereas parse rejects both.
    if (source == nullptr || *source == '\0') {
        target[0] = '\0';
        return 0;
    }
    const char* p = source;
    while (isBlank(*p)) ++p;
    if (*p == '+') ++p;
    else if (*p == '-') { put('-'); ++p; }
    while (isBlank(*p)) ++p;
    while (*p == '0') ++p;
    // Marks the place behind the sign, so the removal of zeros below cannot eat the minus.
    uint32_t digitsStart = used;
    for (; isDigit(*p); ++p) put(*p);
    // Zeros are removed only after a separator was seen, so "100" keeps its own. "100.00" shrinks
    // to "100." and then to "100".
    if (isPoint(*p)) {
        put(*p++);
        for (; isDigit(*p); ++p) put(*p);
        while (used > digitsStart && target[used - 1] == '0') --used;
        if (used > digitsStart && isPoint(target[used - 1])) --used;
    }
    // Nothing is left of input such as "0.00", and one zero stands for the value.
    if (used == digitsStart) put('0');
    target[used] = '\0';
    while (isBlank(*p)) ++p;
    // An exponent mark or other leftover text is refused here, as is a result that did not fit.
    // The target is zero-ended in both cases.
    return (*p != '\0' || !room) ? kConvInvalidData : 0;
}

// Takes the digit from the low half of the byte, so F1 F2 F3 gives 123. The bytes are not checked,
// so the caller must know that they are digits.
uint32_t ebcdicDigits3(const uint8_t* d) { return 100u * (d[0] & 0x0F) + 10u * (d[1] & 0x0F) + (d[2] & 0x0F); }
uint32_t ebcdicDigits5(const uint8_t* d) {
    return 10000u * (d[0] & 0x0F) + 1000u * (d[1] & 0x0F) + ebcdicDigits3(d + 2);
}

// Pads with zeros and writes no terminator: 42 gives "0042". Of a value above 9999 the last four
// digits remain, so 12345 gives "2345".
void formatDigits4(uint32_t value, char* target) {
    for (int i = 3; i >= 0; --i, value /= 10) target[i] = static_cast<char>('0' + value % 10);
}
void formatDigits6(uint32_t value, char* target) {
    for (int i = 5; i >= 0; --i, value /= 10) target[i] = static_cast<char>('0' + value % 10);
}
// Shifts by 24, 16, 8 and 0 make the result independent of the machine's order: 0x01020304 is
// stored as 01 02 03 04.
void putU32BigEndian(uint8_t* target, uint32_t value) {
    for (int i = 0; i < 4; ++i) target[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
