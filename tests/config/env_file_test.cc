// The environment export file against an independent reader and writer (env_file_reference.py, from
// the layout alone), in both forms and in the ANSI form under two code pages; the registry-tree calls
// over file handles; refused and damaged files.
#include "config/pi_ui_env_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "config/env_file_support.h"
#include "config/registry_primitives.h"
#include "config/pi_ui_key_tree.h"
#include "os/file_handles.h"
#include "os/registry.h"
#include "os/win_errors.h"
#include "platform/trace_capture.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using namespace hlx::test::envfile;
namespace ef = hlx::config::envfile;

struct FormCase {
    // Both form names have four letters. The tests rely on this where they widen form to form + 4
    // and where they replace one name by the other inside a spec.
    const char* form;
    uint32_t codePage;
    // The ANSI cases need texts that their code page can express, or the round trip would lose
    // characters. In 932 the text mixes widths: its five units take 8 bytes, two for each of the
    // three kanji and one each for the space and the half-width letter.
    std::u16string text;  // a text of the code page
};

const std::vector<FormCase>& formCases() {
    static const std::vector<FormCase> cases = {
        {"wide", 1252, u"V\u00e4lue \u20ac \u65e5\u672c \U0001F600"},
        {"ansi", 1252, u"V\u00e4lue \u20ac"},
        {"ansi", 932, u"\u65e5\u672c\u8a9e \uff76"},
    };
    return cases;
}

class EnvFileTest : public hlx::test::TestRoot {
protected:
    std::u16string widePath(const std::string& leaf) {
        std::string p = path(leaf);
        // Widens byte by byte, which is right only for ASCII paths.
        return std::u16string(p.begin(), p.end());
    }
    std::vector<std::string> registryLines(const std::u16string& environment) {
        std::vector<std::string> lines;
        dumpKey(kHkeyCurrentUser, environmentKey(environment), 0, &lines);
        return lines;
    }
    // The form of an environment file can be told from its first eight bytes. For a bare registry
    // tree the caller states it, which is what wideTree does.
    std::string referenceRead(const std::string& file, uint32_t codePage, bool wideTree = false) {
        std::string output;
        std::vector<std::string> args{"read", file, std::to_string(codePage)};
        if (wideTree) args.push_back("wide");
        // An EXPECT and not an ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(runReference(args, &output), 0);
        return output;
    }
    std::string referenceWrite(const std::string& spec, const std::string& leaf) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the spec before the script opens it.
        std::ofstream(path(leaf + ".json")) << spec;
        EXPECT_EQ(runReference({"write", path(leaf + ".json"), path(leaf)}, nullptr), 0);
        return path(leaf);
    }
    // Lists the entries of "out", which must exist by then. Names are sorted because readdir
    // promises no order; "." and ".." are in the list too, which does no harm when two listings
    // are compared.
    std::vector<std::string> directory() {
        std::vector<std::string> names;
        DIR* dir = opendir(path("out").c_str());
        while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(EnvFileTest, ReferenceFilesImportIntoTheRegistryAsTheReferenceReadsThem) {
    for (const auto& c : formCases()) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.codePage));
        hlx::test::CodePageScope pages(c.codePage, 437);
        // Both ANSI cases get the name "Golden ansi", so the second import lands on the keys of
        // the first. The dump still matches, because both trees have the same key and value names
        // and each value is overwritten.
        std::u16string name = u"Golden " + std::u16string(c.form, c.form + 4);
        std::string file = referenceWrite(environmentSpec(c.form, c.codePage, name, c.text), "golden.env");
        std::vector<std::string> errors;
        // The expected lines come from the reference's reading of the file and not from the spec,
        // so both sides of the comparison are in the same notation.
        std::vector<std::string> expected = contentLines(referenceRead(file, c.codePage), &errors);
        // The message is evaluated only when the check fails, so front() isn't called on an empty
        // list.
        EXPECT_TRUE(errors.empty()) << errors.front();
        std::u16string fileName = widePath("golden.env");
        ASSERT_EQ(importEnvironmentFromFileW(fileName.c_str()), 0u);
        EXPECT_EQ(registryLines(name), expected);

        // Starts at 7, which is neither of the two answers, so a query that left it untouched
        // would be noticed.
        uint32_t exists = 7;
        char16_t found[kQueryNameUnits];
        ASSERT_EQ(queryEnvironmentFileW(fileName.c_str(), found, &exists), 0u);
        EXPECT_EQ(std::u16string(found), name);
        EXPECT_EQ(exists, 1u);
    }
}

