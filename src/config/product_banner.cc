/*
 * Refills one SvMessage for each line of the banner and prints the lines in a fixed order. The
 * public fields are read when print() runs, and the name and version come from theProductConfig,
 * so that instance must be constructed by then.
 */
#include "config/product_banner.h"

#include "config/product_config.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"

namespace {

constexpr uint32_t kVersionLine = 956;
constexpr uint32_t kClosingLines[] = {955, 961, 962, 964};

}  // namespace

ProductBanner::ProductBanner(const char* component) : name(component) {}

ProductBanner::~ProductBanner() = default;

void ProductBanner::print() {
    SvMessage message("Velmora", name.c_str(), 0);
    message.setText("");
    message.print();
    message.setText(theProductConfig.getName());
    message.print();

    message.setTextFromMri(&hlxComMsgDll, kVersionLine);
    // Named locals, because the array below holds only their addresses. Its order decides which
    // value fills which substitution.
    const PiWString version = theProductConfig.getVersion().toWide();
    const PiWString release = theProductConfig.getRelease().toWide();
    const PiWString level = theProductConfig.getModificationLevel().toWide();
    const PiWString* values[] = {&version, &release, &level};
    message.replaceSubstitutions(values, 3);
    message.printAndWrite();

    if (messageId != 0) {
        PiNlMriDll library(messageLibrary);
        message.setTextFromMri(&library, messageId);
    } else {
        message.setText(text);
    }
    message.printAndWrite();

    for (uint32_t number : kClosingLines) {
        message.setTextFromMri(&hlxComMsgDll, number);
        message.print();
    }
    message.setText("");
    message.print();
}
