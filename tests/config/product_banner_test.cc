// The product banner: its lines on standard output in order, the version line with the recorded
// version, release and modification level, the description from the text or from a named library,
// and the two history-log entries.
//
// hlxComMsgDll keeps the catalogue it loads first for the life of the process, so each test writes
// its texts before the first banner it prints.
#include "config/product_banner.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/product_config.h"
#include "nls/nl_language.h"
#include "os/console.h"
#include "os/process_identity.h"
#include "service/pi_nl_mri_file.h"
#include "service/sv_message.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "support/daemon_receiver.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using hlx::test::CatalogueText;

// Prints a ProductBanner into a string and compares it with the expected lines; one test also
// collects the records sent to the history log. The fixture records the name, version, release and
// modification level that the banner shows, and writeTexts supplies the message texts, so a test
// calls writeTexts first, then builds the banner and hands it to printed. Language caches and the
// runtime configuration live outside the fixture, so they are set up before a test and cleared
// after it.
constexpr uint32_t kHistoryLog = 1;

class ProductBannerTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        // The skip leaves SetUp here, but googletest still calls TearDown, so the clean-up there
        // also runs without the set-up below.
        if (hlx::os::standardOutputIsConsole()) GTEST_SKIP() << "standard output is a terminal";
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        attachRuntimeCfg();
        theProductConfig.setName("Velmora Client");
        theProductConfig.setVersion("V7");
        theProductConfig.setRelease("R5");
        theProductConfig.setModificationLevel("M0");
    }
    void TearDown() override {
        receiver_.reset();
        detachRuntimeCfg();
        closeSvOpeEnv();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        TestRoot::TearDown();
    }

    // The communications texts with the version line `versionLine`.
    static void writeTexts(const std::string& versionLine) {
        // The markers belong in 956; the other numbers are fixed lines. The banner prints 956
        // before 955, so its output does not follow the numbers.
        hlx::test::writeMessageCatalogue(hlx::test::messageInstallDirectory(), "MRI2924", "hlxcomsg.dll",
                                         {{955, "line 955"},
                                          {956, versionLine},
                                          {961, "line 961"},
                                          {962, "line 962"},
                                          {964, "line 964"}});
    }

    // Call it before printing, so that the receiver is there to take the entries. The fixture owns
    // the receiver; a second call would replace it and leave the first reference dangling.
    hlx::test::DaemonReceiver& historyLog() {
        receiver_ = std::make_unique<hlx::test::DaemonReceiver>(kHistoryLog, "SvHstLogPool", 16 * 1024);
        EXPECT_TRUE(receiver_->ready());
        return *receiver_;
    }

    // What the banner prints to standard output.
    static std::string printed(ProductBanner& banner) {
        std::ostringstream out;
        // std::cout is redirected just around print() and gets its own buffer back before out is
        // destroyed; a buffer left in place would dangle.
        std::streambuf* previous = std::cout.rdbuf(out.rdbuf());
        banner.print();
        std::cout.rdbuf(previous);
        return out.str();
    }

    // Ends each text with a newline, so an empty text stands for a blank line in the expected
    // output.
    static std::string lines(const std::vector<std::string>& texts) {
        std::string out;
        for (const std::string& text : texts) out += text + "\n";
        return out;
    }

    std::unique_ptr<hlx::test::DaemonReceiver> receiver_;
};

TEST_F(ProductBannerTest, PrintsItsLinesInOrderAndLogsTheVersionLineAndTheDescription) {
    writeTexts("Version %1 Release %2 Modification %3");
    // Replacing one marker after another in the same text would turn the %2 of this value into R5
    // and give "Version V7R5 Release %2".
    theProductConfig.setVersion("V7%2");  // a marker inside a value is not replaced again
    hlx::test::DaemonReceiver& daemon = historyLog();
    ProductBanner banner("Data Transfer");
    banner.text = "Transfers data between the host and the workstation.";

    EXPECT_EQ(printed(banner), lines({"", "Velmora Client", "Version V7%2 Release R5 Modification M0",
                                      "Transfers data between the host and the workstation.", "line 955",
                                      "line 961", "line 962", "line 964", ""}));

    auto records = daemon.waitFor(2);
    // Ends the test if the number is wrong, since the loop below indexes two records.
    ASSERT_EQ(records.size(), 2u);
    const std::string user = hlx::os::currentUserName();
    const std::string logged[] = {"Version V7%2 Release R5 Modification M0",
                                  "Transfers data between the host and the workstation."};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].element.serviceType(), "SVMSG");
        EXPECT_EQ(records[i].element.productId(), "Velmora");
        EXPECT_EQ(records[i].element.componentId(), "Data Transfer");
        EXPECT_EQ(records[i].element.entryType(), 1u);  // class 0
        // A record holds two NUL-ended strings, the logged text and then the user name; both
        // terminators count in the comparison.
        EXPECT_EQ(records[i].bytes, logged[i] + '\0' + user + '\0');
    }
    EXPECT_EQ(daemon.refused(), 0u);
}

TEST_F(ProductBannerTest, TheDescriptionComesFromTheNamedLibraryWhenItsNumberIsSet) {
    // No "%2" (the release is left out) and a second "%1" that stays.
    writeTexts("Level %3 of %1, not %1");
    hlx::test::writeMessageCatalogue(hlx::test::messageInstallDirectory(), "MRI2924", "hlxtool.dll",
                                     {{7001, "Configures the connections."}});
    ProductBanner banner("Tool");
    // Filled so that the output shows the library's text winning over it once messageId is set.
    banner.text = "not printed";
    banner.messageLibrary = "hlxtool.dll";
    banner.messageId = 7001;

    // The number of a marker, not its place, picks the value: %3 gives M0 though it comes first,
    // and the first %1 becomes V7.
    EXPECT_EQ(printed(banner), lines({"", "Velmora Client", "Level M0 of V7, not %1", "Configures the connections.",
                                      "line 955", "line 961", "line 962", "line 964", ""}));
}

TEST_F(ProductBannerTest, ANewBannerPrintsAnEmptyDescription) {
    writeTexts("Version %1 Release %2 Modification %3");
    // A null name becomes an empty string. With number 0 the description is taken from text, which
    // is empty here, and its line is still printed as a blank one.
    ProductBanner banner(nullptr);
    EXPECT_EQ(banner.name, "");
    EXPECT_EQ(banner.messageId, 0u);

    EXPECT_EQ(printed(banner), lines({"", "Velmora Client", "Version V7 Release R5 Modification M0", "", "line 955",
                                      "line 961", "line 962", "line 964", ""}));
}

}  // namespace
