// Where failure messages go until the message machinery of the service subsystem takes them over.
//
// A failing operation describes its message by the message-resource library, the number, the class,
// the component and up to five substitution texts, and hands it to the installed sink (the message
// builders of the service subsystem bind it). With no sink the message is dropped: a failure is still
// reported by its return code.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace hlx::os {

struct FailureMessage {
    void* errorObject = nullptr;  // the caller's error object, or null
    std::string component;        // "NLS", "Configuration", ...
    std::string library;          // logical name of the message-resource library ("hlxcomsg.dll")
    uint32_t number = 0;          // message number in that library
    uint32_t messageClass = 2;    // 0, 1, 2 rising in severity; failures use 2
    std::array<std::string, 5> inserts;  // the texts of "%1" to "%5"; empty where none
    std::array<bool, 5> hasInsert{};     // which of the five were given (a null text is "not given")
    // An insert that is itself a text of the same library, by its number (0: none); the builders put
    // that text in its place (for example the display name of a restricted function).
    std::array<uint32_t, 5> insertNumbers{};
    bool print = false;           // the builders' print flag
};

using MessageSink = void (*)(const FailureMessage& message);

// Installs the sink (null removes it) and returns the previous one.
MessageSink setMessageSink(MessageSink sink);

void reportFailureMessage(const FailureMessage& message);

}  // namespace hlx::os
