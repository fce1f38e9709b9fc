// Conversion-table files: files written from the layout by an independent writer load; hostile files
// are refused, deleted and reported; the shipped copy; links; a writer in another process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_table_file_layout.h"
#include "os/shared_files.h"
#include "platform/byte_order.h"
#include "platform/trace_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace table = hlx::nls::table;

// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A file that cannot be opened reads as empty, so comparisons with expected bytes fail instead of
// throwing.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter content leaves no tail of the old file.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Counts calls of openCentral, which stand for attempts to reach the host. It is global because
// the provider's lambda captures nothing.
std::atomic<int> gDownloads{0};
// A system object for the table cache: only its address is passed on, to the counting provider.
PiCoSystem* const kSystem = reinterpret_cast<PiCoSystem*>(0x1000);

// Gives each test an install directory of its own and a provider that counts and refuses. A table
// can then come only from a file the test has placed, and the counter tells whether the host would
// have been asked.
class TableFileTest : public hlx::test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        // No shipped copies unless a test puts them there; every download attempt is counted.
        hlx::test::installDirectory() = path("install");
        // Made by hand because writeFile does not create missing directories.
        mkdir(path("install").c_str(), 0755);
        mkdir(path("install/Shared").c_str(), 0755);
        NlSystemsProvider systems{};
        systems.openCentral = [](PiCoSystem*, const std::string&) -> std::unique_ptr<NlCentralConnection> {
            ++gDownloads;
            // No connection, so the attempt ends without a table and the caller must do with what
            // is on disk.
            return nullptr;
        };
        previous_ = nlSetSystemsProvider(systems);
        gDownloads = 0;
    }
    void TearDown() override {
        nlSetSystemsProvider(previous_);
        ConverterTest::TearDown();
    }
    // Runs the separate writer to put the named case's files into the common directory. The layout
    // is thus checked against code other than the library's own save. A failed assertion ends this
    // helper, not the calling test.
    void writeWithPython(const char* kase) {
        const std::string script = std::string(HLX_SOURCE_DIR) + "/tests/nls/convert/table_files_writer.py";
        ASSERT_EQ(hlx::test::runProgram("/usr/bin/python3", {script, hlx::test::commonDirectory(), kase}), 0);
    }
    std::string common(const char* name) const { return hlx::test::commonDirectory() + "/" + name; }

private:
    NlSystemsProvider previous_{};
};

TEST_F(TableFileTest, FilesOfTheLayoutLoadWithoutHostContact) {
    writeWithPython("good");
    // The name is both CCSIDs in four hex digits each: 37 is 0025 and 13488 is 34b0.
    EXPECT_EQ(nlTableFileName(37, 13488), "002534b0.tbl");
    PiNlConversionTable* t = nlTableCacheGet(37, 13488, kSystem);
    ASSERT_NE(t->tableData(), nullptr);
    EXPECT_EQ(t->tableLength(), 518u);
    // The same pointer, so the second call was answered from the cache.
    EXPECT_EQ(nlTableCacheGet(37, 13488, kSystem), t);
    uint32_t rc = 0;
    EXPECT_EQ(run(get(37, 13488), {0xC1, 0x5A}, 4, &rc), (Bytes{0x00, 0x41, 0x00, 0x21}));
    EXPECT_EQ(run(get(37, 1252), {0xC1, 0x5A}, 2, &rc), (Bytes{0x41, 0x21}));
    EXPECT_EQ(gDownloads.load(), 0);
}

TEST_F(TableFileTest, HostileFilesAreRefusedDeletedAndReported) {
    for (const char* kase : {"short", "long", "wrong-form", "length5", "length150000", "length150001", "truncated"}) {
        // The cache also keeps tables that failed to load, so without this the next case would get
        // the previous result and not read its file.
        nlTableCacheClear();
        writeWithPython(kase);
        hlx::test::TraceCapture capture;
        // Without a system object no download can replace the refused file, so its absence
        // afterwards shows that it was deleted.
        PiNlConversionTable* t = nlTableCacheGet(37, 13488, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tableData(), nullptr) << kase;
        EXPECT_FALSE(exists(common("002534b0.tbl"))) << kase;
        bool traced = false;
        for (const std::string& r : capture.of("NLS")) traced = traced || r.find("NL CNTB:load:") != std::string::npos;
        EXPECT_TRUE(traced) << kase;
    }
}