TEST_F(EnvFileTest, ExportsReadByTheReferenceHoldTheRegistryTree) {
    for (const auto& c : formCases()) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.codePage));
        hlx::test::CodePageScope pages(c.codePage, 437);
        // The code page is part of the name, so the two ANSI cases export from separate keys.
        std::u16string name = u"Export " + std::u16string(c.form, c.form + 4) + (c.codePage == 932 ? u"932" : u"1252");
        makeEnvironment(name, c.text);
        bool isWide = std::string(c.form) == "wide";
        if (isWide) {
            ASSERT_EQ(exportEnvironmentToFileW(name.c_str(), widePath("out.env").c_str()), 0u);
        } else {
            // The ANSI front: both names in the ANSI code page.
            std::string ansiName;
            ASSERT_TRUE(ef::wideToAnsi(name, &ansiName));
            ASSERT_EQ(exportEnvironmentToFile(ansiName.c_str(), path("out.env").c_str()), 0u);
        }
        // The lines from the file are compared with a dump of the live registry, which makes the
        // registry and not the spec the measure of an export.
        std::string output = referenceRead(path("out.env"), c.codePage);
        std::vector<std::string> errors;
        EXPECT_EQ(contentLines(output, &errors), registryLines(name));
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(lineStarting(output, "header"), "header " + std::string(c.form) + " 2 " + utf8(name) + " 0");
        // The fields are the root, the number of top-level records, the longest record name
        // counted with its NUL, and the limit for class names. The damaged-file cases change the
        // same four numbers at offsets 24 to 36.
        EXPECT_EQ(lineStarting(output, "tree"),
                  "tree 80000001 1 " + std::to_string(environmentKey(name).size() + 1) + " 261");

        std::vector<uint8_t> bytes = readFileBytes(path("out.env"));
        ASSERT_GE(bytes.size(), 8u);
        // The lengths are given because the marks contain NULs, at which a plain C string would
        // end. The two forms already differ in the seventh byte.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8),
                  isWide ? std::string("HLXENVW\0", 8) : std::string("HLXENV\0\0", 8));
    }
}

TEST_F(EnvFileTest, AnsiFormStoresTextsWithoutTheirNulAndReadsThemBackWithIt) {
    hlx::test::CodePageScope pages(1252, 437);
    makeEnvironment(u"Ansi", u"V\u00e4lue");
    ASSERT_EQ(exportEnvironmentToFile("Ansi", path("a.env").c_str()), 0u);
    std::vector<uint8_t> bytes = readFileBytes(path("a.env"));
    // "Text" = "Välue": length 5 in 1252, no NUL; the empty list is two NUL bytes.
    std::string all(bytes.begin(), bytes.end());
    // 18 bytes: the name with its NUL (5), the type (4), the length (4) and five characters. The
    // count has to be passed, as the pattern contains NULs.
    EXPECT_NE(all.find(std::string("Text\0\x01\0\0\0\x05\0\0\0V\xe4lue", 18)), std::string::npos);
    EXPECT_NE(all.find(std::string("Empty list\0\x07\0\0\0\x02\0\0\0\0\0", 21)), std::string::npos);
    // The default value's name has the length 1.
    EXPECT_NE(all.find(std::string("\x01\0\0\0\0\x01\0\0\0\x07\0\0\0default", 20)), std::string::npos);

    std::vector<std::string> before = registryLines(u"Ansi");
    // With the key gone, the tree found after the import can only have come from the file. The
    // dump shows the data as hex, so a NUL that wasn't put back would make the lines differ.
    ASSERT_EQ(deleteKeyTreeW(kHkeyCurrentUser, environmentKey(u"Ansi").c_str()), 0u);
    ASSERT_EQ(importEnvironmentFromFile(path("a.env").c_str()), 0u);
    EXPECT_EQ(registryLines(u"Ansi"), before);
}

