// The bidirectional layout: character data, the reordering engine through the layout object, and
// Arabic shaping, against libfribidi where the layout follows the Unicode algorithm and against
// tables of the layout's own rules where it differs.
#include <fribidi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "nls/bidi/bidi_chars.h"
#include "nls/bidi/bidi_code_sets.h"
#include "nls/bidi/layout_object.h"

namespace {

using namespace hlx::bidi;

constexpr char16_t kAlef = 0x05D0, kBet = 0x05D1, kGimel = 0x05D2;

// Owns one layout object for the length of a test. Creation can fail and leave a null object, so
// the destructor checks for it.
struct Layout {
    LayoutObject* object;
    explicit Layout(const char* text) : object(layoutCreate(text)) {}
    ~Layout() {
        if (object) layoutDestroy(object);
    }
    // Sets one attribute that has an input and an output half, in that order. The entry with name
    // 0 ends the list. A failed ASSERT leaves just this function, so the calling test goes on.
    void set(uint32_t mask, uint32_t in, uint32_t out) {
        uint32_t pair[2] = {in, out};
        LayoutValue list[] = {{mask, pair}, {0, nullptr}};
        int32_t index = 0;
        ASSERT_EQ(layoutSetValues(object, list, &index), 0) << std::hex << mask;
    }
    // Transforms the whole text and returns what was written. The size goes in as the room in
    // 16-bit units and comes back as the units produced. Levels and first map are filled
    // beforehand with 0xFF and 0xFFFF, values that no test here expects, so an entry the transform
    // leaves unwritten shows up as a failure.
    std::u16string run(const std::u16string& in, std::vector<uint8_t>* levels = nullptr,
                       std::vector<uint32_t>* first = nullptr) {
        std::u16string out(in.size(), u'\0');
        uint32_t size = static_cast<uint32_t>(out.size());
        if (levels) levels->assign(in.size(), 0xFF);
        if (first) first->assign(in.size(), 0xFFFF);
        int32_t rc = layoutWTransform(object, in.data(), static_cast<int32_t>(in.size()), out.data(), &size,
                                      first ? first->data() : nullptr, nullptr,
                                      levels ? levels->data() : nullptr, nullptr);
        EXPECT_EQ(rc, 0);
        out.resize(size);
        return out;
    }
};

// Several expected classes differ from Unicode on purpose and must not be "corrected" from its
// data: U+0301 is L instead of a nonspacing mark, the no-break space is white space instead of a
// common separator, plus and minus are ET instead of ES, and the Arabic comma is AL instead of CS.
// U+202A and U+202B also part ways: one is a format character, the other ON.
TEST(BidiChars, ClassesFollowTheLayoutsDecisions) {
    struct Case {
        char16_t c;
        uint8_t cls;
    } cases[] = {
        {u'\n', kClassB},  {0x2029, kClassB}, {0x001C, kClassON}, {u'\t', kClassS},   {0x000B, kClassON},
        {u' ', kClassWS},  {0x00A0, kClassWS}, {0x200B, kClassWS}, {0x000C, kClassON}, {u'7', kClassEN},
        {0x00B9, kClassEN}, {0x06F3, kClassEN}, {0x0663, kClassAN}, {0x066C, kClassAN}, {u'/', kClassES},
        {u'+', kClassET},  {u'-', kClassET},  {u',', kClassCS},   {u':', kClassCS},   {0x060C, kClassAL},
        {0x202A, kClassFormat}, {0x202B, kClassON}, {0x206F, kClassFormat}, {0x0628, kClassAL},
        {0x064E, kClassAL}, {0xFE8F, kClassAL}, {0xFE72, kClassR}, {0xFB50, kClassR}, {kAlef, kClassR},
        {0x05B0, kClassR}, {0x200F, kClassR}, {u'a', kClassL}, {0x0301, kClassL}, {u'!', kClassON},
        {0x0007, kClassON},
    };
    for (const Case& c : cases) EXPECT_EQ(bidiClassOf(c.c), c.cls) << std::hex << unsigned(c.c);
}

TEST(BidiChars, MirrorsJoiningAndDeshaping) {
    EXPECT_EQ(bidiMirrorOf(u'('), u')');
    EXPECT_EQ(bidiMirrorOf(u']'), u'[');
    EXPECT_EQ(bidiMirrorOf(0x00AB), 0x00BB);
    // A character without a partner is its own mirror, so callers can apply the lookup to every
    // character.
    EXPECT_EQ(bidiMirrorOf(u'a'), u'a');
    EXPECT_EQ(bidiMirrorOf(0x2264), 0x2264);  // mirrored in Unicode, not a pair here
    // In the values checked here the high byte is the isolated form's distance from U+FE70: 0x1F
    // for beh gives U+FE8F, 0x6D for lam gives U+FEDD, and 0x8B gives U+FEFB. The low byte carries
    // the joining behaviour.
    EXPECT_EQ(arabicJoiningOf(0x0628), 0x1F03);  // beh: isolated U+FE8F, dual-joining
    EXPECT_EQ(arabicJoiningOf(0x0627), 0x1D21);  // alef: U+FE8D, right-joining alef
    EXPECT_EQ(arabicJoiningOf(0x0644), 0x6D13);  // lam
    EXPECT_EQ(arabicJoiningOf(0x0621), 0x1004);
    EXPECT_EQ(arabicJoiningOf(0x064B), 0x0003);
    EXPECT_EQ(arabicJoiningOf(0x0652), 0x0E03);
    EXPECT_EQ(arabicJoiningOf(0x065F), 0x8B01);  // marker of lam + alef: U+FEFB
    EXPECT_EQ(deshapeOf(0xFE91), 0x0628);
    // A lam-alef ligature stands for two letters, so it takes two lookups: deshapeOf yields the
    // lam and lamAlefAlefOf the alef that goes with it.
    EXPECT_EQ(deshapeOf(0xFEFB), 0x0644);
    EXPECT_EQ(lamAlefAlefOf(0xFEFB), 0x0627);
    // The two sides of a range end: U+0670 is a mark, U+0671 already a letter.
    EXPECT_TRUE(isCombiningMark(0x0670));
    EXPECT_FALSE(isCombiningMark(0x0671));
}

TEST(BidiCodeSets, ListTablesAndRoundTrip) {
    EXPECT_EQ(codeSetClass(codeSetIndex("420")), 0);
    EXPECT_EQ(codeSetClass(codeSetIndex("62245")), 6);
    EXPECT_EQ(codeSetClass(codeSetIndex("61952")), kClassUcs2);
    // A code set outside the list gives -1, which layoutCreate turns into a failure for
    // "Arabic.37" below.
    EXPECT_EQ(codeSetIndex("37"), -1);
    EXPECT_EQ(codeSetIndex("1"), -1);
    EXPECT_EQ(codeSetName(codeSetIndex("864")), "864");
    // The table depends on the direction: 420 to 864 takes table 1 and the way back table 2. Two
    // 16-bit sets, or a Hebrew set with an Arabic one, have no table and give -1.
    EXPECT_EQ(byteTableFor(codeSetIndex("420"), codeSetIndex("864")), 1);
    EXPECT_EQ(byteTableFor(codeSetIndex("864"), codeSetIndex("420")), 2);
    EXPECT_EQ(byteTableFor(codeSetIndex("916"), codeSetIndex("424")), 8);
    EXPECT_EQ(byteTableFor(codeSetIndex("420"), codeSetIndex("8612")), 0);
    EXPECT_EQ(byteTableFor(codeSetIndex("13488"), codeSetIndex("61952")), -1);
    EXPECT_EQ(byteTableFor(codeSetIndex("424"), codeSetIndex("420")), -1);
    // A 420 byte without a character reads as U+F000 + byte and writes back to the same byte.
    uint8_t undefinedByte = 0;
    // U+001A marks a byte without a character. The search starts above 0x3F because that byte is
    // U+001A in its own right, as the last check of this test shows, and would be taken for an
    // undefined one.
    for (int b = 0x41; b < 0x100; ++b)
        if (byteToChar(TableSet::kLayout, 0, static_cast<uint8_t>(b)) == 0x001A) {
            undefinedByte = static_cast<uint8_t>(b);
            break;
        }
    // Zero means that the loop found nothing; the round trip below would then prove nothing.
    ASSERT_NE(undefinedByte, 0);
    ConversionSides sides;
    sides.inClass = sides.outClass = 0;
    sides.byteTable = 0;
    char16_t c = 0;
    bytesToUcs2(sides, &undefinedByte, 1, &c);
    // The byte survives in the low half of the private-use character, so byte 0x70, for example,
    // would become U+F070. This is what lets ucs2ToBytes restore it without loss.
    EXPECT_EQ(c, 0xF000 + undefinedByte);
    uint8_t back = 0;
    ucs2ToBytes(0, &c, 1, &back);
    EXPECT_EQ(back, undefinedByte);
    // 864 implicit input reads presentation forms as base letters; the host table keeps the forms.
    sides.inClass = sides.outClass = 2;
    // U+FE82 is the final form of alef with madda and U+0622 its base letter. The same byte gives
    // the base letter through bytesToUcs2 and the form through the host table.
    uint8_t alefFinal = 0xA2;
    bytesToUcs2(sides, &alefFinal, 1, &c);
    EXPECT_EQ(c, 0x0622);
    EXPECT_EQ(byteToChar(TableSet::kHost, 2, 0xA2), 0xFE82);
    EXPECT_EQ(byteToChar(TableSet::kHost, 9, 0xB7), 0x2022);
    EXPECT_EQ(charToByte(TableSet::kLayout, 0, 0x4E00), 0x3F);  // no byte: the byte of U+001A
}

TEST(BidiCodeSets, VowelMarksCloseUpTowardsTheOrientation) {
    // 1256 fatha (0xF3) and kasra (0xF6) go; the blanks come at the end for ltr output from rtl.
    std::vector<uint8_t> text = {0xC8, 0xF3, 0xC7, 0xF6, 0xC8};
    // Removal keeps the length: three of the five bytes remain and two blanks (0x20) fill the
    // freed places.
    removeVowelMarksBytes(text.data(), text.size(), 2, 2, 1);
    EXPECT_EQ(text, (std::vector<uint8_t>{0xC8, 0xC7, 0xC8, 0x20, 0x20}));
    text = {0xC8, 0xF3, 0xC7};
    // With input and output orientation equal, the single blank goes to the front and the letters
    // move towards the end.
    removeVowelMarksBytes(text.data(), text.size(), 2, 1, 1);
    EXPECT_EQ(text, (std::vector<uint8_t>{0x20, 0xC8, 0xC7}));
    // Fatha U+064E goes but shadda U+0651 stays, so one blank is added to the three characters
    // that remain.
    std::u16string wide = u"\u0628\u064E\u0627\u0651";
    removeVowelMarks16(wide.data(), wide.size(), 2, 1);
    EXPECT_EQ(wide, u"\u0628\u0627\u0651 ");
    text = {0xC8, 0xF3};
    removeVowelMarksBytes(text.data(), text.size(), 2, 1, 5);  // contextual output keeps them
    EXPECT_EQ(text, (std::vector<uint8_t>{0xC8, 0xF3}));
}

// The layout's reordering against libfribidi for texts where both follow the Unicode algorithm.
TEST(BidiEngine, ImplicitToVisualAgreesWithTheUnicodeAlgorithm) {
    // The texts hold no brackets, so mirroring cannot make the two sides differ; what is compared
    // is order and levels.
    const std::u16string texts[] = {
        u"abc \u05D0\u05D1\u05D2",
        u"\u05D0\u05D1 abc \u05D2",
        u"abc \u05D0\u05D1 12 \u05D2 def",
        u"\u05D0 123 \u05D1",
        u"one two \u05D0\u05D1\u05D2 \u05D3\u05D4 three",
        u"a\u05D0b\u05D1c\u05D2",
    };
    for (const std::u16string& text : texts) {
        for (uint32_t orientation : {0x1u, 0x2u}) {
            Layout l("Hebrew.424");
            ASSERT_NE(l.object, nullptr);
            l.set(layout_mask::kOrientation, orientation, orientation);
            // Equal swapping on both sides asks for no change of symmetric characters.
            l.set(layout_mask::kSwapping, 0x10000, 0x10000);
            // Keeps the output 16-bit, which run() needs because its buffer holds char16_t. The
            // value is a string, so it cannot go through Layout::set.
            char name[] = "13488";
            LayoutValue list[] = {{layout_mask::kShapeCharset, name}, {0, nullptr}};
            int32_t index = 0;
            ASSERT_EQ(layoutSetValues(l.object, list, &index), 0);
            std::vector<uint8_t> levels;
            std::u16string out = l.run(text, &levels);

            // Each 16-bit unit becomes one 32-bit character. That holds because the texts have no
            // surrogate pairs; with them, the positions of the two libraries would no longer
            // match.
            std::vector<FriBidiChar> in(text.begin(), text.end()), vis(text.size());
            std::vector<FriBidiLevel> fl(text.size());
            // fribidi_log2vis takes the base direction by pointer and may write to it, so it is
            // set again for each round.
            FriBidiParType base = orientation == 1 ? FRIBIDI_PAR_LTR : FRIBIDI_PAR_RTL;
            fribidi_log2vis(in.data(), static_cast<FriBidiStrIndex>(in.size()), &base, vis.data(), nullptr,
                            nullptr, fl.data());
            std::u16string expected(vis.begin(), vis.end());
            // FriBidi returns the line from its leftmost cell, while the layout's rtl output
            // begins with the rightmost one. Reversing the whole line brings both into the same
            // order.
            if (orientation == 2) expected.assign(expected.rbegin(), expected.rend());
            EXPECT_EQ(out, expected) << "orientation " << orientation;
            // Levels are in input order on both sides, so they are compared index by index and
            // need no reversal.
            for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(levels[i], fl[i]) << i;
        }
    }
}

// A 16-bit layout object of a Hebrew or Arabic code set whose output stays 16-bit.
Layout wideLayout(const char* text) {
    // The value is a string and not a pair of numbers, so the list is built here instead of
    // through Layout::set. Callers assert the object themselves or see the failure in the output.
    Layout l(text);
    char name[] = "13488";
    LayoutValue list[] = {{layout_mask::kShapeCharset, name}, {0, nullptr}};
    int32_t index = 0;
    layoutSetValues(l.object, list, &index);
    return l;
}

TEST(BidiEngine, LayoutRulesTable) {
    // Each array holds the input value and then the output value. An empty levels vector means
    // that the case does not check levels.
    struct Case {
        const char* name;
        uint32_t orientation[2], typeOfText[2], swapping[2], numerals[2];
        std::u16string in, out;
        std::vector<uint8_t> levels;
    };
    const uint32_t ltr = 1, rtl = 2, imp = 0x100, vis = 0x300, no = 0x10000, yes = 0x20000;
    const uint32_t nominal = 0x100000, national = 0x200000, contextual = 0x300000;
    // In "contextual after arabic" the digits follow an Arabic letter, so they turn into
    // Arabic-Indic ones at level 2, with the letter and the space at level 1. Reversing level 2
    // and then everything from level 1 puts the digits, still in reading order, left of the
    // letter. After the Latin b the same setting leaves 12 alone. In the tab case the three
    // characters at level 1 turn to bet, tab, alef, followed by the line feed at level 0; the rtl
    // output then reverses the line, which puts the line feed first.
    const Case cases[] = {
        {"hebrew run reversed", {ltr, ltr}, {imp, vis}, {no, no}, {nominal, nominal},
         u"abc\u05D0\u05D1\u05D2", u"abc\u05D2\u05D1\u05D0", {0, 0, 0, 1, 1, 1}},
        {"rtl output reverses the line", {ltr, rtl}, {imp, vis}, {no, no}, {nominal, nominal},
         u"abc\u05D0\u05D1\u05D2", u"\u05D0\u05D1\u05D2cba", {0, 0, 0, 1, 1, 1}},
        {"swapping yes to no mirrors inside rtl", {ltr, ltr}, {imp, vis}, {yes, no}, {nominal, nominal},
         u"\u05D0(\u05D1", u"\u05D1)\u05D0", {1, 1, 1}},
        {"national digits", {ltr, ltr}, {imp, vis}, {no, no}, {nominal, national},
         u"a123", u"a\u0661\u0662\u0663", {}},
        {"nominal digits", {ltr, ltr}, {imp, vis}, {no, no}, {national, nominal},
         u"a\u0661\u0662", u"a12", {}},
        {"contextual after arabic", {ltr, ltr}, {imp, vis}, {no, no}, {nominal, contextual},
         u"\u0628 12", u"\u0661\u0662 \u0628", {1, 1, 2, 2}},
        {"contextual after latin", {ltr, ltr}, {imp, vis}, {no, no}, {nominal, contextual},
         u"b 12", u"b 12", {}},
        {"visual to visual same orientation copies", {ltr, ltr}, {vis, vis}, {yes, no}, {nominal, nominal},
         u"a(\u05D0", u"a(\u05D0", {0, 0, 0}},
        {"visual to visual reverses without mirroring", {ltr, rtl}, {vis, vis}, {yes, no}, {nominal, nominal},
         u"a(\u05D0", u"\u05D0(a", {0, 0, 0}},
        {"tab takes the base level, line feed 0", {rtl, rtl}, {imp, vis}, {no, no}, {nominal, nominal},
         u"\u05D0\t\u05D1\n", u"\n\u05D0\t\u05D1", {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        Layout l = wideLayout("Arabic.420");
        ASSERT_NE(l.object, nullptr);
        l.set(layout_mask::kTypeOfText, c.typeOfText[0], c.typeOfText[1]);
        l.set(layout_mask::kOrientation, c.orientation[0], c.orientation[1]);
        l.set(layout_mask::kSwapping, c.swapping[0], c.swapping[1]);
        l.set(layout_mask::kNumerals, c.numerals[0], c.numerals[1]);
        // The same value on both sides turns shaping off, so Arabic letters come out as they went
        // in and the table can show order, digits and mirroring alone.
        l.set(layout_mask::kShaping, 0x2000000, 0x2000000);
        std::vector<uint8_t> levels;
        std::vector<uint32_t> first;
        std::u16string out = l.run(c.in, &levels, &first);
        EXPECT_EQ(out, c.out) << c.name;
        if (!c.levels.empty()) {
            EXPECT_EQ(levels, c.levels) << c.name;
        }
        // The first map names, for each output position, a distinct input position.
        std::vector<bool> seen(c.in.size());
        // The map has as many entries as the input, so distinct entries within range make it a
        // permutation. An entry left at its 0xFFFF fill fails the range check before it could
        // index seen.
        for (uint32_t j : first) {
            ASSERT_LT(j, c.in.size()) << c.name;
            EXPECT_FALSE(seen[j]) << c.name;
            seen[j] = true;
        }
    }
}

// Checks the choice of presentation forms and what happens to the cell that a lam-alef ligature
// frees. Input and output are both rtl, so output cells follow the order of the letters and the
// expected strings can be read against the input directly.
TEST(ArabicShaping, ShapedVisualOutput) {
    struct Case {
        const char* name;
        uint32_t lamAlef;
        std::u16string in, out;  // logical in; visual rtl out: output[0] is the rightmost cell
    };
    // Alef joins to the letter before it but not to the one after. So in beh alef beh the first
    // beh is initial (U+FE91), the alef final (U+FE8E) and the last beh isolated (U+FE8F). Three
    // behs give initial, medial and final. Lam and alef share one cell, U+FEFB: option 0xB0000000
    // moves the freed blank to the end of the line, option 0 leaves it beside the ligature.
    const Case cases[] = {
        {"beh alef beh", 0xB0000000, u"\u0628\u0627\u0628", u"\uFE91\uFE8E\uFE8F"},
        {"lam alef ligature closes up", 0xB0000000, u"\u0644\u0627\u0628", u"\uFEFB\uFE8F "},
        {"lam alef with option 0 leaves a blank", 0, u"\u0644\u0627\u0628", u"\uFEFB \uFE8F"},
        {"beh beh beh", 0xB0000000, u"\u0628\u0628\u0628", u"\uFE91\uFE92\uFE90"},
    };
    for (const Case& c : cases) {
        Layout l = wideLayout("Arabic.420");
        l.set(layout_mask::kTypeOfText, 0x100, 0x300);
        l.set(layout_mask::kOrientation, 2, 2);
        // Unlike the table above, the output value differs from the input value here, and this
        // makes the transform write presentation forms.
        l.set(layout_mask::kShaping, 0x2000000, 0x1000000);
        l.set(layout_mask::kLamAlefOption, c.lamAlef, c.lamAlef);
        EXPECT_EQ(l.run(c.in), c.out) << c.name;
    }
}

TEST(ArabicShaping, FormsAgreeWithFribidi) {
    // The second word holds a lam-alef, which brings the ligature into the comparison; the third
    // has a real space between two words, which must survive the clean-up of blanks below.
    const std::u16string words[] = {u"\u0645\u0631\u062D\u0628\u0627", u"\u0633\u0644\u0627\u0645",
                                    u"\u0643\u062A\u0628 \u0639\u0644\u0645", u"\u0628\u064A\u062A"};
    for (const std::u16string& word : words) {
        Layout l = wideLayout("Arabic.420");
        l.set(layout_mask::kTypeOfText, 0x100, 0x300);
        l.set(layout_mask::kOrientation, 2, 2);
        l.set(layout_mask::kShaping, 0x2000000, 0x1000000);
        l.set(layout_mask::kLamAlefOption, 0, 0);  // freed cells stay blanks in place
        std::u16string out = l.run(word);

        // FriBidi shapes this copy in place and leaves it in logical order. The layout's rtl
        // output of a purely rtl text has that order as well, so neither side is reversed.
        std::vector<FriBidiChar> text(word.begin(), word.end());
        FriBidiStrIndex n = static_cast<FriBidiStrIndex>(text.size());
        std::vector<FriBidiCharType> types(text.size());
        std::vector<FriBidiBracketType> brackets(text.size());
        std::vector<FriBidiLevel> levels(text.size());
        std::vector<FriBidiArabicProp> props(text.size());
        // The calls build on each other: types feed the brackets, both feed the levels, and the
        // joining types are refined by fribidi_join_arabic before shaping reads them. Changing the
        // order would shape from unfilled data.
        fribidi_get_bidi_types(text.data(), n, types.data());
        fribidi_get_bracket_types(text.data(), n, types.data(), brackets.data());
        FriBidiParType base = FRIBIDI_PAR_RTL;
        // Returns the highest level plus one, so zero means failure.
        ASSERT_NE(fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()), 0);
        fribidi_get_joining_types(text.data(), n, props.data());
        fribidi_join_arabic(types.data(), n, levels.data(), props.data());
        fribidi_shape_arabic(FRIBIDI_FLAG_SHAPE_ARAB_PRES | FRIBIDI_FLAG_SHAPE_ARAB_LIGA, levels.data(), n,
                             props.data(), text.data());
        // The freed cell of a ligature is a blank here and a zero-width one there, on either side.
        std::u16string expected, got;
        // U+FEFF is what FriBidi puts into the cell freed by a ligature.
        for (FriBidiChar c : text)
            if (c != 0xFEFF) expected += static_cast<char16_t>(c);
        // Drops a blank just when it touches a lam-alef. Dropping every blank would also remove
        // the space between words and hide a misplaced one.
        for (size_t i = 0; i < out.size(); ++i)
            if (!(out[i] == u' ' && ((i > 0 && isLamAlef(out[i - 1])) || (i + 1 < out.size() && isLamAlef(out[i + 1])))))
                got += out[i];
        EXPECT_EQ(got, expected);
    }
}

TEST(LayoutObject, CreationDefaultsAndFailures) {
    Layout arabic("Arabic.420");
    ASSERT_NE(arabic.object, nullptr);
    // Most attributes are pairs of input and output, but the shaping flag is a single number, so
    // it gets one variable. Its start value 9 shows whether the call wrote it.
    uint32_t numerals[2], shaping[2], active = 9, size[2];
    LayoutValue list[] = {{layout_mask::kNumerals, numerals}, {layout_mask::kShaping, shaping},
                          {layout_mask::kShapingActive, &active}, {layout_mask::kShapeContextSize, size},
                          {0, nullptr}};
    int32_t index = -5;
    ASSERT_EQ(layoutGetValues(arabic.object, list, &index), 0);
    // Arabic starts with nominal digits on input and contextual ones on output, so a caller who
    // sets nothing can already get digits changed after Arabic text.
    EXPECT_EQ(numerals[0], 0x100000u);
    EXPECT_EQ(numerals[1], 0x300000u);
    EXPECT_EQ(shaping[1], 0x1000000u);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(size[0], 2u);
    EXPECT_EQ(size[1], 3u);
    errno = 0;
    // The locale needs a code set after the dot, and one from the list. Both failures are EBADF,
    // while a bad modifier value gives EINVAL.
    EXPECT_EQ(layoutCreate("Arabic"), nullptr);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(layoutCreate("Arabic.37"), nullptr);
    EXPECT_EQ(errno, EBADF);
    // A destroyed object is refused without being read.
    LayoutObject* gone = layoutCreate("Hebrew.424");
    ASSERT_EQ(layoutDestroy(gone), 0);
    // The pointer value is kept to show that stale handles are detected. Destroying again gives
    // EBADF, whereas reading values gives EINVAL with index -1, which tells that no list entry was
    // at fault.
    EXPECT_EQ(layoutDestroy(gone), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(layoutGetValues(gone, list, &index), -1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(LayoutObject, ModifiersAndSetRules) {
    // Modifiers follow @ls as name=input:output, separated by commas. With rtl:ltr the input half
    // reads back as 0x2 and the output half as 0x1.
    Layout l("Arabic.420@ls orientation=rtl:ltr, typeoftext=implicit:visual");
    ASSERT_NE(l.object, nullptr);
    uint32_t orientation[2], type[2];
    LayoutValue get[] = {{layout_mask::kOrientation, orientation}, {layout_mask::kTypeOfText, type}, {0, nullptr}};
    int32_t index = 0;
    ASSERT_EQ(layoutGetValues(l.object, get, &index), 0);
    EXPECT_EQ(orientation[0], 0x2u);
    EXPECT_EQ(orientation[1], 0x1u);
    EXPECT_EQ(type[0], 0x100u);
    EXPECT_EQ(type[1], 0x300u);

    EXPECT_EQ(layoutCreate("Arabic.420@ls swapping=maybe"), nullptr);
    EXPECT_EQ(errno, EINVAL);

    // Contextual numerals are refused at that pair when shaping is not active.
    Layout hebrew("Hebrew.424");
    // The swapping pair is valid and the numerals pair is not, so the call fails at index 1.
    // Shaping is not active for Hebrew, which is why the contextual value 0x300000 is refused here
    // though Arabic has it by default.
    uint32_t swap[2] = {0x20000, 0x10000}, num[2] = {0x100000, 0x300000};
    LayoutValue set[] = {{layout_mask::kSwapping, swap}, {layout_mask::kNumerals, num}, {0, nullptr}};
    EXPECT_EQ(layoutSetValues(hebrew.object, set, &index), -1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(errno, EINVAL);
    uint32_t got[2];
    LayoutValue getSwap[] = {{layout_mask::kSwapping, got}, {0, nullptr}};
    layoutGetValues(hebrew.object, getSwap, &index);
    // A failed set is not undone: entries ahead of the reported index stay changed, and a caller
    // who needs the old state must restore it.
    EXPECT_EQ(got[0], 0x20000u);  // the pair before the refused one took effect

    // Read-only attributes and values outside their set are refused.
    uint32_t one = 1, bad[2] = {0x7, 0x1};
    LayoutValue readOnly[] = {{layout_mask::kBidiActive, &one}, {0, nullptr}};
    EXPECT_EQ(layoutSetValues(hebrew.object, readOnly, &index), -1);
    LayoutValue outside[] = {{layout_mask::kOrientation, bad}, {0, nullptr}};
    EXPECT_EQ(layoutSetValues(hebrew.object, outside, &index), -1);

    uint32_t nameSize = 0;
    // With kQuerySize added to the name, the call stores the size of the value instead of the
    // value, so a caller can learn how much room the name takes before fetching it.
    LayoutValue query[] = {{layout_mask::kShapeCharset | layout_mask::kQuerySize, &nameSize}, {0, nullptr}};
    ASSERT_EQ(layoutGetValues(l.object, query, &index), 0);
    EXPECT_EQ(nameSize, 4u);
}

TEST(LayoutObject, TransformSizes) {
    Layout l("Arabic.420");
    char name[] = "13488";
    LayoutValue list[] = {{layout_mask::kShapeCharset, name}, {0, nullptr}};
    int32_t index = 0;
    layoutSetValues(l.object, list, &index);
    std::u16string in = u"abcdefghij";
    char16_t out[10] = {};
    // Room for zero units makes the call a size query: it succeeds, reports the ten units needed
    // and leaves the buffer untouched.
    uint32_t size = 0;
    EXPECT_EQ(layoutWTransform(l.object, in.data(), 10, out, &size, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(out[0], 0);
    // With too little room the call still converts what fits. Six of ten units are written, and
    // both size and consumed say 6, so E2BIG here means a partial result and not an empty one.
    size = 6;
    uint32_t consumed = 0;
    errno = 0;
    EXPECT_EQ(layoutWTransform(l.object, in.data(), 10, out, &size, nullptr, nullptr, nullptr, &consumed), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(consumed, 6u);
    EXPECT_EQ(std::u16string(out, 6), u"abcdef");
    // The size pointer is required; without it the call cannot know the room in the buffer.
    EXPECT_EQ(layoutWTransform(l.object, in.data(), 10, out, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    size = 4;
    // A null buffer is refused when the size claims room for four units.
    EXPECT_EQ(layoutWTransform(l.object, in.data(), 10, nullptr, &size, nullptr, nullptr, nullptr, nullptr), -1);
    // The consumed count is also an input: it gives the position where the transform starts. It
    // must therefore be set before each call, and 11 lies beyond the ten units of this text.
    consumed = 11;
    EXPECT_EQ(layoutWTransform(l.object, in.data(), 10, out, &size, nullptr, nullptr, nullptr, &consumed), -1);
    EXPECT_EQ(errno, EINVAL);  // a start past the input
}

}  // namespace
