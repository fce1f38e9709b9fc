/*
 * Holds a fixed table of numbered restrictions and looks rows up by id. Each row ties an id to
 * between zero and three category and value pairs, an optional usage string and a closing number.
 * Small constexpr builders fill the rows, so the table is complete at compile time, and a
 * compile-time check proves the id order that the bisection in findRestriction relies on. Callers
 * get either a pointer to one row or a view of the whole table. Both refer to the same constant
 * array, so nothing is allocated and there is nothing to release.
 */
#include "config/restriction_table.h"

#include <algorithm>

namespace hlx::admin {

namespace {

// Strings shared by several rows are named once here, so an edit to one changes every row that
// uses it.
constexpr const char16_t* kDataTransfer = u"Data Transfer";
constexpr const char16_t* kDownloads = u"Prevent all Data Transfer downloads";
constexpr const char16_t* kUploads = u"Prevent all Data Transfer uploads";
constexpr const char16_t* kFileCreation = u"Prevent host file creation";
constexpr const char16_t* kCommunications = u"Communications";
constexpr const char16_t* kEmulator = u"Emulator";
constexpr const char16_t* kAutomation = u"ActiveX Automation Objects";
constexpr const char16_t* kUtilities = u"Utilities Restriction";

// Builds a row with one pair. The number after the id says how many of the three pair slots are
// filled, so it must agree with the pairs given. The two pointers after the usage string stay
// null; a row that needs them has to be written out in braces.
constexpr RestrictionRow one(uint32_t id, const char16_t* category, const char16_t* value, const char* usage,
                             uint32_t name) {
    return {id, 1, {{category, value}, {}, {}}, usage, nullptr, nullptr, name};
}
// The pairs keep the order of the arguments: row 3011 gets count 2, with kAllDownloads in the
// first slot, "Prevent GUI downloads" in the second and the third empty.
constexpr RestrictionRow two(uint32_t id, PolicyPair first, PolicyPair second, const char* usage, uint32_t name) {
    return {id, 2, {first, second, {}}, usage, nullptr, nullptr, name};
}
constexpr RestrictionRow three(uint32_t id, PolicyPair a, PolicyPair b, PolicyPair c, const char* usage,
                               uint32_t name) {
    return {id, 3, {a, b, c}, usage, nullptr, nullptr, name};
}
// For ids without any pair. The usage string may still be present, as in row 3701, or null too, as
// in rows 1 and 2.
constexpr RestrictionRow none(uint32_t id, const char* usage, uint32_t name) {
    return {id, 0, {}, usage, nullptr, nullptr, name};
}
constexpr RestrictionRow utility(uint32_t id, const char16_t* value, const char* usage, uint32_t name) {
    return one(id, kUtilities, value, usage, name);
}

// The general pair that the narrower download rows put in their first slot, ahead of their own
// pair. It equals the single pair of row 3001.
constexpr PolicyPair kAllDownloads{kDataTransfer, kDownloads};
constexpr PolicyPair kAllUploads{kDataTransfer, kUploads};

// Ids must rise strictly, so a new row goes in at its numeric place, not at the end. The closing
// number is no key, because rows may share it: 3601 to 3604 all carry 1788. Rows 3402, 3602 and
// 3603 are in braces because they set the two pointers that the builders leave null.
constexpr RestrictionRow kRows[] = {
    none(1, nullptr, 1789),
    none(2, nullptr, 1789),
    one(100, u"Dalvex", u"Prevent Dalvex usage", "QVYR_KR3_CTL_DALVEX", 1734),
    one(101, u"Brindal", u"Prevent usage of Brindal", nullptr, 1761),
    one(102, u"OLE DB", u"Prevent OLE DB Provider Usage", "QVYR_KR3_CTL_OLEDB", 1781),
    one(1003, u"Install", u"Prevent check service pack level", nullptr, 1740),
    one(3001, kDataTransfer, kDownloads, "QVYR_KR3_CTL_DDWNLD", 1742),
    two(3011, kAllDownloads, {kDataTransfer, u"Prevent GUI downloads"}, "QVYR_KR3_CTL_DDWNLD_GUI", 1743),
    two(3021, kAllDownloads, {kDataTransfer, u"Prevent MIRDOL from running"}, "QVYR_KR3_CTL_DDWNLD_MIRDOL", 1744),
    two(3031, kAllDownloads, {kDataTransfer, u"Prevent auto-start downloads"}, "QVYR_KR3_CTL_DDWNLD_AUTO", 1745),
    two(3041, kAllDownloads, {kDataTransfer, u"Prevent usage of Excel add-in"}, "QVYR_KR3_CTL_DDWNLD_EXCEL", 1746),
    one(3101, kDataTransfer, kUploads, "QVYR_KR3_CTL_DUPLD", 1747),
    two(3111, kAllUploads, {kDataTransfer, kFileCreation}, "QVYR_KR3_CTL_DUPLD_CRTF", 1748),
    three(3121, kAllUploads, {kDataTransfer, kFileCreation},
          {kDataTransfer, u"Prevent host file creation using the wizard"}, "QVYR_KR3_CTL_DUPLD_WIZ_CRTF", 1749),
    three(3131, kAllUploads, {kDataTransfer, kFileCreation},
          {kDataTransfer, u"Prevent host file creation without using the wizard"}, "QVYR_KR3_CTL_DUPLD_CRTF_BASED",
          1750),
    two(3211, kAllUploads, {kDataTransfer, u"Prevent appending/replacing"}, "QVYR_KR3_CTL_DUPLD_APPREP", 1751),
    two(3221, kAllUploads, {kDataTransfer, u"Prevent GUI uploads"}, "QVYR_KR3_CTL_DUPLD_GUI", 1752),
    two(3231, kAllUploads, {kDataTransfer, u"Prevent MIRSUBAL from running"}, "QVYR_KR3_CTL_DUPLD_MIRSUBAL", 1753),
    two(3241, kAllUploads, {kDataTransfer, u"Prevent auto-start uploads"}, "QVYR_KR3_CTL_DUPLD_AUTO", 1754),
    two(3251, kAllUploads, {kDataTransfer, u"Prevent usage of Excel add-in uploads"}, "QVYR_KR3_CTL_DUPLD_EXCEL",
        1780),
    one(3301, u"Directory Update", u"Prevent Directory Update", "QVYR_KR3_CTL_DIRUPDT", 1733),
    one(3401, u"Passwords", u"Prevent password changes", "QVYR_KR3_CTL_PWDCHG", 1787),
    {3402, 0, {}, nullptr, u"Security", u"PasswordCaching", 1740},
    one(3601, kCommunications, u"Prevent changes to active environment", nullptr, 1788),
    {3602, 1, {{kCommunications, u"Prevent changes to environment list"}, {}, {}}, nullptr, u"Environments",
     u"Allow Add Env", 1788},
    {3603, 1, {{kCommunications, u"Prevent non-persistent list connections"}, {}, {}}, nullptr, u"Environments",
     u"Allow Add Con", 1788},
    one(3604, kCommunications, u"Prevent use of non-mandated environments", nullptr, 1788),
    none(3701, "QVYR_KR3_CTL_RMTCMD", 1757),
    one(3801, kEmulator, u"Prevent usage of emulator", "QVYR_KR3_CTL_TERMIX_EMUL", 1758),
    one(3802, kEmulator, u"Prevent Configuration of printer sessions", "QVYR_KR3_CTL_TERMIX_PRTCFG", 1760),
    one(3803, kEmulator, u"Prevent Configuration of display sessions", "QVYR_KR3_CTL_TERMIX_DSPCFG", 1759),
    one(4001, u"User Interface", u"Prevent creation of desktop icons", "QVYR_KR3_CTL_DESKICONS", 1791),
    none(4101, "QVYR_KR3_CTL_ODBC", 1789),
    one(4102, u"Dot Net", u"Prevent .Net Data Provider Usage", "QVYR_KR3_CTL_DOT_NET", 1790),
    two(4201, kAllUploads, {kAutomation, u"Prevent use of data transfer upload automation object"},
        "QVYR_KR3_CTL_DUPLD_AO", 1775),
    two(4202, kAllDownloads, {kAutomation, u"Prevent use of data transfer download automation object"},
        "QVYR_KR3_CTL_DDWNLD_AO", 1776),
    one(4203, kAutomation, u"Prevent use of remote command automation object", "QVYR_KR3_CTL_AX_RMTCMD", 1777),
    one(4204, kAutomation, u"Prevent use of remote program automation object", "QVYR_KR3_CTL_AX_RMTPGM", 1778),
    one(4205, kAutomation, u"Prevent use of data queue automation object", "QVYR_KR3_CTL_AX_DATAQUE", 1779),
    utility(4301, u"Prevent running of Hlxlogon.exe", "QVYR_KR3_CTL_PCC_LOGON", 1764),
    utility(4302, u"Prevent running of Hlxcfg.exe", "QVYR_KR3_CTL_PCC_CFG", 1765),
    utility(4303, u"Prevent running of Hlxback.exe", "QVYR_KR3_CTL_PCC_BACK", 1766),
    utility(4304, u"Prevent running of Hlxrest.exe", "QVYR_KR3_CTL_PCCREST", 1767),
    utility(4305, u"Prevent running of Hlxenv.exe", "QVYR_KR3_CTL_PCCENV", 1768),
    utility(4306, u"Prevent running of Qelbanu.exe", "QVYR_KR3_CTL_PCC_SPLF", 1769),
    utility(4307, u"Prevent running of Qeltom.exe", "QVYR_KR3_CTL_PCC_MSG", 1770),
    utility(4308, u"Prevent running of Qelvar.exe", "QVYR_KR3_CTL_PCC_PRT", 1771),
    utility(4309, u"Prevent running of Qeldusi.exe", "QVYR_KR3_CTL_PCC_USRJ", 1772),
    utility(4310, u"Prevent running of Hlxundbs.exe", "QVYR_KR3_CTL_PCC_DBS", 1773),
    utility(4311, u"Prevent running of Hlxrxd.exe", "QVYR_KR3_CTL_PCC_RXD", 1774),
};

constexpr bool ascending() {
    for (size_t i = 1; i < std::size(kRows); ++i) {
        // Using >= rejects duplicates as well as descending ids: 3041 before 3101 passes, while
        // 3101 twice would fail.
        if (kRows[i - 1].id >= kRows[i].id) return false;
    }
    return true;
}
// A misplaced row stops the build here; otherwise the bisection could silently miss rows that are
// in the table.
static_assert(ascending(), "the rows are searched by bisection");

}  // namespace

// Returns null for an id that has no row. A returned pointer refers to the static table and stays
// valid for the life of the program.
const RestrictionRow* findRestriction(uint32_t id) {
    const RestrictionRow* end = std::end(kRows);
    // Finds the first row whose id is not below the wanted one, which need not be a match: 3500
    // lands on row 3601.
    const RestrictionRow* row =
        std::lower_bound(std::begin(kRows), end, id, [](const RestrictionRow& r, uint32_t v) { return r.id < v; });
    // The end test must come first, since an id above 4311 yields the end pointer, which must not
    // be dereferenced. The equality test then turns a near miss such as 3500 into null.
    return row != end && row->id == id ? row : nullptr;
}

// The view covers the array itself without copying it, in ascending id order.
std::span<const RestrictionRow> restrictionRows() { return kRows; }

}  // namespace hlx::admin
