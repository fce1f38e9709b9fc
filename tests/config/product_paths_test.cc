// The shell-folder steps of the product paths: the "Personal" fall-back, the user's shell folder with
// its debug texts, the user-data fall-back and the module and user names.
#include "config/product_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/try_stretch_path.h"
#include "entry/library_entry.h"
#include "os/debug_output.h"
#include "os/process_identity.h"
#include "os/registry.h"
#include "os/shell_folders.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

// Checks where a shell-folder path comes from and what stands in for it. NewUserSymPath joins the
// product folders to the user's shell folder and creates them; when that folder cannot be had, it
// takes the path built from the "Personal" value, returns the failure code and writes two debug
// lines. The tests write "Personal" straight to the registry through setPersonal, capture the
// debug text and keep the library flag at 1 unless they need the state before the entry.
constexpr char16_t kShellFolders[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class ProductPathsTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        wasInitialized_ = libraryInitialized.load();
        libraryInitialized.store(1);
        setDebugOutputCapture([this](std::string_view text) { debug_.emplace_back(text); });
    }
    void TearDown() override {
        setDebugOutputCapture({});
        libraryInitialized.store(wasInitialized_);
        TestRoot::TearDown();
    }
    // Writes "Personal" with the given type and UTF-16LE text (or raw bytes).
    static void setPersonal(uint32_t type, const std::u16string& text) {
        HKEY key = 0;
        // Creates the key when it is missing and opens it otherwise, so a test can call this once
        // per row.
        ASSERT_EQ(regCreateKeyExW(kHkeyCurrentUser, kShellFolders, nullptr, 0, reg::kAllAccess, nullptr, &key, nullptr), 0u);
        std::string bytes;
        for (char16_t unit : text) {
            // Low byte first: U+00E9 becomes E9 00. The terminator added after the loop counts in
            // the stored size.
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        bytes.append(2, '\0');
        ASSERT_EQ(regSetValueExW(key, u"Personal", type, reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size())),
                  0u);
        regCloseKey(key);
    }
    static uint32_t modeOf(const std::string& p) {
        struct stat st {};
        EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }

    uint8_t wasInitialized_ = 0;
    std::vector<std::string> debug_;
};

TEST_F(ProductPathsTest, PersonalFallBack) {
    char16_t buffer[260] = u"untouched";
    EXPECT_EQ(getPersonalShellFolderPathW(buffer), 2u);  // no key: the buffer stays
    EXPECT_EQ(std::u16string(buffer), u"untouched");

    // The added "/VYR/Velmora" has 12 characters. A value of 247 gives 259, which with the
    // terminator fills the 260 units exactly; 248 gives 260 and no longer fits. That value had
    // been read, so the buffer ends up empty, while one of 261 cannot be read at all and leaves
    // the buffer as it was. A slash at the end of the value is not doubled.
    struct Case {
        uint32_t type;
        std::u16string value;
        uint32_t rc;
        std::u16string expected;
    } cases[] = {
        {reg::kSz, u"/srv/docs", 0, u"/srv/docs/VYR/Velmora"},
        {reg::kExpandSz, u"/srv/docs/", 0, u"/srv/docs/VYR/Velmora"},
        {reg::kSz, u"", 0, u""},                       // nothing is appended to an empty value
        {reg::kDword, u"ab", 13, u"untouched"},         // not a string
        {reg::kSz, u"/" + std::u16string(246, u'p'), 0, u"/" + std::u16string(246, u'p') + u"/VYR/Velmora"},
        {reg::kSz, u"/" + std::u16string(247, u'p'), 234, u""},  // the joined path would not fit
        {reg::kSz, u"/" + std::u16string(260, u'p'), 234, u"untouched"},  // longer than the read buffer
    };
    for (const Case& c : cases) {
        setPersonal(c.type, c.value);
        // The buffer is filled anew for each row, so an emptied one can be told from one that was
        // not touched.
        std::u16string start = u"untouched";
        std::copy(start.begin(), start.end() + 1, buffer);
        EXPECT_EQ(getPersonalShellFolderPathW(buffer), c.rc) << c.value.size();
        EXPECT_EQ(std::u16string(buffer), c.expected) << c.value.size();
    }
}

