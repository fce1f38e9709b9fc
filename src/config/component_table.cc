/*
 * Answers lookups in constant tables keyed by component id: a binary search for key names, a scan
 * for composite ids and a switch for language variants. The lookups are independent, so an id can
 * be known to one and not another: 8 has members but no key name, while 113 has both. Returned
 * pointers and spans refer to static data and stay valid for the life of the program.
 */
#include "config/component_table.h"

#include <algorithm>
#include <iterator>

namespace hlx::config {

namespace {

constexpr const char16_t* kLanguageSupport = u"National Language Support";
constexpr const char16_t* kLanguageFonts = u"National Language Fonts";

// Keep the ids unique and ascending: componentKeyName searches by halving, so a misplaced row
// could make ids read as missing. Gaps are fine.
constexpr ComponentRow kRows[] = {
    {1, u"Velmora Quenda Base Support"},
    {3, u"Data Transfer Base Support"},
    {4, u"Data Transfer Excel Add-in"},
    {5, u"Data Transfer Web Support"},
    {6, u"Data Transfer Automation Objects"},
    {10, u"ODBC Driver"},
    {11, u"OLE DB Provider"},
    {12, u".NET Data Provider"},
    {13, u"Database Programming Headers"},
    {14, u"Database Tools"},
    {15, u"Remote Command"},
    {16, u"Secure Sockets Runtime"},
    {17, kLanguageSupport},
    {19, u"Termix Display Emulation"},
    {20, u"Termix Printer Emulation"},
    {21, u"Termix Session Manager"},
    {23, u"Directory Update"},
    {24, u"Directory Update Wizard"},
    {25, u"Tarvos Dalvex"},
    {28, u"Database Samples"},
    {100, u"Programming Toolkit"},
    {101, u"Programming Toolkit Headers"},
    {102, u"Programming Toolkit Libraries"},
    {103, u"Programming Toolkit Samples"},
    {104, u"Programming Toolkit Documentation"},
    {105, u"Programming Toolkit Visual Basic Support"},
    {106, u"Programming Toolkit Java Support"},
    {107, u"Programming Toolkit Host Commands"},
    {108, u"Programming Toolkit Data Queues"},
    {109, u"Programming Toolkit Remote Programs"},
    {110, u"Programming Toolkit Messages"},
    {111, u"Programming Toolkit Database"},
    {112, u"Programming Toolkit Security"},
    {113, u"Programming Toolkit Base"},
    {114, u"Programming Toolkit Tools"},
    {115, u"Programming Toolkit Automation Objects"},
    {116, u"Programming Toolkit Help"},
    {117, u"Programming Toolkit Conversion"},
    {118, u"Programming Toolkit Service"},
    {150, kLanguageSupport},
    {151, kLanguageFonts},
    {152, kLanguageSupport},
    {153, kLanguageFonts},
    {154, kLanguageSupport},
    {155, kLanguageFonts},
    {156, kLanguageSupport},
    {157, kLanguageFonts},
    {158, u"Dalvex Base Plug-ins"},
    {159, u"Dalvex Users and Groups"},
    {160, u"Dalvex Database"},
    {161, u"Dalvex File Systems"},
    {162, u"Dalvex Networks"},
    {163, u"Dalvex Security"},
    {164, u"Dalvex Work Management"},
    {165, u"Dalvex Configuration and Service"},
    {166, u"Dalvex Application Administration"},
    {167, u"Dalvex Management Central"},
    {200, u"Secure Sockets Layer"},
    {10000, u"Brindal"},
    {10001, u"Kestrane"},
};

struct CompositeRow {
    uint32_t id;
    uint32_t count;
    // A shorter list leaves zeros at the end, which count keeps out of the returned span.
    uint32_t members[4];
};

// Members are direct ones and are not expanded: 8 lists 9, which has no row in kRows and is itself
// a composite of 10.
constexpr CompositeRow kComposites[] = {
    {2, 4, {3, 4, 5, 6}}, {7, 1, {100}},     {8, 4, {9, 13, 14, 28}}, {9, 1, {10}},
    {18, 2, {19, 20}},    {22, 2, {23, 24}}, {113, 1, {100}},
};

}  // namespace

std::span<const ComponentRow> componentRows() { return kRows; }

const char16_t* componentKeyName(uint32_t id) {
    // The search gives the first row whose id is not below the one asked for, so equality is still
    // tested: 18 lands on row 19 and yields null, and 20000 lands on the end, which must not be
    // read.
    auto row = std::lower_bound(std::begin(kRows), std::end(kRows), id,
                                [](const ComponentRow& r, uint32_t value) { return r.id < value; });
    return row != std::end(kRows) && row->id == id ? row->keyName : nullptr;
}

std::span<const uint32_t> compositeMembers(uint32_t id) {
    for (const CompositeRow& row : kComposites) {
        if (row.id == id) return {row.members, row.count};
    }
    return {};
}

// Variants come in pairs, support then fonts, with one text per pair. Id 17 shares the support
// name but gets null here.
const char* variantText(uint32_t id) {
    switch (id) {
        case 150: case 151: return "K";
        case 152: case 153: return "P";
        case 154: case 155: return "T";
        case 156: case 157: return "Standard";
        default: return nullptr;
    }
}

}  // namespace hlx::config
