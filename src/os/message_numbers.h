// The message numbers that the library's code takes from each message-resource library.
//
// Every shipped catalogue (data/mri/<language directory>/<name>.cat) must hold a non-empty text for
// each number registered here for its library, with each insert marker "%1" to "%n" that the caller
// replaces appearing exactly once and no higher marker; the test MessageTexts checks it, so that no
// caller ever meets the missing-string fall-back for a number it uses. A caller that fills some
// positions with nothing (the return-code texts fill all eight, most with "") names the markers its
// text leaves out in `absent`. Code that takes a new number
// from a message-resource library adds its row to message_numbers.cc and its text to the catalogues.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hlx::os {

struct MessageNumberUse {
    std::string_view library;  // the logical name, "hlxcomsg.dll"
    uint32_t number;
    uint32_t inserts;          // the markers the caller replaces: "%1" to "%<inserts>" (0 to 5)
    std::string_view usedBy;   // the code that takes it, e.g. "PiConfigKey::lookupDefaultEnvName"
    uint32_t absent = 0;       // bit k - 1 set: the text has no "%k" (k <= inserts), its caller puts "" there
};

const std::vector<MessageNumberUse>& messageNumbersInUse();

}  // namespace hlx::os
