// The shell folders: where each lies (XDG rules, HLX_ROOT), creation with its modes, and the results.
#include "os/shell_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "os/process_identity.h"
#include "support/code_page_scope.h"
#include "support/environment_variables.h"
#include "support/test_root.h"

namespace {

using hlx::os::shGetFolderPathA;
using hlx::os::shGetFolderPathW;
using hlx::os::shellFolderPlace;

// Or'ed into a folder number to have a missing folder made; without it a missing folder gives
// kEFail.
constexpr int32_t kCreate = hlx::os::kCsidlFlagCreate;

class ShellFoldersTest : public hlx::test::TestRoot {
protected:
    // The stream truncates, so a second call replaces the earlier text. It is a temporary, closed
    // at the end of the statement, so the text is on disk before the next lookup.
    void writeUserDirs(const std::string& configHome, const std::string& text) {
        mkdirs(configHome);
        std::ofstream(configHome + "/user-dirs.dirs") << text;
    }
    // Makes each prefix of an absolute path in turn: "/a/b" gives "/a", then "/a/b". The search
    // starts at 1 to pass over the leading slash, and the round in which no slash is left takes
    // the whole path and ends the loop. Results of mkdir are ignored because prefixes that already
    // exist are expected.
    static void mkdirs(const std::string& path) {
        for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
            mkdir(path.substr(0, at).c_str(), 0700);
            if (at == std::string::npos) break;
        }
    }
    // Uses lstat, so a symbolic link would be reported as itself. The mask 07777 keeps the sticky
    // bit, which the 01777 check needs. If the call fails, the zeroed structure makes the result
    // 0.
    static uint32_t modeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    // Widens byte by byte, which is right for ASCII alone; tests with an accented letter append it
    // as a separate UTF-16 literal.
    static std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
};

TEST_F(ShellFoldersTest, PlacesLieUnderTheRoot) {
    hlx::test::EnvironmentVariables env;
    // These two point away from the root to show that neither is followed while a root is in
    // force.
    env.set("HOME", "/elsewhere");
    env.set("XDG_DATA_HOME", "/elsewhere/data");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlPersonal).path, root() + "/home");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlAppData).path, root() + "/home/.local/share");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlCommonDocuments).path, root() + "/machine/Documents");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlCommonAppData).path, root() + "/machine/AppData");
    EXPECT_FALSE(shellFolderPlace(hlx::os::kCsidlPersonal).common);
    EXPECT_TRUE(shellFolderPlace(hlx::os::kCsidlCommonDocuments).common);
    EXPECT_TRUE(shellFolderPlace(39).path.empty());  // a folder the stand-in does not know
}

TEST_F(ShellFoldersTest, DocumentsFollowUserDirs) {
    const std::string home = root() + "/home";
    // Where a line is refused, the expected path is the home folder itself, the same answer as
    // with no file. The second case joins several rules: leading blanks are allowed, \" becomes a
    // plain quote, the trailing slash is dropped and the final newline may be missing.
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", home + "/Docs"},
        {"  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Files\\\"/\"", home + "/My \"Files\""},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", home + "/B"},  // the last wins
        {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"relative\"\n", home + "/A"},  // invalid: skipped
        {"# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", home},
        {"XDG_DOCUMENTS_DIR=$HOME/Unquoted\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Unclosed\n", home},
        {"XDG_DOCUMENTS_DIRX=\"$HOME/Other\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", home},
        {"XDG_DOCUMENTS_DIR=\"${HOME}/x\"\n", home},
    };
    // The file changes between rounds within one process, so the lookup has to read it afresh on
    // each call.
    for (const Case& c : cases) {
        writeUserDirs(home + "/.config", c.text);
        EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlPersonal).path, c.expected) << c.text;
    }
}