// A small wide file of the environment "H": the value A = "x" and the sub-key S with B = 5, and the
// offsets of its fields.
struct SmallFile {
    std::vector<uint8_t> bytes;
    // The header is 24 bytes only because the name is "H": 16 bytes up to the name, 4 for the
    // letter and its NUL, and 4 after it. A longer name would move every offset here.
    size_t topName = 44;  // after the header (24 bytes) and the tree header (16) and the name length
    // Offset of the length of the top key's class, with the class text behind it.
    size_t topClass = 0;
    // Start of nine 32-bit numbers. The cases below use the sub-key count at +0, the sub-key name
    // and class limits at +4 and +8, the value count at +12, and the value name and data limits at
    // +16 and +20.
    size_t topNumbers = 0;
    // Start of value A: the name length at +0, the name at +4, the type at +8, the data length at
    // +12 and the data at +16.
    size_t firstValue = 0;
    // Offset of the record of S. SetUp uses it to check that the file is long enough to hold all
    // the offsets before it.
    size_t subKey = 0;
};

// Backslashes are escaped once for C++ and once for JSON, so four of them stand for one in the
// path. The path must equal environmentKey(u"H"), because the offsets are computed from that key's
// length.
const char* kSmallSpec =
    "{\"form\":\"wide\",\"environment\":\"H\",\"records\":[{\"name\":"
    "\"Software\\\\VYR\\\\Velmora Quenda\\\\CurrentVersion\\\\Environments\\\\H\","
    "\"values\":[[\"A\",1,\"x\"]],\"subkeys\":[{\"name\":\"S\",\"values\":[[\"B\",4,5]]}]}]}";

class EnvFileHostileTest : public EnvFileTest {
protected:
    void SetUp() override {
        EnvFileTest::SetUp();
        small_.bytes = readFileBytes(referenceWrite(kSmallSpec, "small.env"));
        // Units of the top key's name with its NUL. The path in the spec has 57 characters, so k
        // is 58, the class lies at 44 + 116 = 160, the numbers at 166, the first value at 202 and
        // S at 222.
        size_t k = environmentKey(u"H").size() + 1;
        small_.topClass = small_.topName + 2 * k;
        // Four bytes of class length and two for the NUL of the empty class.
        small_.topNumbers = small_.topClass + 4 + 2;
        small_.firstValue = small_.topNumbers + 36;
        // Five fields of four bytes: the name length, "A" with its NUL, the type, the data length,
        // and "x" with its NUL.
        small_.subKey = small_.firstValue + 4 + 4 + 4 + 4 + 4;
        ASSERT_GT(small_.bytes.size(), small_.subKey);
    }
    // Writes the file anew for each call and gives back the import's code. Keys that earlier
    // imports made stay, so a test that checks what was written deletes the environment first.
    uint32_t importBytes(const std::vector<uint8_t>& bytes) {
        writeFileBytes(path("hostile.env"), bytes);
        return importEnvironmentFromFileW(widePath("hostile.env").c_str());
    }
    // The argument is empty for the environment itself, or begins with a backslash for a key below
    // it.
    bool keyExists(const std::u16string& below) {
        HKEY key = 0;
        if (regOpenKeyExW(kHkeyCurrentUser, (environmentKey(u"H") + below).c_str(), 0, reg::kRead, &key) != 0) {
            return false;
        }
        regCloseKey(key);
        return true;
    }
    // Gives 0 both for a missing key and for one without values; the truncation test therefore
    // asks keyExists as well.
    uint32_t valueCount(const std::u16string& below) {
        HKEY key = 0;
        RegKeyInfo info;
        if (regOpenKeyExW(kHkeyCurrentUser, (environmentKey(u"H") + below).c_str(), 0, reg::kRead, &key) != 0) return 0;
        regQueryInfoKeyW(key, nullptr, nullptr, &info);
        regCloseKey(key);
        return info.values;
    }
    SmallFile small_;
};