TEST_F(ProductPathsTest, PersonalFallBackInTheAnsiCodePage) {
    // Code page 1252 has the accented letter as the single byte E9, which the narrow result must
    // hold.
    hlx::test::CodePageScope pages(1252, 437);
    setPersonal(reg::kSz, u"/docs/caf\u00E9");
    char buffer[260] = "untouched";
    EXPECT_EQ(getPersonalShellFolderPath(buffer), 0u);
    EXPECT_EQ(std::string(buffer), "/docs/caf\xE9/VYR/Velmora");
}

TEST_F(ProductPathsTest, UserSymPathIsTheShellFolderStretched) {
    char16_t buffer[260];
    EXPECT_EQ(NewUserSymPathW(kCsidlAppData, buffer, 0), 0u);
    std::string expected = root() + "/home/.local/share/VYR/Velmora";
    EXPECT_EQ(std::u16string(buffer), wide(expected));
    // The level above the last one must be private as well.
    EXPECT_EQ(modeOf(root() + "/home/.local/share/VYR"), 0700u);
    EXPECT_EQ(modeOf(expected), 0700u);
    char narrow[260];
    EXPECT_EQ(NewUserSymPath(kCsidlPersonal, narrow, 0), 0u);
    EXPECT_EQ(std::string(narrow), root() + "/home/VYR/Velmora");
    EXPECT_TRUE(debug_.empty());
}

TEST_F(ProductPathsTest, UserSymPathBeforeTheLibraryEntryIsEmpty) {
    libraryInitialized.store(0);
    char16_t buffer[260] = u"stale";
    // Here 0 does not mean that there is a path: the buffer is emptied, and its old text would
    // show if it were not.
    EXPECT_EQ(NewUserSymPathW(kCsidlPersonal, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], u'\0');
    char narrow[260] = "stale";
    EXPECT_EQ(NewUserSymPath(kCsidlPersonal, narrow, 0), 0u);
    EXPECT_EQ(narrow[0], '\0');
    struct stat st {};
    EXPECT_NE(lstat((root() + "/home").c_str(), &st), 0);  // nothing created
}

TEST_F(ProductPathsTest, UserSymPathFailureUsesPersonalAndSaysSo) {
    setPersonal(reg::kSz, u"/docs");
    char module[261];
    char user[50];
    getModuleAndUserName(module, user);
    for (bool wideForm : {true, false}) {
        debug_.clear();
        std::string result;
        uint32_t rc;
        if (wideForm) {
            char16_t buffer[260];
            rc = NewUserSymPathW(kCsidlPersonal, buffer, 77);  // a token that names no user
            result = std::string(buffer, buffer + std::char_traits<char16_t>::length(buffer));
        } else {
            char buffer[260];
            rc = NewUserSymPath(kCsidlPersonal, buffer, 77);
            result = buffer;
        }
        // Read as a signed 32-bit number, 0x80070006 is the -2147024890 in the debug text below.
        EXPECT_EQ(rc, 0x80070006u);
        EXPECT_EQ(result, "/docs/VYR/Velmora");
        ASSERT_EQ(debug_.size(), 2u);
        EXPECT_EQ(debug_[0], "NewUserSymPath: Unable to get SHGFP, rc = -2147024890. Instead using default "
                             "writable path: /docs/VYR/Velmora ");
        // The narrow form ends its second text with a newline, the wide form does not.
        EXPECT_EQ(debug_[1], std::string("(NewUserSymPath called from module ") + module + ", user is " + user + ")" +
                                 (wideForm ? "" : "\n"));
    }
}

TEST_F(ProductPathsTest, UserDataFallBackIsPrivate) {
    char16_t buffer[260];
    userDataFallbackPathW(buffer);
    EXPECT_EQ(std::u16string(buffer), wide(root() + "/user/VYR/Velmora"));
    EXPECT_EQ(modeOf(root() + "/user"), 0700u);
    EXPECT_EQ(modeOf(root() + "/user/VYR/Velmora"), 0700u);
}

TEST_F(ProductPathsTest, ModuleAndUserNames) {
    char module[261];
    char user[50];
    getModuleAndUserName(module, user);
    char expected[261];
    ASSERT_GT(getModuleFileNameA(nullptr, expected, sizeof expected), 0u);
    EXPECT_EQ(std::string(module), expected);
    // The user buffer takes 49 characters and the terminator; a longer name could not be compared
    // whole.
    ASSERT_LT(currentUserName().size(), 50u);
    EXPECT_EQ(std::string(user), currentUserName());
}

}  // namespace