TEST_F(ShellFoldersTest, WithoutARootTheXdgVariablesAndHomeAreRead) {
    hlx::test::EnvironmentVariables env;
    env.unset("HLX_ROOT");
    // The trailing slash must not survive: the expected paths have "/h", with no doubled slash
    // before "Dokumente".
    env.set("HOME", root() + "/h/");
    env.set("XDG_CONFIG_HOME", root() + "/cfg");
    env.set("XDG_DATA_HOME", root() + "/data");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlPersonal).path, root() + "/h");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlAppData).path, root() + "/data");
    writeUserDirs(root() + "/cfg", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlPersonal).path, root() + "/h/Dokumente");
    // The machine-wide folders follow neither HOME nor the XDG variables; without a root they have
    // a fixed place.
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlCommonDocuments).path, "/var/lib/velmora/Documents");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlCommonAppData).path, "/var/lib/velmora/AppData");

    // Relative XDG values are ignored.
    env.set("XDG_CONFIG_HOME", "cfg");
    env.set("XDG_DATA_HOME", "data");
    // The earlier file in "/cfg" still says Dokumente, so the answer Docs proves that the lookup
    // went back to .config under HOME.
    writeUserDirs(root() + "/h/.config", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlPersonal).path, root() + "/h/Docs");
    EXPECT_EQ(shellFolderPlace(hlx::os::kCsidlAppData).path, root() + "/h/.local/share");
}

TEST_F(ShellFoldersTest, CreatesMissingFoldersWithTheirModes) {
    // A strict mask makes the mode checks meaningful: plain mkdir calls would turn 0755 into 0700
    // and 01777 into 01700. The mask belongs to the whole process, so it is put back before the
    // checks; the calls between use EXPECT, which does not leave the test early.
    mode_t previous = umask(077);
    char16_t buffer[260];
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlAppData | kCreate, 0, 0, buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), wide(root() + "/home/.local/share"));
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlCommonDocuments | kCreate, 0, 0, buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), wide(root() + "/machine/Documents"));
    umask(previous);
    for (const char* dir : {"/home", "/home/.local", "/home/.local/share"}) {
        EXPECT_EQ(modeOf(root() + dir), 0700u) << dir;
    }
    EXPECT_EQ(modeOf(root() + "/machine"), 0755u);
    // The shared folder itself is writable by everyone, with the sticky bit keeping users from
    // removing each other's files, while its parent stays writable by the owner alone.
    EXPECT_EQ(modeOf(root() + "/machine/Documents"), 01777u);

    // An existing folder is left as it is.
    chmod((root() + "/machine/Documents").c_str(), 0750);
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlCommonDocuments | kCreate, 0, 0, buffer), 0u);
    EXPECT_EQ(modeOf(root() + "/machine/Documents"), 0750u);
}

TEST_F(ShellFoldersTest, ResultsOfFailures) {
    char16_t buffer[260] = u"stale";
    // Codes of the form 0x8007xxxx carry a Windows error in the low 16 bits: 0x80070006 is error
    // 6, invalid handle.
    struct Case {
        int32_t folder;
        uint32_t token;
        uint32_t type;
        uint32_t expected;
    } cases[] = {
        {hlx::os::kCsidlPersonal, 0, 0, hlx::os::kEFail},               // missing, not to be created
        {39 | kCreate, 0, 0, hlx::os::kEInvalidArg},                     // unknown folder
        {hlx::os::kCsidlPersonal | kCreate, 0, 2, hlx::os::kEInvalidArg},  // unknown type
        {hlx::os::kCsidlPersonal | kCreate, 7, 0, 0x80070006u},          // a token that names no user
    };
    for (const Case& c : cases) {
        // A non-zero first character is planted before each call, so finding the terminator there
        // proves that the failing call itself emptied the buffer.
        buffer[0] = u'x';
        EXPECT_EQ(shGetFolderPathW(0, c.folder, c.token, c.type, buffer), c.expected) << c.folder;
        EXPECT_EQ(buffer[0], u'\0');
    }
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlPersonal | kCreate, 0, 0, nullptr), hlx::os::kEInvalidArg);
    // A common folder ignores the token; the default type gives the current path.
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlCommonAppData | kCreate, 7, 1, buffer), 0u);

    // A file where the folder should be.
    std::ofstream(root() + "/home") << "x";
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlPersonal | kCreate, 0, 0, buffer), hlx::os::kEFail);
    // Here the file stands where a parent directory is needed, which gives a different code from
    // the case above, where it stands in place of the folder itself.
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlAppData | kCreate, 0, 0, buffer), 0x8007010Bu);  // 267
}