// The undamaged file has to import, or the refusals in the tests below would prove nothing about
// the changed fields.
TEST_F(EnvFileHostileTest, TheSmallFileImports) {
    ASSERT_EQ(importBytes(small_.bytes), 0u);
    EXPECT_EQ(valueCount(u""), 1u);
    EXPECT_EQ(valueCount(u"\\S"), 1u);
}

TEST_F(EnvFileHostileTest, DamagedFieldsAreRefusedAndWhatCameBeforeStays) {
    struct Case {
        const char* what;
        size_t offset;
        // Written over four bytes, lowest byte first. The word 0x0058574E at offset 4 puts "NWX"
        // and a NUL there, which turns the mark HLXENVW into HLXENWX.
        uint32_t word;
        uint32_t rc;
        bool topKeyMade;  // the fault lies after the top-level key was made
    };
    const SmallFile& f = small_;
    // The last column follows the order of the checks. The header, the tree header and the limits
    // of the top record are judged before the key is made, so a limit above its cap leaves nothing
    // behind. A single value or sub-key that exceeds its limit is met only later, when the key
    // exists. Text lengths count units, so 0x7FFFFFFF comes near 4 GiB once doubled, while data
    // lengths count bytes.
    const std::vector<Case> cases = {
        {"magic", 0, 0x4E454C58, 13, false},  // "XLEN"
        {"magic of another text", 4, 0x0058574E, 13, false},
        {"version 1", 8, 1, 13, false},
        {"version 3", 8, 3, 13, false},
        {"empty name", 12, 0, 13, false},
        {"name longer than a key name", 12, 300, 13, false},
        {"name length near 4 GiB", 12, 0x7FFFFFFF, 13, false},
        {"name without its NUL", 16, 0x00780048, 13, false},
        {"root HKLM", 24, 0x80000002, 13, false},
        {"root not predefined", 24, 0x12345678, 13, false},
        {"no top-level record", 28, 0, 13, false},
        {"two top-level records", 28, 2, 13, false},
        {"name limit beyond its cap", 32, 0x7FFFFFFF, 13, false},
        {"top name beyond the name limit", 40, 200, 13, false},
        {"top-level key outside the environment", f.topName, 0x00500053, 13, false},  // "SP"
        {"class beyond the class limit", f.topClass, 262, 13, false},
        {"sub-key class limit beyond its cap", f.topNumbers + 8, 0x7FFFFFFF, 13, false},
        {"value name limit beyond its cap", f.topNumbers + 16, 0x7FFFFFFF, 13, false},
        {"value data limit beyond its cap", f.topNumbers + 20, 0x7FFFFFFF, 13, false},
        {"value name beyond its limit", f.topNumbers + 16, 1, 13, true},
        {"value data beyond its limit", f.firstValue + 12, 6, 13, true},
        {"value data length near 4 GiB", f.firstValue + 12, 0xFFFFFFF0, 13, true},
        {"value name without its NUL", f.firstValue + 4, 0x00410041, 13, true},
        {"more values than the file holds", f.topNumbers + 12, 0x7FFFFFFF, 0, true},  // 0: any error
        {"more sub-keys than the file holds", f.topNumbers, 0x7FFFFFFF, 38, true},
        {"sub-key name beyond its limit", f.topNumbers + 4, 1, 13, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left, so the check of the top key speaks of this import
        // alone. The result is ignored, as there may be nothing to delete.
        deleteKeyTreeW(kHkeyCurrentUser, environmentKey(u"H").c_str());
        std::vector<uint8_t> bytes = f.bytes;
        ASSERT_LE(c.offset + 4, bytes.size());
        for (int i = 0; i < 4; ++i) bytes[c.offset + i] = static_cast<uint8_t>(c.word >> (8 * i));
        uint32_t rc = importBytes(bytes);
        // With the value count raised, the reader goes on past A and takes the record of S for
        // another value. Which check stops it depends on those bytes, so only failure is asked
        // for.
        if (c.rc == 0) {
            EXPECT_NE(rc, 0u);
        } else {
            EXPECT_EQ(rc, c.rc);
        }
        EXPECT_EQ(keyExists(u""), c.topKeyMade);
    }
}

TEST_F(EnvFileHostileTest, TruncationAtEveryOffsetFailsAndKeepsWhatWasWritten) {
    for (const char* form : {"wide", "ansi"}) {
        SCOPED_TRACE(form);
        std::string spec = kSmallSpec;
        // Replaces the first "wide", which is the value of "form"; the rest of the spec serves
        // both forms.
        spec.replace(spec.find("wide"), 4, form);
        std::vector<uint8_t> whole = readFileBytes(referenceWrite(spec, "trunc.env"));
        for (size_t size = 0; size < whole.size(); ++size) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
            // The cuts are read from memory, which spares writing a file for each length. The loop
            // stops one short of the whole size, since the complete file would import.
            hlx::config::envfile::MemorySource source(part);
            PiUiEnvFile file;
            uint32_t rc = file.importEnvironment(source);
            ASSERT_NE(rc, 0u) << "cut at " << size;
            EXPECT_TRUE(rc == 38 || rc == 13) << "cut at " << size << ": " << rc;
        }
        // A file cut inside its sub-key keeps the top-level key and its value.
        deleteKeyTreeW(kHkeyCurrentUser, environmentKey(u"H").c_str());
        // The file ends with B's data length and its data, four bytes each. Without the last six,
        // two bytes of the length remain: S has been made by then, but B can't be set.
        std::vector<uint8_t> cut(whole.begin(), whole.end() - 6);
        EXPECT_EQ(importBytes(cut), 38u);
        EXPECT_EQ(valueCount(u""), 1u);
        EXPECT_TRUE(keyExists(u"\\S"));
        EXPECT_EQ(valueCount(u"\\S"), 0u);
    }
}

