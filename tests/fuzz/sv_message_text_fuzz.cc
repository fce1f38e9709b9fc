// Message texts as they come from catalogues and host replies: any UTF-16 text, an identifier that an
// earlier text left, markers and values to replace. The identifier is always 0, 7 or 9 characters of
// the defined form, the text without it is a tail of the text, and the number fits its digits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/sv_message.h"

namespace {

bool isIdentifier(const std::u16string& id) {
    if (id.empty()) return true;
    if (id.size() != 7 && id.size() != 9) return false;
    if (id.compare(0, 3, u"HLX") != 0) return false;
    for (size_t i = id.size() - 4; i < id.size(); ++i) {
        if (id[i] < u'0' || id[i] > u'9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const size_t cut = units.size() / 2;
    SvMessage message;
    message.setText(units.data(), static_cast<uint32_t>(cut));
    message.setText(units.data() + cut, static_cast<uint32_t>(units.size() - cut));
    const std::u16string id = message.getMessageId();
    const std::u16string text = message.getText();
    const std::u16string rest = message.getTextWithoutId();
    if (!isIdentifier(id)) __builtin_trap();
    if (rest.size() > text.size() || text.compare(text.size() - rest.size(), rest.size(), rest) != 0) __builtin_trap();
    int32_t number = message.getMessageNumber();
    if (number < 0 || number > 9999 || (id.empty() && number != 0)) __builtin_trap();

    message.replaceSubstitution(PiWString(units.substr(0, cut % 4)), PiWString(units.substr(cut)));
    SvMessage copy(message);
    if (copy != message) __builtin_trap();
    copy = message;
    if (copy.getMessageId() != message.getMessageId() && !message.getMessageId().empty()) __builtin_trap();
    (void)message.getTextWithoutId();
    return 0;
}