TEST_F(TableFileTest, AMissingFileIsCopiedFromTheShippedTablesOnce) {
    const Bytes shipped = readFile(std::string(HLX_BINARY_DIR) + "/nltables/Shared/002534b0.tbl");
    ASSERT_EQ(shipped.size(), 518u);
    writeFile(path("install/Shared/002534b0.tbl"), shipped);
    PiNlConversionTable* t = nlTableCacheGet(37, 13488, kSystem);
    ASSERT_NE(t->tableData(), nullptr);
    // The host was tried once although a shipped copy lay ready; the copy served after that
    // attempt failed.
    EXPECT_EQ(gDownloads.load(), 1);
    EXPECT_EQ(readFile(common("002534b0.tbl")), shipped);
    struct stat info {};
    ASSERT_EQ(stat(common("002534b0.tbl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A pair with neither file nor copy: no table, and no second attempt.
    PiNlConversionTable* none = nlTableCacheGet(37, 1147, kSystem);
    EXPECT_EQ(none->tableData(), nullptr);
    EXPECT_EQ(nlTableCacheGet(37, 1147, kSystem), none);
    // One attempt for each of the two pairs. The repeated call for 37 to 1147 adds none, because
    // the empty result stays cached.
    EXPECT_EQ(gDownloads.load(), 2);
}

TEST_F(TableFileTest, ALinkInTheSharedDirectoryIsNeverFollowed) {
    const Bytes shipped = readFile(std::string(HLX_BINARY_DIR) + "/nltables/Shared/002534b0.tbl");
    writeFile(path("install/Shared/002534b0.tbl"), shipped);
    // Has the size of a good table, so a refusal on length alone cannot explain the result.
    const Bytes planted(518, 0x11);
    writeFile(path("planted.tbl"), planted);
    ASSERT_EQ(symlink(path("planted.tbl").c_str(), common("002534b0.tbl").c_str()), 0);
    PiNlConversionTable* t = nlTableCacheGet(37, 13488, nullptr);
    ASSERT_NE(t->tableData(), nullptr);
    // The bytes are the shipped ones and not 0x11: the link was passed over and the shipped copy
    // used.
    EXPECT_EQ(Bytes(t->tableData(), t->tableData() + 518), shipped);
    // Unchanged, so the copy was not written through the link either.
    EXPECT_EQ(readFile(path("planted.tbl")), planted);
}

// A double-byte table saved by the client loads; a changed header or a bad related length does not.
TEST_F(TableFileTest, DoubleByteHeadersMustBeTheClientsOwn) {
    const NlCcsidDesc* record = nlCcsidDescriptor(300);
    ASSERT_EQ(record->trailCount, 191u);
    ASSERT_EQ(record->leadCount, 51u);
    // The parameter as the client holds it: a length word in client order, the code point and the
    // array. Here that is 191 * 51 * 2 = 19482 bytes plus 6.
    Bytes parameter(record->tableSize + 6, 0);
    hlx::platform::put32le(parameter.data(), record->tableSize + 6);
    // The code point stays most significant byte first, so 0x0004 puts its 4 in byte 5.
    parameter[5] = 0x04;
    // The values need no meaning; save and load accept this pattern, so what the test exercises is
    // the header.
    for (size_t i = 6; i < parameter.size(); ++i) parameter[i] = static_cast<uint8_t>(i);
    const std::string path300 = common("012c34b0.tbl");
    {
        PiNlConversionTable maker(300, 13488, nullptr);
        ASSERT_EQ(maker.save(parameter.data(), static_cast<uint32_t>(parameter.size()), path300), 0u);
    }
    const Bytes saved = readFile(path300);
    ASSERT_EQ(saved.size(), table::kDbcsArray + record->tableSize);
    // The header's counts, pad and substitute cannot come from the parameter, which has no such
    // fields; save takes them from the client's own description of the CCSID.
    EXPECT_EQ(hlx::platform::get16le(saved.data() + table::kHdrTrailCount), 191u);
    EXPECT_EQ(hlx::platform::get16le(saved.data() + table::kHdrLeadCount), 51u);
    EXPECT_EQ(hlx::platform::get16le(saved.data() + table::kHdrSourcePad), 0x4040u);
    EXPECT_EQ(hlx::platform::get16le(saved.data() + table::kHdrSourceSubstitute), 0xFEFEu);
    // Makes the next call read the saved file.
    nlTableCacheClear();
    ASSERT_NE(nlTableCacheGet(300, 13488, nullptr)->tableData(), nullptr);

    // Single-byte changes to a good file. The counts are stored least significant byte first, so
    // 0xFF at the trail count turns 191 into 255, which no longer agrees with the client's record.
    struct Change { uint32_t offset; uint8_t value; } changes[] = {
        {table::kHdrTrailCount, 0xFF}, {table::kHdrLeadIndex + 0x40, 0x07}, {table::kDbcsParamLength, 0x01},
        {table::kHdrRelatedTable, 5}, {table::kHdrOffsets, 1},
    };
    for (const Change& c : changes) {
        // Starts from the good bytes each time, so a refusal is due to this one change. The file
        // must be written again in any case, as the round before had it deleted.
        Bytes bad = saved;
        bad[c.offset] = c.value;
        writeFile(path300, bad);
        nlTableCacheClear();
        EXPECT_EQ(nlTableCacheGet(300, 13488, nullptr)->tableData(), nullptr) << "offset " << c.offset;
        EXPECT_FALSE(exists(path300));
    }
}

// A reader in this process never sees a partial file, nor deletes a good one, while another process
// publishes the file again and again.
TEST_F(TableFileTest, AWriterInAnotherProcessNeverShowsAPartialFile) {
    const std::string source = std::string(HLX_BINARY_DIR) + "/nltables/Shared/002534b0.tbl";
    writeFile(common("002534b0.tbl"), readFile(source));
    // Started after the file is in place, so the reader finds a complete table from its first
    // round on.
    const int pid = hlx::test::startHelper("table_file_publisher", {source, common("002534b0.tbl"), "3000"});
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 300; ++i) {
        // Forces a fresh read of the file in each round; otherwise the first table would answer
        // all of them and the race would not be tested.
        nlTableCacheClear();
        ASSERT_NE(nlTableCacheGet(37, 13488, kSystem)->tableData(), nullptr) << "round " << i;
    }
    EXPECT_EQ(hlx::test::waitHelper(pid), 0);
    EXPECT_TRUE(exists(common("002534b0.tbl")));
    // A round that found the file missing would have turned to the host, since a system object is
    // passed.
    EXPECT_EQ(gDownloads.load(), 0);
}

}  // namespace

namespace {

// Every shipped double-byte file is one the library takes: its size, header and maps as it builds them.
TEST_F(TableFileTest, ShippedDoubleByteFilesLoad) {
    // The shipped tables are used where they were built, in the Shared directory below this one.
    hlx::test::installDirectory() = std::string(HLX_BINARY_DIR) + "/nltables";
    std::ifstream manifest(std::string(HLX_BINARY_DIR) + "/nltables/manifest-dbcs.txt");
    std::string name;
    uint32_t size = 0, files = 0;
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        // Skips blank lines, remarks, lines without a name and size, and names that are not eight
        // hex digits plus ".tbl" in length.
        if (line.empty() || line[0] == '#' || !(fields >> name >> size) || name.size() != 12) continue;
        // Reverses the naming rule: "012c34b0.tbl" gives 300 and 13488.
        const uint32_t source = static_cast<uint32_t>(std::stoul(name.substr(0, 4), nullptr, 16));
        const uint32_t target = static_cast<uint32_t>(std::stoul(name.substr(4, 4), nullptr, 16));
        PiNlConversionTable* table = nlTableCacheGet(source, target, nullptr);
        ASSERT_NE(table->tableData(), nullptr) << name;
        EXPECT_EQ(table->tableLength(), size) << name;
        ++files;
    }
    // Keeps the test from passing on a missing or nearly empty manifest, where the loop would
    // check little or nothing.
    EXPECT_GE(files, 36u);
    EXPECT_EQ(gDownloads.load(), 0);
}

}  // namespace

namespace {

// With no common writable directory configured, the shipped copy is read in place and nothing is
// written beside it or deleted.
TEST_F(TableFileTest, WithoutACommonDirectoryTheShippedCopyIsReadInPlace) {
    const Bytes shipped = readFile(std::string(HLX_BINARY_DIR) + "/nltables/Shared/002534b0.tbl");
    writeFile(path("install/Shared/002534b0.tbl"), shipped);
    // Ten bytes are too few for a table, so it must be refused; 4000 is 0fa0 in hex.
    writeFile(path("install/Shared/00250fa0.tbl"), Bytes(10, 0));  // a bad copy of 37 -> 4000
    // Has to come before the first table is fetched, because the fixture has set a common
    // directory by then.
    hlx::test::commonDirectory() = "";
    EXPECT_NE(nlTableCacheGet(37, 13488, kSystem)->tableData(), nullptr);
    EXPECT_EQ(nlTableCacheGet(37, 4000, kSystem)->tableData(), nullptr);
    EXPECT_TRUE(exists(path("install/Shared/00250fa0.tbl"))) << "a shipped copy is never deleted";
    // Even the refused copy leads to no download, although a system object is given.
    EXPECT_EQ(gDownloads.load(), 0);
}

}  // namespace