TEST_F(EnvFileTest, QueryGivesTheNameAndWhetherTheEnvironmentExists) {
    std::string file = referenceWrite(kSmallSpec, "q.env");
    std::u16string fileName = widePath("q.env");
    char16_t name[kQueryNameUnits];
    char ansiName[kQueryNameUnits];
    uint32_t exists = 7;
    ASSERT_EQ(queryEnvironmentFileW(fileName.c_str(), name, &exists), 0u);
    EXPECT_EQ(std::u16string(name), u"H");
    // The query reports on the environment without making it, so the answer is 0 here and turns to
    // 1 only after makeEnvironment.
    EXPECT_EQ(exists, 0u);
    makeEnvironment(u"H", u"x");
    ASSERT_EQ(queryEnvironmentFile(file.c_str(), ansiName, &exists), 0u);
    EXPECT_STREQ(ansiName, "H");
    EXPECT_EQ(exists, 1u);
    EXPECT_EQ(queryEnvironmentFileW(widePath("missing.env").c_str(), name, &exists), 2u);
}

TEST_F(EnvFileTest, QueryRefusesANameLongerThanItsBuffer) {
    // The first two lengths lie on either side of the limit. A name fits when it's shorter than
    // kQueryNameUnits, which leaves one unit for the NUL.
    for (size_t length : {100u, 101u, 255u}) {
        SCOPED_TRACE(length);
        // The file has no records at all, and the query still succeeds for a name that fits. An
        // import would refuse such a file, as the case without a top-level record shows.
        std::string spec = std::string("{\"form\":\"wide\",\"environment\":\"") + std::string(length, 'e') +
                           "\",\"records\":[]}";
        std::u16string fileName = widePath("long.env");
        referenceWrite(spec, "long.env");
        // Eight units beyond the promised size are filled with a mark. The first of them is
        // checked after the calls, so a write past kQueryNameUnits is noticed on success and on
        // refusal alike.
        std::vector<char16_t> name(kQueryNameUnits + 8, u'#');
        std::vector<char> ansiName(kQueryNameUnits + 8, '#');
        uint32_t exists = 7;
        uint32_t expected = length < kQueryNameUnits ? 0 : 13;
        EXPECT_EQ(queryEnvironmentFileW(fileName.c_str(), name.data(), &exists), expected);
        EXPECT_EQ(queryEnvironmentFile(path("long.env").c_str(), ansiName.data(), &exists), expected);
        EXPECT_EQ(name[kQueryNameUnits], u'#');
        EXPECT_EQ(ansiName[kQueryNameUnits], '#');
        if (expected == 0) {
            EXPECT_EQ(std::u16string(name.data()).size(), length);
        }
    }
}

