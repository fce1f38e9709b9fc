// The trust-store commands run through hlxCO_CreateProcessWithLogging against the real command tool:
// the argument vectors in the tool's order, the masked log, the conversion written beside the copy,
// and what the JDK's keytool reads of the result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comm/keydb/java_tool_commands.h"
#include "os/toolkit/jceks_store.h"
#include "support/test_root.h"

namespace hlx::test {
namespace {

// The tests look for this same password, in narrow form, in the tool's input and the log, so the
// literals there must change with it.
constexpr char16_t kPassword[] = u"mt862";

// Copies each char into one UTF-16 unit without decoding, so the result is right for ASCII text
// only.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Reads the bytes unchanged. A file that cannot be opened gives an empty string.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class JavaToolCommands : public TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        directories_.toolkitInstall = wide(HLX_TOOLKIT_DIR);
        directories_.clientInstall = wide(path("client"));
        log_ = wide(path("keyringdb.txt"));
    }

    // The directory has a name of its own so that its c_str() stays valid through the call.
    // Successive runs add to one log, so a test can check several of them at its end.
    uint32_t run(const ToolCommand& command) {
        const std::u16string directory = wide(root());
        return hlxCO_CreateProcessWithLogging(command, directory.c_str(), log_.c_str());
    }

    std::string makeAuthority(const std::string& leaf, const std::string& cn) {
        std::string ignored;
        // -nodes leaves the key unencrypted, so openssl asks for no passphrase. A failure here is
        // recorded but does not stop the helper, which still returns the path.
        EXPECT_EQ(runProgram("/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                                  "-nodes", "-keyout", path(leaf + ".key"), "-out", path(leaf + ".pem"),
                                                  "-subj", "/CN=" + cn, "-days", "30"}, &ignored), 0);
        return path(leaf + ".pem");
    }

    hlx::comm::JavaToolDirectories directories_;
    std::u16string log_;
};

TEST_F(JavaToolCommands, ArgumentsFollowTheToolsOrderAndTheShownLineMasksThePassword) {
    const ToolCommand add = hlx::comm::certificateCommand(
        directories_, hlx::comm::addAction(u"/tmp/ca.der", u"He said \"x\" CA"), u"/data/hlxssljavaca.jck", kPassword);
    EXPECT_EQ(add.program, std::string(HLX_TOOLKIT_DIR) + "/bin/tsq7cmd");
    // Each value is one element of the vector, so the quotes inside the label need no escaping and
    // cannot split it. The "-" after -pw stands where the password would be; the password itself
    // travels in the input.
    EXPECT_EQ(add.arguments, (std::vector<std::string>{"-jh", path("client") + "/jre", "-cert", "-add", "-file",
                                                        "/tmp/ca.der", "-label", "He said \"x\" CA", "-db",
                                                        "/data/hlxssljavaca.jck", "-pw", "-"}));
    // The shown line puts quotes around the paths and the label but leaves the label's own quotes
    // as they are, so it is text to read and cannot be split back into arguments. The two blanks
    // before -db are part of the expected text.
    EXPECT_EQ(add.shown, "\"" + add.program + "\" -jh \"" + path("client") +
                             "/jre\" -cert -add -file \"/tmp/ca.der\" -label \"He said \"x\" CA\"  -db "
                             "\"/data/hlxssljavaca.jck\" -pw ********");
    // The newline ends the password line that the tool reads from its standard input.
    EXPECT_EQ(add.input, "mt862\n");
    const ToolCommand convert = hlx::comm::conversionCommand(directories_, u"/data/copy.kdb", kPassword, u"jceks");
    EXPECT_EQ(convert.arguments, (std::vector<std::string>{"-jh", path("client") + "/jre", "-keydb", "-convert", "-db",
                                                            "/data/copy.kdb", "-pw", "-", "-old_format", "cms",
                                                            "-new_format", "jceks"}));
    EXPECT_EQ(convert.shown.find("mt862"), std::string::npos);
}

TEST_F(JavaToolCommands, ConvertAddAndListThroughTheLoggedRun) {
    const std::string kdb = path("copy.kdb");
    const std::string input = "mt862\n";
    ASSERT_EQ(runProgramWithInput(std::string(HLX_TOOLKIT_DIR) + "/bin/tsq7cmd",
                                  {"-keydb", "-create", "-db", kdb, "-pw", "-"}, &input), 0);
    // makeAuthority runs while the argument list is being built, so the certificate file exists
    // before the tool starts.
    ASSERT_EQ(runProgramWithInput(std::string(HLX_TOOLKIT_DIR) + "/bin/tsq7cmd",
                                  {"-cert", "-add", "-db", kdb, "-file", makeAuthority("root", "Root"), "-label",
                                   "Root CA - 1", "-pw", "-"}, &input), 0);

    ASSERT_EQ(run(hlx::comm::conversionCommand(directories_, wide(kdb), kPassword, u"jceks")), 0u);
    // The converted name keeps the stem and changes the ending: copy.kdb gives copy.jck in the
    // same directory.
    const std::string converted = tsq::convertedStorePathFor(kdb);
    EXPECT_EQ(converted, path("copy.jck"));
    const std::string store = path("hlxssljavaca.jck");
    // The rename moves the converted store to the name used by the commands below, which would
    // otherwise find no store there.
    ASSERT_EQ(::rename(converted.c_str(), store.c_str()), 0);

    const std::string quotedCert = makeAuthority("quoted", "Quoted");
    ASSERT_EQ(run(hlx::comm::certificateCommand(directories_, hlx::comm::addAction(wide(quotedCert), u"A \"quoted\" CA"),
                                                wide(store), kPassword)),
              0u);
    ASSERT_EQ(run(hlx::comm::certificateCommand(directories_, hlx::comm::listAction(), wide(store), kPassword)), 0u);
    // The run with the wrong password comes last because the check of the log's end below expects
    // its rc=1.
    EXPECT_EQ(run(hlx::comm::certificateCommand(directories_, hlx::comm::listAction(), wide(store), u"wrong")), 1u);

    const std::string log = contentOf(path("keyringdb.txt"));
    // The listing shows labels in lower case and in the order they were added: "Root CA - 1"
    // appears as "root ca - 1".
    EXPECT_NE(log.find("root ca - 1\na \"quoted\" ca\n"), std::string::npos) << log;
    EXPECT_NE(log.find("-pw ********\n"), std::string::npos);
    EXPECT_EQ(log.find("mt862"), std::string::npos);
    // The closing line is 24 characters long: 18 asterisks, the five of " rc=1" and the newline.
    EXPECT_EQ(log.substr(log.size() - 24), "****************** rc=1\n");

    std::string listed;
    ASSERT_EQ(runProgram("/usr/bin/keytool", {"-list", "-storetype", "jceks", "-keystore", store, "-storepass", "mt862"},
                         &listed), 0);
    // keytool prints a comma and a blank after the alias, so finding them right behind "ca" shows
    // that the label was not cut at a quote.
    EXPECT_NE(listed.find("a \"quoted\" ca, "), std::string::npos) << listed;
    EXPECT_NE(listed.find("root ca - 1, "), std::string::npos) << listed;
}

}  // namespace
}  // namespace hlx::test
