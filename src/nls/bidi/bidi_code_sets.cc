/*
 * Converts between code page bytes and UCS-2 for the layout, and decides which pairs of code sets
 * have a byte conversion. A CCSID name becomes an index from 1, the index a class, and the class
 * selects the byte tables. Those are built once, on first use, with the reverse direction derived
 * from the forward one, and are only read afterwards. bytesToUcs2 brings text in and ucs2ToBytes
 * takes it out; the vowel mark functions work in place on either form and keep the length.
 */
#include "nls/bidi/bidi_code_sets.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "nls/bidi/bidi_chars.h"
#include "nls/bidi/bidi_tables.h"

namespace hlx::bidi {

namespace {

// Code sets of one class share a byte table, so a conversion between them, such as 420 to 8612,
// leaves the bytes alone.
struct CodeSet {
    uint16_t ccsid;
    uint8_t cls;
};

// Index = position + 1.
constexpr std::array<CodeSet, kCodeSetCount> kCodeSets = {{
    {420, 0},    {8612, 0},   {12708, 0},  {62224, 0},  {62233, 0},  {62234, 0},  {425, 1},
    {62251, 1},  {864, 2},    {62218, 2},  {62225, 2},  {1046, 3},   {62226, 3},  {62248, 3},
    {1089, 4},   {62227, 4},  {1256, 5},   {62228, 5},  {424, 6},    {62211, 6},  {62229, 6},
    {62235, 6},  {62240, 6},  {62245, 6},  {862, 7},    {62209, 7},  {62213, 7},  {62221, 7},
    {62231, 7},  {62237, 7},  {62242, 7},  {856, 8},    {62208, 8},  {62220, 8},  {62230, 8},
    {62236, 8},  {62241, 8},  {916, 9},    {62210, 9},  {62222, 9},  {62232, 9},  {62238, 9},
    {62243, 9},  {1255, 10},  {62215, 10}, {62223, 10}, {62239, 10}, {62244, 10}, {13488, 11},
    {61952, 11},
}};

// (table, input CCSIDs, output CCSIDs): every listed input to every listed output.
struct PairGroup {
    uint8_t table;
    std::vector<uint16_t> from, to;
};

// One table number may appear in several groups because its pairs are not a full cross product:
// 62213 is reached from 62211 but not from 62235. Outside tables 7 to 24 each direction needs its
// own entry; 420 to 425 has none and so no conversion.
const std::vector<PairGroup>& pairGroups() {
    static const std::vector<PairGroup> groups = [] {
        std::vector<PairGroup> g = {
            {1, {420}, {864}},   {2, {864}, {420}},   {3, {420}, {1046}}, {4, {1046}, {420}},
            {5, {1089}, {420}},  {6, {1256}, {420}},
            {7, {424}, {916, 62210, 62222, 62238}}, {9, {424}, {862}},
            {11, {424}, {1255, 62215, 62223, 62239}}, {13, {862}, {916}}, {15, {862}, {1255}},
            {17, {916}, {1255}},
            {19, {62211, 62235, 62245}, {862, 62209}}, {19, {62211}, {62213}}, {19, {62235}, {62221}},
            {21, {62211, 62235, 62245}, {916, 62210, 62222}}, {21, {62245}, {62238}},
            {23, {62211, 62235, 62245}, {1255, 62215, 62223}}, {23, {62245}, {62239}},
            {25, {425}, {420}}, {26, {425}, {864}}, {27, {425}, {1089}}, {28, {425}, {1046}},
            {29, {425}, {1256}}, {30, {1089}, {425}}, {31, {1256}, {425}},
        };
        // Tables 8, 10, ..., 24 are the reverses of 7, 9, ..., 23.
        size_t n = g.size();
        // n was taken before the loop, so the appended reverses are not reversed again. Group 13,
        // 862 to 916, appends group 14, 916 to 862.
        for (size_t i = 0; i < n; ++i)
            if (g[i].table >= 7 && g[i].table <= 23 && g[i].table % 2 == 1)
                g.push_back({static_cast<uint8_t>(g[i].table + 1), g[i].to, g[i].from});
        return g;
    }();
    return groups;
}

struct ByteTables {
    std::array<std::array<char16_t, 256>, 12> forward;
    // Reverse: a page number per high byte (0: no byte), pages of 256 bytes with a "has byte" flag.
    std::array<std::array<uint8_t, 256>, 12> pageOf{};
    std::array<std::vector<std::array<uint16_t, 256>>, 12> pages;
};

// The flag lies above the eight bits of the byte, so a character that maps to byte 0x00 differs
// from an empty slot.
constexpr uint16_t kHasByte = 0x100;

bool isEbcdicClass(int cls) { return cls == 0 || cls == 1 || cls == 6; }

// Page numbers are stored plus one, since 0 means no page. The first byte entered for a character
// stays, so the order of the calls decides which byte wins.
void addReverse(ByteTables& t, int cls, char16_t c, uint8_t b) {
    auto& page = t.pageOf[cls][c >> 8];
    if (page == 0) {
        t.pages[cls].push_back({});
        page = static_cast<uint8_t>(t.pages[cls].size());
    }
    uint16_t& slot = t.pages[cls][page - 1][c & 0xFF];
    if (!(slot & kHasByte)) slot = kHasByte | b;
}

std::unique_ptr<ByteTables> buildTables(TableSet set) {
    auto t = std::make_unique<ByteTables>();
    for (int cls = 0; cls < 12; ++cls)
        for (int b = 0; b < 256; ++b) t->forward[cls][b] = kCodePageTables[cls][b];
    // Changed before the reverse pages are built, so both directions of the host set agree.
    if (set == TableSet::kHost) {
        t->forward[2] = t->forward[11];  // 864 letters as presentation forms
        t->forward[3][0xFE] = 0xFEE9;
        t->forward[6][0xBC] = 0x203E;
        t->forward[7][0x14] = 0x00B6;
        t->forward[7][0x15] = 0x00A7;
        t->forward[9][0xAF] = 0x203E;
        t->forward[9][0xB7] = 0x2022;
        // U+001A marks a byte without a character; the loop below enters this one under U+F0FD
        // instead.
        t->forward[9][0xFD] = 0x001A;
        t->forward[9][0xFE] = 0x001A;
    }
    for (int cls = 0; cls < 12; ++cls) {
        // The lowest byte of a character wins; bytes without one come back from U+F000 + byte.
        for (int b = 0; b < 256; ++b) {
            char16_t c = t->forward[cls][b];
            if (c == 0x001A)
                addReverse(*t, cls, static_cast<char16_t>(0xF000 + b), static_cast<uint8_t>(b));
            else
                addReverse(*t, cls, c, static_cast<uint8_t>(b));
        }
        // The loop never enters U+001A itself, so this slot holds the substitute byte of the
        // class. It also makes sure that the page for high byte 0 exists, which charToByte relies
        // on.
        addReverse(*t, cls, 0x001A, isEbcdicClass(cls) ? 0x3F : 0x1A);
    }
    if (set == TableSet::kHost)
        for (unsigned i = 0; i < kReverseExtraCount; ++i) {
            const ReverseExtra& e = kReverseExtras[i];
            // Entered last, an extra fills a gap but cannot replace a byte that came from the
            // forward table.
            addReverse(*t, e.cls, static_cast<char16_t>(e.character), e.byte);
        }
    return t;
}

// The first call builds both sets, whichever is asked for, and the initialisation of local statics
// is thread-safe.
const ByteTables& tables(TableSet set) {
    static const std::unique_ptr<ByteTables> layout = buildTables(TableSet::kLayout);
    static const std::unique_ptr<ByteTables> host = buildTables(TableSet::kHost);
    return set == TableSet::kHost ? *host : *layout;
}

bool validByteClass(int cls) { return cls >= 0 && cls < 12; }

}  // namespace

// The name must equal the decimal CCSID exactly: "420" gives 1, "0420" gives -1.
int codeSetIndex(std::string_view name) {
    for (size_t i = 0; i < kCodeSets.size(); ++i)
        if (name == std::to_string(kCodeSets[i].ccsid)) return static_cast<int>(i + 1);
    return -1;
}

int codeSetClass(int index) {
    return index >= 1 && index <= kCodeSetCount ? kCodeSets[index - 1].cls : -1;
}

std::string codeSetName(int index) {
    if (index < 1 || index > kCodeSetCount) return "???";
    return std::to_string(kCodeSets[index - 1].ccsid);
}

char16_t byteToChar(TableSet set, int cls, uint8_t byte) {
    if (!validByteClass(cls)) return byte;
    return tables(set).forward[cls][byte];
}

uint8_t charToByte(TableSet set, int cls, char16_t c, bool* found) {
    // Without a byte table the low byte is returned, and found tells whether it is the whole
    // character: U+0141 gives 0x41 with found false.
    if (!validByteClass(cls) || cls == kClassUcs2) {
        if (found) *found = c < 0x100;
        return static_cast<uint8_t>(c);
    }
    const ByteTables& t = tables(set);
    uint8_t page = t.pageOf[cls][c >> 8];
    if (page != 0) {
        uint16_t slot = t.pages[cls][page - 1][c & 0xFF];
        if (slot & kHasByte) {
            if (found) *found = true;
            return static_cast<uint8_t>(slot);
        }
    }
    if (found) *found = false;
    // No byte for this character: the substitute is returned, 0x3F for the EBCDIC classes and 0x1A
    // for the others. A caller that must tell it from a real match passes found.
    uint8_t subPage = t.pageOf[cls][0];
    return static_cast<uint8_t>(t.pages[cls][subPage - 1][0x1A]);
}

// Returns 0 when the bytes can stay as they are, a table number when they must be mapped, and -1
// when there is no byte conversion. No group lists the class 11 code sets, so a pair with one of
// them gives -1.
int byteTableFor(int inIndex, int outIndex) {
    int inClass = codeSetClass(inIndex), outClass = codeSetClass(outIndex);
    // Refused before the indexes are used, since index 0 would read in front of kCodeSets.
    if (inClass < 0 || outClass < 0) return -1;
    if (inClass == outClass) return inClass == kClassUcs2 ? -1 : 0;
    uint16_t from = kCodeSets[inIndex - 1].ccsid, to = kCodeSets[outIndex - 1].ccsid;
    // Both codes must be in the same group: 62245 to 62238 passes the first group of table 21,
    // which lacks 62238, and matches the next.
    for (const PairGroup& g : pairGroups()) {
        bool inFrom = false, inTo = false;
        for (uint16_t f : g.from) inFrom = inFrom || f == from;
        for (uint16_t t : g.to) inTo = inTo || t == to;
        if (inFrom && inTo) return g.table;
    }
    return -1;
}

uint8_t byteTableMap(int inClass, int outClass, uint8_t b) {
    char16_t c = byteToChar(TableSet::kLayout, inClass, b);
    // A byte without a character travels as U+F000 plus its value. It keeps that value if the same
    // byte is unassigned in the output class, and otherwise becomes the substitute.
    if (c == 0x001A) c = static_cast<char16_t>(0xF000 + b);
    return charToByte(TableSet::kLayout, outClass, c);
}

void bytesToUcs2(const ConversionSides& s, const uint8_t* bytes, size_t count, char16_t* out) {
    bool bothVisual = s.inVisual && s.outVisual;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        char16_t c;
        // With a byte table the text is mapped into the output code set first and then widened, so
        // a character which that set lacks is already replaced here. Otherwise the input bytes are
        // widened directly.
        if (s.byteTable > 0 && validByteClass(s.outClass)) {
            uint8_t mapped = byteTableMap(s.inClass, s.outClass, b);
            // Table 11 gives the 864 letters as presentation forms, so text that is visual on both
            // sides keeps its shapes.
            int cls = s.outClass == 2 && bothVisual && (s.inClass == 0 || s.inClass == 2) ? 11 : s.outClass;
            c = byteToChar(TableSet::kLayout, cls, mapped);
            if (c == 0x001A) c = static_cast<char16_t>(0xF000 + mapped);
        } else {
            int cls = s.inClass == 2 && s.outClass == 3 && bothVisual ? 11 : s.inClass;
            c = byteToChar(TableSet::kLayout, cls, b);
            if (c == 0x001A) c = static_cast<char16_t>(0xF000 + b);
        }
        if (s.inClass == 3 && s.inImplicit && s.outVisual && c == 0xFEEB) c = 0x0647;
        // Implicit 864 text goes back to base letters. Lam-alef ligatures are left out because
        // deshapeOf would return just the lam and lose the alef.
        if (s.inClass == 2 && s.inImplicit && c >= 0xFE70 && c <= 0xFEFC && !isLamAlef(c))
            c = deshapeOf(c);
        out[i] = c;
    }
}