TEST_F(EnvFileTest, AFailedExportLeavesTheTargetAsItWas) {
    ASSERT_EQ(mkdir(path("out").c_str(), 0700), 0);
    writeFileBytes(path("out/keep.env"), {'o', 'l', 'd'});
    std::vector<std::string> before = directory();
    // The source key doesn't exist, so the export fails with 2, and the file that was there before
    // must keep its content.
    EXPECT_EQ(exportEnvironmentToFileW(u"Nowhere", widePath("out/keep.env").c_str()), 2u);
    EXPECT_EQ(readFileBytes(path("out/keep.env")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(exportEnvironmentToFileW(u"Nowhere", widePath("out/new.env").c_str()), 2u);
    // Both the environment and the directory are missing, so the test asks for a failure without
    // saying which one is reported.
    EXPECT_NE(exportEnvironmentToFileW(u"Nowhere", widePath("out/no-dir/x.env").c_str()), 0u);
    EXPECT_EQ(directory(), before);  // no temporary file stays

    makeEnvironment(u"Here", u"x");
    ASSERT_EQ(exportEnvironmentToFileW(u"Here", widePath("out/keep.env").c_str()), 0u);
    // The old content began with "o"; an "H" is the first letter of the mark of an environment
    // file. The listing after it shows that the file was replaced under its own name and nothing
    // else was left beside it.
    EXPECT_EQ(readFileBytes(path("out/keep.env"))[0], 'H');
    EXPECT_EQ(directory(), before);
}

TEST_F(EnvFileTest, RegistryTreesTravelThroughCallerHandlesInBothForms) {
    makeEnvironment(u"Tree", u"V\u00e4lue");
    std::u16string sub = environmentKey(u"Tree");
    // Narrows unit by unit, which works because this path is plain ASCII.
    std::string ansiSub(sub.begin(), sub.end());
    std::vector<std::string> before = registryLines(u"Tree");
    for (bool wideForm : {true, false}) {
        for (bool whole : {false, true}) {
            SCOPED_TRACE(std::string(wideForm ? "wide" : "ansi") + (whole ? " whole tree" : " sub-tree"));
            uint32_t out = createFile(path("tree.bin"), kFileGenericWrite, kCreateAlways);
            ASSERT_NE(out, kInvalidHandleValue);
            // The whole tree below the root is asked for by an empty sub-key in the wide call and
            // by a null one in the ANSI call.
            uint32_t rc = wideForm ? exportRegistryTreeW(out, kHkeyCurrentUser, whole ? u"" : sub.c_str())
                                   : exportRegistryTree(out, kHkeyCurrentUser, whole ? nullptr : ansiSub.c_str());
            ASSERT_EQ(rc, 0u);
            // The handle stays open and usable.
            uint32_t written = 0;
            // The tail lands directly behind the tree, which shows that the export left the
            // position at its end. It also serves as the marker for the read position after the
            // import.
            EXPECT_TRUE(writeFile(out, "tail", 4, &written));
            closeHandle(out);

            std::string output = referenceRead(path("tree.bin"), 1252, wideForm);
            std::vector<std::string> errors;
            std::vector<std::string> lines = contentLines(output, &errors);
            ASSERT_EQ(errors.size(), 1u);  // the tail
            EXPECT_NE(errors[0].find("4 bytes after the tree"), std::string::npos) << errors[0];
            // A whole-tree export also lists the keys above the environment, so its lines can't
            // equal the dump. That case is judged by the dump after the import.
            if (!whole) {
                EXPECT_EQ(lines, before);
            }

            // Deletes all of Software and not only the environment, so the import must also make
            // the keys on the way to it. Each round restores the tree, which the next one exports
            // again.
            ASSERT_EQ(deleteKeyTreeW(kHkeyCurrentUser, u"Software"), 0u);
            uint32_t in = createFile(path("tree.bin"), kFileGenericRead, kOpenExisting);
            ASSERT_EQ(importRegistryTree(in, wideForm ? 1 : 0), 0u);
            // The import read the tree and no further.
            char tail[4] = {};
            // The handle goes on from where the import stopped. An import that read ahead, even by
            // one byte, would leave fewer than the four bytes of "tail".
            uint32_t got = 0;
            EXPECT_TRUE(readFile(in, tail, 4, &got));
            EXPECT_EQ(std::string(tail, got), "tail");
            closeHandle(in);
            EXPECT_EQ(registryLines(u"Tree"), before);
        }
    }
}

TEST_F(EnvFileTest, TreeImportAcceptsOnlyPredefinedRoots) {
    // Two of these have the high bit of the predefined handles, so that bit alone doesn't make a
    // root acceptable. A null environment in the spec gives a bare tree, the input
    // importRegistryTree expects.
    for (uint32_t root : {0x00000000u, 0x80000000u, 0x80000004u, 0x12345678u}) {
        SCOPED_TRACE(root);
        std::string spec = "{\"form\":\"wide\",\"environment\":null,\"root\":" + std::to_string(root) +
                           ",\"records\":[{\"name\":\"Software\\\\Planted\"}]}";
        referenceWrite(spec, "root.bin");
        uint32_t in = createFile(path("root.bin"), kFileGenericRead, kOpenExisting);
        EXPECT_EQ(importRegistryTree(in, 1), 13u);
        closeHandle(in);
    }
}

TEST_F(EnvFileTest, ABranchBelowAVolatileKeyIsSkippedAndTheImportGoesOn) {
    HKEY volatileKey = 0;
    ASSERT_EQ(regCreateKeyExW(kHkeyCurrentUser, u"Software", nullptr, 0, reg::kAllAccess, nullptr, &volatileKey,
                              nullptr),
              0u);
    regCloseKey(volatileKey);
    // A key that is to be stored can't be made below a volatile one. The import of Child therefore
    // fails with 1021, which sets off the chain of failures this test looks at.
    ASSERT_EQ(regCreateKeyExW(kHkeyCurrentUser, u"Software\\Vol", nullptr, reg::kOptionVolatile, reg::kAllAccess,
                              nullptr, &volatileKey, nullptr),
              0u);
    regCloseKey(volatileKey);
    std::string spec =
        "{\"form\":\"wide\",\"environment\":null,\"records\":["
        "{\"name\":\"Software\\\\Vol\\\\Child\",\"values\":[[\"V\",4,1]],\"subkeys\":[{\"name\":\"Deeper\"}]},"
        "{\"name\":\"Software\\\\After\",\"values\":[[\"W\",4,2]]}]}";
    referenceWrite(spec, "vol.bin");
    hlx::test::TraceCapture trace;
    uint32_t in = createFile(path("vol.bin"), kFileGenericRead, kOpenExisting);
    // The result is 0 although a whole branch failed. The values and sub-keys of that branch are
    // still read from the file, or the reader wouldn't stand at the start of the record for After.
    EXPECT_EQ(importRegistryTree(in, 1), 0u);
    closeHandle(in);
    std::vector<std::string> lines;
    dumpKey(kHkeyCurrentUser, u"Software", 0, &lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"key 0 Software | ", "key 1 After | ", "value W | 4 | 02000000",
                                               "key 1 Vol | "}));
    // Child fails with 1021, and what belongs to it fails with 6 because there is no key to write
    // to. These calls are traced all the same, so a skipped branch can be followed in the trace.
    EXPECT_EQ(trace.of("Configuration"),
              (std::vector<std::string>{
                  "PiUiKey::Create, key='HKCU\\...\\Software\\Vol\\Child', rc=1021 (reg write failures IGNORED)",
                  "   PiUiValue::Set, attr='V', rc=6 (reg write failures IGNORED), value=1",
                  "PiUiKey::Create, key='HKCU\\...\\...\\Deeper', rc=6 (reg write failures IGNORED)",
                  "PiUiKey::Create, key='HKCU\\...\\Software\\After', rc=0",
                  "   PiUiValue::Set, attr='W', rc=0, value=2",
              }));
}

