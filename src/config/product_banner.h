// ProductBanner: the product's identification printed to standard output by a command-line program
// of the client: an empty line, the product name, the version line (message 956 of "hlxcomsg.dll"
// with the version, release and modification level), the program's description, messages 955, 961,
// 962 and 964, and an empty line. The version line and the description also go to the history log.
//
// The fields are public and set by the program before print(). The description is message
// `messageId` of the library `messageLibrary` (in the language directory) or, for id 0, `text`.
// A text that cannot be loaded prints as the fall-back text of the message-resource library.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/pi_string.h"

class HLX_EXPORT ProductBanner {
public:
    // `component` (ANSI text; null gives "") becomes `name`, the component of the banner's messages.
    explicit ProductBanner(const char* component);
    virtual ~ProductBanner();

    void print();

    PiString name;
    PiString text;            // the description when messageId is 0
    PiString messageLibrary;  // the logical name of the library that holds the description
    uint32_t messageId = 0;
};
