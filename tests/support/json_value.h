// A small JSON reader for test fixtures that read the JSON lines of helper programs (the host
// simulator's ready line and transcript). Parses objects, arrays, strings (with \u escapes into
// UTF-8), numbers, true, false and null; anything else makes parse() give false.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::test {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    // False (and a null value) for text that is not one JSON value.
    static bool parse(std::string_view text, JsonValue* out);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    // The member of an object, or a null value when absent (or not an object).
    const JsonValue& operator[](const std::string& key) const;
    // The element of an array, or a null value when out of range.
    const JsonValue& operator[](size_t index) const;
    size_t size() const { return kind_ == Kind::Array ? items_.size() : members_.size(); }
    bool has(const std::string& key) const { return members_.count(key) != 0; }

    // Strings give their text, numbers their digits as written; others "".
    const std::string& text() const { return text_; }
    double number() const { return number_; }
    int64_t integer() const { return static_cast<int64_t>(number_); }
    bool boolean() const { return boolean_; }
    const std::vector<JsonValue>& items() const { return items_; }

private:
    friend class JsonParser;
    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::map<std::string, JsonValue> members_;
};

}  // namespace hlx::test