void ucs2ToBytes(int cls, const char16_t* text, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = charToByte(TableSet::kLayout, cls, text[i]);
}

// The kind stands for a byte layout of the marks: 1 for 1046 and 1089, 2 for 1256, 3 for 425. With
// 0 removeVowelMarksBytes does nothing.
int vowelMarkKind(int inClass) {
    switch (inClass) {
        case 3: case 4: return 1;
        case 5: return 2;
        case 1: return 3;
        default: return 0;
    }
}

namespace {

bool isVowelByte(int kind, uint8_t b) {
    switch (kind) {
        case 1: return b >= 0xEB && b <= 0xF2 && b != 0xF1;
        // The exceptions are bytes within the range that must stay, among them 0xF8, the shadda.
        case 2: return b >= 0xF0 && b <= 0xFA && b != 0xF4 && b != 0xF7 && b != 0xF8 && b != 0xF9;
        case 3: return (b >= 0xCC && b <= 0xCF) || b == 0xBE || b == 0xDA || b == 0xEA;
        default: return false;
    }
}

bool isVowelUnit(char16_t c) {
    // The shadda, U+0651, is not removed, and neither are its forms U+FE7C and U+FE7D below.
    if (c >= 0x064B && c <= 0x0652) return c != 0x0651;
    if (c >= 0xFE70 && c <= 0xFE7F) return c != 0xFE73 && c != 0xFE75 && c != 0xFE7C && c != 0xFE7D;
    return false;
}

bool isLtr(uint32_t o) { return o == 1 || o == 4; }
bool isRtl(uint32_t o) { return o == 2 || o == 3; }

// Closes up the text over the marks; the freed units go to the end (fillAtEnd) or the start.
template <typename Unit, typename IsMark>
void removeMarks(Unit* text, size_t count, Unit blank, uint32_t inO, uint32_t outO, IsMark isMark) {
    if (outO == 5 || count == 0) return;
    bool differ = inO != outO;
    // The blanks go to one end: orientation 1 to 1 fills the start, 2 to 1 the end, 1 to 2 the
    // start and 2 to 2 the end.
    bool fillAtEnd = (isLtr(outO) && differ) || (isRtl(outO) && !differ);
    bool fillAtStart = (isRtl(outO) && differ) || (isLtr(outO) && !differ);
    // An output orientation outside 1 to 4 leaves the text untouched, marks included.
    if (!fillAtEnd && !fillAtStart) return;
    std::vector<Unit> kept;
    kept.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (!isMark(text[i])) kept.push_back(text[i]);
    size_t freed = count - kept.size();
    if (freed == 0) return;
    size_t at = 0;
    if (fillAtStart)
        for (; at < freed; ++at) text[at] = blank;
    // The kept units retain their order. With marks at the second and fourth of five units,
    // filling at the start gives two blanks and then the three others.
    for (Unit u : kept) text[at++] = u;
    for (; at < count; ++at) text[at] = blank;
}

}  // namespace

void removeVowelMarksBytes(uint8_t* text, size_t count, int kind, uint32_t inO, uint32_t outO) {
    if (kind < 1 || kind > 3) return;
    // Kind 3 is EBCDIC text, whose blank is 0x40.
    uint8_t blank = kind == 3 ? 0x40 : 0x20;
    removeMarks<uint8_t>(text, count, blank, inO, outO, [kind](uint8_t b) { return isVowelByte(kind, b); });
}

void removeVowelMarks16(char16_t* text, size_t count, uint32_t inO, uint32_t outO) {
    removeMarks<char16_t>(text, count, u' ', inO, outO, isVowelUnit);
}

}  // namespace hlx::bidi
