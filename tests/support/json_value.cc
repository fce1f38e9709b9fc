/*
 * Parses JSON text by recursive descent into a tree of JsonValue objects. One cursor moves forward
 * through the text; each parsing step returns false at the first error, and that result passes
 * straight up to JsonValue::parse, which discards the partial tree. Lookups on the finished tree
 * never fail: a missing member or element yields a shared null value.
 */
#include "support/json_value.h"

#include <cstdlib>

namespace hlx::test {

namespace {

// The static object lives until the program ends, so references to it stay valid and chained
// lookups such as v["a"]["b"] need no check in between.
const JsonValue& nullValue() {
    static const JsonValue value;
    return value;
}

// Picks the length by the size of the code point and spreads its bits over the bytes, six in each
// continuation byte. U+20AC takes the three-byte form and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    // Expects `out` to be a fresh null value, since the branches set only what differs from that:
    // "false" leaves boolean_ alone and "null" sets nothing. The outermost value has depth 0 and
    // each array or object adds 1; refusing more than 64 bounds the recursion on hostile or broken
    // nesting.
    bool value(JsonValue* out, int depth) {
        skipBlanks();
        if (at_ >= text_.size() || depth > 64) return false;
        char c = text_[at_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out->kind_ = JsonValue::Kind::String;
            return string(&out->text_);
        }
        if (word("true")) return out->kind_ = JsonValue::Kind::Bool, out->boolean_ = true, true;
        if (word("false")) return out->kind_ = JsonValue::Kind::Bool, true;
        if (word("null")) return true;
        return number(out);
    }

    bool atEnd() {
        skipBlanks();
        return at_ == text_.size();
    }

private:
    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                      text_[at_] == '\r')) {
            ++at_;
        }
    }
    // Moves the cursor only on a match, so the caller can try one word after another at the same
    // place.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    bool expect(char c) {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Gathers every character that can occur in a number and lets strtod judge the run. "1-2" is
    // gathered whole and refused, because strtod stops at the minus sign before the end.
    bool number(JsonValue* out) {
        size_t start = at_;
        while (at_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        if (at_ == start) return false;
        out->kind_ = JsonValue::Kind::Number;
        out->text_ = std::string(text_.substr(start, at_ - start));
        char* end = nullptr;
        out->number_ = std::strtod(out->text_.c_str(), &end);
        return end != nullptr && *end == '\0';
    }
    bool hex4(uint32_t* code) {
        if (at_ + 4 > text_.size()) return false;
        *code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[at_++];
            // 16 marks a character that is not a hexadecimal digit.
            uint32_t digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                             : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
            if (digit > 15) return false;
            *code = *code * 16 + digit;
        }
        return true;
    }
    bool string(std::string* out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            char e = text_[at_++];
            switch (e) {
                case '"': case '\\': case '/': *out += e; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'u': {
                    uint32_t code = 0;
                    if (!hex4(&code)) return false;
                    if (code >= 0xD800 && code < 0xDC00 && word("\\u")) {
                        uint32_t low = 0;
                        if (!hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(*out, code);
                    break;
                }
                default: return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    bool array(JsonValue* out, int depth) {
        ++at_;
        out->kind_ = JsonValue::Kind::Array;
        // The empty array is handled here, because the loop demands a value after the bracket and
        // after each comma; this is also why "[1,]" is refused.
        if (expect(']')) return true;
        do {
            JsonValue item;
            if (!value(&item, depth + 1)) return false;
            out->items_.push_back(std::move(item));
        } while (expect(','));
        return expect(']');
    }
    bool object(JsonValue* out, int depth) {
        ++at_;
        out->kind_ = JsonValue::Kind::Object;
        if (expect('}')) return true;
        do {
            skipBlanks();
            std::string key;
            // string() steps over its first character without looking at it, so the quote has to
            // be checked here.
            if (at_ >= text_.size() || text_[at_] != '"' || !string(&key) || !expect(':')) return false;
            JsonValue item;
            if (!value(&item, depth + 1)) return false;
            // When a key occurs twice, the later value replaces the earlier one.
            out->members_[key] = std::move(item);
        } while (expect(','));
        return expect('}');
    }

    std::string_view text_;
    size_t at_ = 0;
};

bool JsonValue::parse(std::string_view text, JsonValue* out) {
    JsonParser parser(text);
    JsonValue value;
    // Only blanks may follow the value, so "1 2" is refused. The result is built in a local value,
    // and the caller gets either the whole tree or null.
    if (!parser.value(&value, 0) || !parser.atEnd()) {
        *out = JsonValue();
        return false;
    }
    *out = std::move(value);
    return true;
}

const JsonValue& JsonValue::operator[](const std::string& key) const {
    auto it = members_.find(key);
    // Values of other kinds have no members, so the lookup needs no check of the kind.
    return it == members_.end() ? nullValue() : it->second;
}

const JsonValue& JsonValue::operator[](size_t index) const {
    return kind_ == Kind::Array && index < items_.size() ? items_[index] : nullValue();
}

}  // namespace hlx::test
