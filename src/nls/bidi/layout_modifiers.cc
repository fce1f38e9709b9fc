// The modifier text of a layout object: "@ls" and up to nine items "keyword value[:value]", separated
// by runs of ",= \t:"; keywords and values match as prefixes of their words.
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nls/bidi/layout_object.h"

namespace {

struct Word {
    const char* text;
    uint32_t value;
};

// One attribute keyword with the layout mask it sets. An empty value list marks the keyword whose
// value is a free name, which the parser keeps as text instead of looking it up.
struct Keyword {
    const char* text;
    uint32_t mask;
    std::vector<Word> values;
};

const std::vector<Keyword>& keywords() {
    // The order settles short forms, because the search stops at the first word the token is a
    // prefix of: "s" selects swapping, "sh" selects shaping, and "shapc" is the shortest form that
    // reaches shapcharset. Values follow the same rule, so "sh" given to shaping means "shaped".
    static const std::vector<Keyword> list = {
        {"orientation", 0x1, {{"ltr", 0x1}, {"rtl", 0x2}, {"ttbrl", 0x3}, {"ttblr", 0x4}, {"contextual", 0x5}}},
        {"context", 0x2, {{"ltr", 0x10}, {"rtl", 0x20}}},
        {"typeoftext", 0x4, {{"implicit", 0x100}, {"explicit", 0x200}, {"visual", 0x300}}},
        {"implicitalg", 0x8, {{"basic", 0x1000}, {"implicit", 0x2000}}},
        {"swapping", 0x10, {{"no", 0x10000}, {"yes", 0x20000}}},
        {"numerals", 0x20, {{"nominal", 0x100000}, {"national", 0x200000}, {"contextual", 0x300000}}},
        {"shaping", 0x40, {{"shaped", 0x1000000}, {"nominal", 0x2000000}, {"shform1", 0x3000000},
                           {"shform2", 0x4000000}, {"shform3", 0x5000000}, {"shform4", 0x6000000}}},
        {"checkmode", 0x1000000, {{"stream", 0x1}, {"edit", 0x2}}},
        {"shapcharset", 0x40000, {}},
    };
    return list;
}

// The comparison is case-sensitive. An empty token is refused explicitly, since it would otherwise
// be a prefix of every word.
bool isPrefix(std::string_view token, const char* word) {
    return !token.empty() && std::string_view(word).substr(0, token.size()) == token;
}

struct Token {
    std::string text;
    // Tells a second value from the next keyword: both are plain words, and just the separators
    // before them differ.
    bool afterColon;
};

bool isSeparator(char c) { return c == ',' || c == '=' || c == ' ' || c == '\t' || c == ':'; }

constexpr size_t kMaxItems = 9;

}  // namespace

int32_t layoutParseModifiers(LayoutObject* object, const char* modifiers) {
    if (!modifiers) {
        errno = EINVAL;
        return -1;
    }
    std::string_view text(modifiers);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.substr(0, 3) != "@ls") {
        errno = EINVAL;
        return -1;
    }
    text.remove_prefix(3);
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        bool colon = false;
        while (i < text.size() && isSeparator(text[i])) colon = colon || text[i++] == ':';
        size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) ++i;
        if (i > start) tokens.push_back({std::string(text.substr(start, i - start)), colon});
    }
    // Values: a pair per item (names are kept apart).
    struct Item {
        uint32_t mask;
        uint32_t pair[2];
        std::string name;
    };
    // Everything is parsed before the object is touched, so an unknown keyword, a missing value or
    // an unknown value leaves its attributes as they were.
    std::vector<Item> items;
    for (size_t t = 0; t < tokens.size() && items.size() < kMaxItems;) {
        const Keyword* kw = nullptr;
        for (const Keyword& k : keywords())
            if (isPrefix(tokens[t].text, k.text)) {
                kw = &k;
                break;
            }
        if (!kw || t + 1 >= tokens.size()) {
            errno = EINVAL;
            return -1;
        }
        // The code-set name is taken whole from the next token and has no output half.
        if (kw->mask == 0x40000) {
            items.push_back({kw->mask, {0, 0}, tokens[t + 1].text});
            t += 2;
            continue;
        }
        auto find = [&](const std::string& word, uint32_t* out) {
            for (const Word& w : kw->values)
                if (isPrefix(word, w.text)) {
                    *out = w.value;
                    return true;
                }
            return false;
        };
        uint32_t in = 0, out = 0;
        if (!find(tokens[t + 1].text, &in)) {
            errno = EINVAL;
            return -1;
        }
        // A single value serves both sides: "orientation rtl" gives the pair {2, 2}, while
        // "orientation ltr:rtl" gives {1, 2}.
        out = in;
        t += 2;
        if (t < tokens.size() && tokens[t].afterColon) {
            if (!find(tokens[t].text, &out)) {
                errno = EINVAL;
                return -1;
            }
            ++t;
        }
        items.push_back({kw->mask, {in, out}, {}});
    }
    // The list borrows pointers into the items, so it is built after the last push_back; growing
    // the vector earlier would have moved the pairs and names.
    std::vector<LayoutValue> list;
    for (Item& item : items)
        list.push_back({item.mask, item.mask == 0x40000 ? static_cast<void*>(item.name.data())
                                                         : static_cast<void*>(item.pair)});
    list.push_back({0, nullptr});
    int32_t index = 0;
    layoutSetValues(object, list.data(), &index);
    errno = 0;
    return 0;
}