TEST_F(ShellFoldersTest, APathMustFitTheBuffer) {
    char16_t buffer[260];
    char narrow[260];
    const std::string home = root() + "/home";
    // Builds a path of exactly 259 characters, which with its terminator fills the 260 places.
    // With a home of 30 characters that is 30 + 1 + 228 = 259. The subtraction is unsigned, so
    // home must be shorter than 259.
    std::string fits = home + "/" + std::string(259 - home.size() - 1, 'd');
    std::string tooLong = fits + "e";
    ASSERT_EQ(fits.size(), 259u);
    writeUserDirs(home + "/.config", "XDG_DOCUMENTS_DIR=\"" + fits + "\"\n");
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlPersonal | kCreate, 0, 0, buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), wide(fits));
    EXPECT_EQ(shGetFolderPathA(0, hlx::os::kCsidlPersonal | kCreate, 0, 0, narrow), 0u);
    EXPECT_EQ(std::string(narrow), fits);
    writeUserDirs(home + "/.config", "XDG_DOCUMENTS_DIR=\"" + tooLong + "\"\n");
    // One character more needs 261 places. The low part 0xCE is 206, the Windows code for a file
    // name that is too long, and both forms leave an empty string.
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlPersonal | kCreate, 0, 0, buffer), 0x800700CEu);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(shGetFolderPathA(0, hlx::os::kCsidlPersonal | kCreate, 0, 0, narrow), 0x800700CEu);
    EXPECT_EQ(narrow[0], '\0');
    EXPECT_NE(access(tooLong.c_str(), F_OK), 0);  // nothing was created for it
}

TEST_F(ShellFoldersTest, TheAnsiFormUsesTheAnsiCodePage) {
    // The accented letter is byte E9 in code page 1252 but 82 in 437, so the narrow result tells
    // which of the two pages was used.
    hlx::test::CodePageScope pages(1252, 437);
    const std::string home = root() + "/home";
    writeUserDirs(home + "/.config", "XDG_DOCUMENTS_DIR=\"$HOME/Caf\xC3\xA9\"\n");  // UTF-8 on disk
    char narrow[260];
    char16_t buffer[260];
    EXPECT_EQ(shGetFolderPathA(0, hlx::os::kCsidlPersonal | kCreate, 0, 0, narrow), 0u);
    EXPECT_EQ(std::string(narrow), home + "/Caf\xE9");  // code page 1252
    // Works without the create flag because the narrow call above has already made the folder.
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlPersonal, 0, 0, buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), wide(home + "/Caf") + u"\u00E9");

    // A name on disk that is not UTF-8 cannot be handed back.
    writeUserDirs(home + "/.config", "XDG_DOCUMENTS_DIR=\"$HOME/Caf\xE9\"\n");
    // A lone E9 before the closing quote is an incomplete UTF-8 sequence; the call fails instead
    // of returning a name with a substitute character.
    EXPECT_EQ(shGetFolderPathW(0, hlx::os::kCsidlPersonal | kCreate, 0, 0, buffer), hlx::os::kEFail);
}

TEST(ProcessIdentity, TokenZeroIsTheCallingUser) {
    // Preset to an unlikely number, so a call that succeeds without storing an id is noticed.
    uint32_t uid = 12345;
    EXPECT_TRUE(hlx::os::userIdOfToken(0, &uid));
    EXPECT_EQ(uid, geteuid());
    EXPECT_FALSE(hlx::os::userIdOfToken(0x1234, &uid));
}

TEST(ProcessIdentity, UserAndModuleNamesFollowTheBufferRules) {
    std::string name = hlx::os::currentUserName();
    ASSERT_FALSE(name.empty());
    char buffer[300];
    // The size goes in as the room available and comes out as the length with the terminator. For
    // a name of 4 characters, success reports 5; offering 4 fails and reports the 5 that are
    // needed.
    uint32_t size = sizeof buffer;
    EXPECT_EQ(hlx::os::getUserNameA(buffer, &size), 1);
    EXPECT_EQ(std::string(buffer), name);
    EXPECT_EQ(size, name.size() + 1);
    size = static_cast<uint32_t>(name.size());
    EXPECT_EQ(hlx::os::getUserNameA(buffer, &size), 0);
    EXPECT_EQ(size, name.size() + 1);

    // Unlike the user name call, this one returns a length without the terminator.
    uint32_t length = hlx::os::getModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_EQ(std::string(buffer).size(), length);
    // Truncation fills the buffer: with room for 4 it stores 3 characters and a terminator, and
    // returns 4, the full size, as the sign that the path was cut.
    EXPECT_EQ(hlx::os::getModuleFileNameA(nullptr, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer).size(), 3u);
    EXPECT_EQ(hlx::os::getModuleFileNameA(reinterpret_cast<void*>(0x10), buffer, sizeof buffer), 0u);
}

}  // namespace