TEST_F(EnvFileTest, EachKeyAndValueOfAnImportIsTraced) {
    hlx::test::CodePageScope pages(1252, 437);
    referenceWrite(environmentSpec("wide", 1252, u"T", u"t"), "t.env");
    hlx::test::TraceCapture trace;
    ASSERT_EQ(importEnvironmentFromFileW(widePath("t.env").c_str()), 0u);
    std::string top = "PiUiKey::Create, key='HKCU\\...\\" + utf8(environmentKey(u"T")) + "', rc=0";
    // The order is that of the file: a key, its values, then its sub-keys. Each level adds one
    // "...\" before the name, so SYS1 at depth 2 has three. Numbers appear in decimal (0x12345678
    // is 305419896), lists as quoted items, and other types as hex with type and length.
    EXPECT_EQ(trace.of("Configuration"),
              (std::vector<std::string>{
                  top,
                  "   PiUiValue::Set, attr='', rc=0, value='default'",
                  "   PiUiValue::Set, attr='Text', rc=0, value='t'",
                  "   PiUiValue::Set, attr='Expand', rc=0, value='%HOME%\\t'",
                  "   PiUiValue::Set, attr='Binary', rc=0, value=(type:3, len:4) --> 0001feff",
                  "   PiUiValue::Set, attr='Number', rc=0, value=305419896",
                  "   PiUiValue::Set, attr='List', rc=0, value='a', 't'",
                  "   PiUiValue::Set, attr='Empty list', rc=0, value=",
                  "   PiUiValue::Set, attr='Quad', rc=0, value=(type:11, len:8) --> 0102030405060708",
                  "   PiUiValue::Set, attr='Empty text', rc=0, value=''",
                  "PiUiKey::Create, key='HKCU\\...\\...\\Empty', rc=0",
                  "PiUiKey::Create, key='HKCU\\...\\...\\Systems', rc=0",
                  "PiUiKey::Create, key='HKCU\\...\\...\\...\\SYS1', rc=0",
                  "   PiUiValue::Set, attr='Port', rc=0, value=8471",
              }));
}

TEST_F(EnvFileTest, AnImportMergesIntoAnExistingEnvironment) {
    makeEnvironment(u"H", u"x");
    HKEY key = 0;
    ASSERT_EQ(regOpenKeyExW(kHkeyCurrentUser, environmentKey(u"H").c_str(), 0, reg::kAllAccess, &key), 0u);
    // Own isn't in the file and must survive. A is in the file as a text, so here it starts as a
    // number to show that the type is replaced along with the data.
    setValues(key, {{u"Own", 4, uint32_t{9}}, {u"A", 4, uint32_t{1}}});
    regCloseKey(key);
    referenceWrite(kSmallSpec, "m.env");
    ASSERT_EQ(importEnvironmentFromFileW(widePath("m.env").c_str()), 0u);
    std::vector<std::string> lines = registryLines(u"H");
    // Value lines don't name their key, so this finds a value anywhere in the tree. The names
    // checked below are each used only once in it.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("value Own | 4 | 09000000"));
    EXPECT_TRUE(has("value A | 1 | 78000000"));  // overwritten with the file's text
    EXPECT_TRUE(has("value Port | 4 | 17210000"));
    EXPECT_TRUE(has("value B | 4 | 05000000"));
}

}  // namespace
