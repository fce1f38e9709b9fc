/*
 * Lists, as a fixed table, the message numbers that the program's code takes from its
 * message-resource libraries, with the inserts each text needs and the place that uses it. The
 * table is data for checking catalogues against the code: nothing here loads a library or looks up
 * a text. It is built on the first call, and each call hands out the same vector.
 */
#include "os/message_numbers.h"

namespace hlx::os {

// Each row sets the first four fields and leaves absent at its default of 0, so its text must hold
// every marker up to its insert count. The row for 4021, with 5 inserts, asks for "%1" to "%5"
// once each; a row with 0 asks for a text without markers. A text that leaves out a marker its
// caller fills needs a fifth value: absent 2 (bit 1) stands for a missing "%2". The strings are
// views of literals, which live as long as the program; a view of a temporary string would dangle.
const std::vector<MessageNumberUse>& messageNumbersInUse() {
    // One row per number the code takes: { library, number, inserts, the code that takes it }.
    // Keep the rows of a library together and in ascending order.
    static const std::vector<MessageNumberUse> rows = {
        {"hlxcomsg.dll", 8, 0, "NlTrnLogError"},
        {"hlxcomsg.dll", 1200, 2, "opeLogFailure"},
        {"hlxcomsg.dll", 1700, 1, "checkRestrictionQuiet (policy denial)"},
        {"hlxcomsg.dll", 1703, 1, "checkRestrictionQuiet (function-usage denial)"},
        {"hlxcomsg.dll", 1733, 0, "restriction display name"},
        {"hlxcomsg.dll", 1734, 0, "restriction display name"},
        {"hlxcomsg.dll", 1740, 0, "restriction display name"},
        {"hlxcomsg.dll", 1742, 0, "restriction display name"},
        {"hlxcomsg.dll", 1743, 0, "restriction display name"},
        {"hlxcomsg.dll", 1744, 0, "restriction display name"},
        {"hlxcomsg.dll", 1745, 0, "restriction display name"},
        {"hlxcomsg.dll", 1746, 0, "restriction display name"},
        {"hlxcomsg.dll", 1747, 0, "restriction display name"},
        {"hlxcomsg.dll", 1748, 0, "restriction display name"},
        {"hlxcomsg.dll", 1749, 0, "restriction display name"},
        {"hlxcomsg.dll", 1750, 0, "restriction display name"},
        {"hlxcomsg.dll", 1751, 0, "restriction display name"},
        {"hlxcomsg.dll", 1752, 0, "restriction display name"},
        {"hlxcomsg.dll", 1753, 0, "restriction display name"},
        {"hlxcomsg.dll", 1754, 0, "restriction display name"},
        {"hlxcomsg.dll", 1757, 0, "restriction display name"},
        {"hlxcomsg.dll", 1758, 0, "restriction display name"},
        {"hlxcomsg.dll", 1759, 0, "restriction display name"},
        {"hlxcomsg.dll", 1760, 0, "restriction display name"},
        {"hlxcomsg.dll", 1761, 0, "restriction display name"},
        {"hlxcomsg.dll", 1764, 0, "restriction display name"},
        {"hlxcomsg.dll", 1765, 0, "restriction display name"},
        {"hlxcomsg.dll", 1766, 0, "restriction display name"},
        {"hlxcomsg.dll", 1767, 0, "restriction display name"},
        {"hlxcomsg.dll", 1768, 0, "restriction display name"},
        {"hlxcomsg.dll", 1769, 0, "restriction display name"},
        {"hlxcomsg.dll", 1770, 0, "restriction display name"},
        {"hlxcomsg.dll", 1771, 0, "restriction display name"},
        {"hlxcomsg.dll", 1772, 0, "restriction display name"},
        {"hlxcomsg.dll", 1773, 0, "restriction display name"},
        {"hlxcomsg.dll", 1774, 0, "restriction display name"},
        {"hlxcomsg.dll", 1775, 0, "restriction display name"},
        {"hlxcomsg.dll", 1776, 0, "restriction display name"},
        {"hlxcomsg.dll", 1777, 0, "restriction display name"},
        {"hlxcomsg.dll", 1778, 0, "restriction display name"},
        {"hlxcomsg.dll", 1779, 0, "restriction display name"},
        {"hlxcomsg.dll", 1780, 0, "restriction display name"},
        {"hlxcomsg.dll", 1781, 0, "restriction display name"},
        {"hlxcomsg.dll", 1787, 0, "restriction display name"},
        {"hlxcomsg.dll", 1788, 0, "restriction display name"},
        {"hlxcomsg.dll", 1789, 0, "restriction display name"},
        {"hlxcomsg.dll", 1790, 0, "restriction display name"},
        {"hlxcomsg.dll", 1791, 0, "restriction display name"},
        {"hlxcomsg.dll", 4016, 2, "NlTrnLogSystemError"},
        {"hlxcomsg.dll", 4021, 5, "NlTrnLogParameterError"},
        {"hlxcomsg.dll", 4027, 0, "NlTrnLogError"},
        {"hlxcfmsg.dll", 6041, 0, "PiConfigKey::lookupDefaultEnvName"},
    };
    // The reference stays valid until static destruction, and the vector is const, so callers can
    // read it from several threads without a lock.
    return rows;
}

}  // namespace hlx::os
