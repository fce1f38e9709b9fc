/*
 * Tests one service file at a time through its exact bytes on disk. The expected headers and
 * records are built by hand in helpers that share no code with the class, so a wrong offset can't
 * cancel itself out between writing and reading. The tests run from layout and reading, through
 * filling and wrapping the ring, the older format, opening, clearing and copying, to damaged
 * files. The damage tests take sound files, overwrite single words or the header, and expect the
 * operation to fail; where a write is refused, the file must stay byte for byte as it was.
 */
#include "service/service_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "service/service_file_support.h"
#include "support/test_root.h"

namespace {

using hlx::test::dataOf;
using hlx::test::fileBytes;
using hlx::test::putWord;
using hlx::test::wide;
using hlx::test::word;
using hlx::test::writeBytes;
using hlx::test::writeRecord;

// Holds no state of its own: file() and wfile() name one path in the two string types needed,
// narrow for plain file calls and wide for ServiceFile. Both helpers that return contents read the
// disk again on each call, so they show what an open writer has really stored.
class ServiceFileTest : public hlx::test::TestRoot {
protected:
    std::string file() const { return path("DtTrace.dtl"); }
    std::u16string wfile() const { return wide(file()); }

    // A new file with records of 4 data bytes at 40 and 149; returns its bytes.
    std::vector<uint8_t> writeTwoRecords() const;

    // The header words 0 to 7 of the file on disk.
    std::vector<uint32_t> headerWords() const {
        // word() reads with at(), so a file shorter than 32 bytes throws here instead of yielding
        // stray values.
        std::vector<uint8_t> b = fileBytes(file());
        std::vector<uint32_t> words;
        for (size_t at = 0; at < 32; at += 4) words.push_back(word(b, at));
        return words;
    }
};

// The 40-byte header as the layout defines it, built independently of the code under test.
std::vector<uint8_t> headerBytes(std::vector<uint32_t> words, const char* signature) {
    // Eight words fill bytes 0 to 31 and the signature starts at 32; a ninth word would be
    // overwritten by it. The bytes after the signature stay zero, which is how "HLXSV" (format 0)
    // differs from "HLXSV1" (format 1).
    std::vector<uint8_t> b(40, 0);
    for (size_t i = 0; i < words.size(); ++i) putWord(b, i * 4, words[i]);
    std::memcpy(b.data() + 32, signature, std::strlen(signature));
    return b;
}

// A format-1 record header (105 bytes) with its data.
std::vector<uint8_t> recordBytes(uint32_t prev, uint32_t next, const char* product, const char* component,
                                 const char* type, uint32_t sec, uint32_t usec, uint32_t pid, uint32_t tid,
                                 uint32_t entry, const std::vector<uint8_t>& data) {
    // The texts are copied without a length check, so they must fit their fields: 33 bytes from
    // 12, 33 from 45 and 7 from 78, each with a closing NUL. "SVTRCD" takes 6 of the 7.
    std::vector<uint8_t> b(105, 0);
    // The length word counts header and data together: 10 data bytes give 115.
    putWord(b, 0, static_cast<uint32_t>(105 + data.size()));
    putWord(b, 4, prev);
    putWord(b, 8, next);
    std::memcpy(b.data() + 12, product, std::strlen(product));
    std::memcpy(b.data() + 45, component, std::strlen(component));
    std::memcpy(b.data() + 78, type, std::strlen(type));
    putWord(b, 85, sec);
    putWord(b, 89, usec);
    putWord(b, 93, pid);
    putWord(b, 97, tid);
    putWord(b, 101, entry);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Counts up from `first` and wraps at 256, so bytes(300, 0) holds 0 again at index 256. Different
// first values tell equally long records apart.
std::vector<uint8_t> bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

// The damage tests call this in a loop on a file they have just spoiled, so it relies on
// kModeCreate discarding the old contents. The result is 40 + 2 * 109 = 258 bytes, with the newest
// record at 149.
std::vector<uint8_t> ServiceFileTest::writeTwoRecords() const {
    {
        ServiceFile writer(wfile(), u"Dummy", ServiceFile::kModeCreate);
        writeRecord(writer, bytes(4, 1));
        writeRecord(writer, bytes(4, 2));
    }
    return fileBytes(file());
}

// In an empty file the oldest and the write position both stand at 40, just behind the header,
// while the newest is 0, meaning no record.
TEST_F(ServiceFileTest, NewFileIsTheFortyByteHeader) {
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeCreate);
    ASSERT_TRUE(sf.isOpen());
    EXPECT_FALSE(sf.hasFailed());
    EXPECT_TRUE(sf.isAtEnd());
    EXPECT_EQ(fileBytes(file()), headerBytes({40, 40, 0, 40, 0, 0, 0, 0}, "HLXSV1"));
    EXPECT_EQ(sf.getRecordCount(), 0u);
    EXPECT_EQ(sf.isEmpty(), 1u);
}

// Compares the whole file after the first write, then only the words that a second write has to
// change.
TEST_F(ServiceFileTest, FirstRecordsAreLaidOutAndLinked) {
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeWrite);
    ServiceRecord record;
    record.setProduct("Velmora");
    record.setComponent("Communication");
    record.setServiceType("SVTRCD");
    record.setTimeStamp(1700000000, 250000);
    record.setProcessId(4242);
    record.setThreadId(77);
    record.setEntryType(2);
    hlx::test::setData(record, bytes(10, 'a'));
    sf.write({&record});
    ASSERT_FALSE(sf.hasFailed());

    // The words after the header length are oldest, newest, write position, wrapped, gap, record
    // count and largest data length. Here the write position is 40 + 105 + 10 = 155.
    std::vector<uint8_t> expected = headerBytes({40, 40, 40, 155, 0, 0, 1, 10}, "HLXSV1");
    std::vector<uint8_t> first =
        recordBytes(0, 0, "Velmora", "Communication", "SVTRCD", 1700000000, 250000, 4242, 77, 2, bytes(10, 'a'));
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_EQ(fileBytes(file()), expected);

    // The same record object is written again with 3 bytes: 105 + 3 = 108, so the file ends at 155
    // + 108 = 263.
    hlx::test::setData(record, bytes(3, 'x'));
    sf.write({&record});
    std::vector<uint8_t> b = fileBytes(file());
    ASSERT_EQ(b.size(), 155u + 108u);
    EXPECT_EQ(word(b, 40 + 8), 155u);   // the first record's next
    EXPECT_EQ(word(b, 155 + 4), 40u);   // the second record's previous
    EXPECT_EQ(word(b, 155 + 8), 0u);
    // The last word stays 10 although the new record has only 3 data bytes: it keeps the largest
    // length, not the latest.
    EXPECT_EQ(headerWords(), (std::vector<uint32_t>{40, 40, 155, 263, 0, 0, 2, 10}));
}

// A freshly opened reader stands on the newest record, so reading backward needs no seek first.
TEST_F(ServiceFileTest, RecordsComeBackWhole) {
    ServiceFile writer(wfile(), u"Dummy", ServiceFile::kModeWrite);
    ServiceRecord record;
    record.setProduct("Velmora");
    record.setComponent("NLS");
    record.setServiceType("SVMSG");
    record.setTimeStamp(1, 2);
    record.setProcessId(3);
    record.setThreadId(4);
    record.setEntryType(3);
    hlx::test::setData(record, bytes(200, 0));
    writer.write({&record});
    writeRecord(writer, {}, "P", "C", "SVAPI");  // a record without data

    ServiceFile reader(wfile(), u"Dummy", ServiceFile::kModeRead);
    ASSERT_TRUE(reader.isOpen());
    ServiceRecord got;
    reader.read(got, ServiceFile::kBackward);  // the newest first
    ASSERT_FALSE(reader.hasFailed());
    EXPECT_STREQ(got.getServiceType(), "SVAPI");
    EXPECT_EQ(got.getDataLength(), 0u);
    reader.read(got, ServiceFile::kBackward);
    ASSERT_FALSE(reader.hasFailed());
    // The end is reported together with the oldest record, not by an extra empty read, so a caller
    // must use the record before testing isAtEnd().
    EXPECT_TRUE(reader.isAtEnd());
    EXPECT_STREQ(got.getProduct(), "Velmora");
    EXPECT_STREQ(got.getComponent(), "NLS");
    EXPECT_STREQ(got.getServiceType(), "SVMSG");
    uint32_t sec = 0, usec = 0;
    got.getTimeStamp(sec, usec);
    EXPECT_EQ(sec, 1u);
    EXPECT_EQ(usec, 2u);
    EXPECT_EQ(got.getProcessId(), 3u);
    EXPECT_EQ(got.getThreadId(), 4u);
    EXPECT_EQ(got.getEntryType(), 3u);
    EXPECT_EQ(dataOf(got), bytes(200, 0));
}

// Reaching either end of the list is no failure; an unknown origin or direction is.
TEST_F(ServiceFileTest, EmptyFileAndTheEndsOfTheList) {
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeCreate);
    ServiceRecord record;
    std::vector<ServiceRecord*> list{&record};
    // Starts at 99 so that the 0 below can only come from the read itself.
    uint32_t count = 99;
    sf.read(list, count, ServiceFile::kBackward);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(sf.isAtEnd());
    EXPECT_FALSE(sf.hasFailed());

    writeRecord(sf, bytes(4, 1));
    writeRecord(sf, bytes(4, 2));
    // The second argument picks the origin: 0 the oldest record, 1 the current one, 2 the newest.
    // The first counts records, negative towards older ones.
    sf.seek(0, 0);
    uint32_t oldest = sf.getPosition();
    EXPECT_EQ(oldest, 40u);
    sf.seek(-1, 1);
    EXPECT_TRUE(sf.isAtEnd());
    EXPECT_EQ(sf.getPosition(), oldest);
    sf.seek(5, 0);  // past the newest: stays on it
    EXPECT_TRUE(sf.isAtEnd());
    EXPECT_EQ(sf.getPosition(), 149u);
    // 7 is none of the three origins, so the seek is refused.
    sf.seek(0, 7);
    EXPECT_TRUE(sf.hasFailed());

    // A list longer than the file: the read stops at the end with the count of records read.
    ServiceRecord a, b, c;
    sf.seek(0, 0);
    sf.read({&a, &b, &c}, count, ServiceFile::kForward);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(sf.isAtEnd());
    EXPECT_EQ(dataOf(a), bytes(4, 1));
    EXPECT_EQ(dataOf(b), bytes(4, 2));
    // The count is still 1 although the unknown direction fails the call, so a count above zero
    // doesn't prove success.
    sf.read({&a}, count, 9);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(sf.hasFailed());
}

// The limit is set in units of 1,024 bytes. Once a record doesn't fit, the rest of the same list
// is dropped too, so that the file holds an unbroken run of records.
TEST_F(ServiceFileTest, WrapOffDropsRecordsOnceTheFileIsFull) {
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeWrite);
    sf.setMaxFileSize(1);
    sf.setWrapOff();
    // 205-byte records at 40, 245, 450 and 655; the fifth would end at 1,065, beyond 1,024.
    for (int i = 0; i < 4; ++i) writeRecord(sf, bytes(100, static_cast<uint8_t>(i)));
    EXPECT_EQ(headerWords(), (std::vector<uint32_t>{40, 40, 655, 860, 0, 0, 4, 100}));
    ServiceRecord r1, r2;
    // From 860, r1 would end at 860 + 305 = 1,165, past the limit, while r2 alone would end at 860
    // + 106 = 966.
    hlx::test::setData(r1, bytes(200, 0));
    hlx::test::setData(r2, bytes(1, 0));  // would fit, but follows a dropped record
    sf.write({&r1, &r2});
    EXPECT_FALSE(sf.hasFailed());  // dropping is not a failure
    EXPECT_EQ(headerWords(), (std::vector<uint32_t>{40, 40, 655, 860, 0, 0, 4, 100}));
    EXPECT_EQ(fileBytes(file()).size(), 860u);
}

// Follows one 1,024-byte ring through a wrap, a removal that leaves a gap, and the return to plain
// file order. Each step builds on the header left by the one before, so the writes can't be
// reordered.
TEST_F(ServiceFileTest, WrapOnReusesTheOldestRecords) {
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeWrite);
    sf.setMaxFileSize(1);
    for (int i = 0; i < 4; ++i) writeRecord(sf, bytes(100, static_cast<uint8_t>(i)));

    // Fifth record: back to 40 over the oldest; one removal and one addition keep the count.
    writeRecord(sf, bytes(100, 4));
    // The record at 40 is exactly as long as the new one, so the write position 245 meets the
    // oldest record with no gap. The wrapped word is 1 because the newest record now lies before
    // the oldest in the file.
    EXPECT_EQ(headerWords(), (std::vector<uint32_t>{40, 245, 40, 245, 1, 0, 4, 100}));
    std::vector<uint8_t> b = fileBytes(file());
    EXPECT_EQ(word(b, 245 + 4), 0u);    // the new oldest has no previous record
    EXPECT_EQ(word(b, 655 + 8), 40u);   // the former newest links to the new record
    EXPECT_EQ(word(b, 40 + 4), 655u);

    // A 405-byte record takes two records' space: 5 bytes stay free before the oldest.
    writeRecord(sf, bytes(300, 5));
    // Written at 245, the record ends at 650. Removing the records at 245 and 450 frees the space
    // up to 655, which leaves the gap of 5; the count is 4 - 2 + 1 = 3.
    EXPECT_EQ(headerWords(), (std::vector<uint32_t>{40, 655, 245, 650, 1, 5, 3, 300}));

    // The gap and the last record before the end make room; the oldest is then at 40 again.
    writeRecord(sf, bytes(100, 6));
    // The gap of 5 and the 205 bytes of the record at 655 give 210, enough for 205. The new record
    // ends at 855, and with the oldest back at 40 both the wrapped word and the gap return to 0.
    EXPECT_EQ(headerWords(), (std::vector<uint32_t>{40, 40, 650, 855, 0, 0, 3, 300}));
    EXPECT_EQ(fileBytes(file()).size(), 860u);  // the file never grows past the ring

    ServiceFile reader(wfile(), u"Dummy", ServiceFile::kModeRead);
    reader.seek(0, 0);
    std::vector<std::vector<uint8_t>> seen;
    ServiceRecord got;
    // The test comes after the read because isAtEnd() turns true with the last record; testing
    // first would lose that record.
    do {
        reader.read(got, ServiceFile::kForward);
        ASSERT_FALSE(reader.hasFailed());
        seen.push_back(dataOf(got));
    } while (!reader.isAtEnd());
    EXPECT_EQ(seen, (std::vector<std::vector<uint8_t>>{bytes(100, 4), bytes(300, 5), bytes(100, 6)}));
}

// With 105 + 2,000 bytes the record can't fit into 1,024 even when the ring is empty. Both older
// records go and it is written alone at 40, beyond the set limit and without a failure.
TEST_F(ServiceFileTest, ARecordLargerThanTheFileStartsItAgain) {
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeWrite);
    sf.setMaxFileSize(1);
    writeRecord(sf, bytes(50, 0));
    writeRecord(sf, bytes(50, 1));
    writeRecord(sf, bytes(2000, 2));
    EXPECT_FALSE(sf.hasFailed());
    EXPECT_EQ(headerWords(), (std::vector<uint32_t>{40, 40, 40, 40 + 2105, 0, 0, 1, 2000}));
    std::vector<uint8_t> b = fileBytes(file());
    // The previous link must be 0, since the records it might have named are gone.
    EXPECT_EQ(word(b, 40 + 4), 0u);
}

// Format 0: 53-byte record headers with 11-byte product and component fields.
std::vector<uint8_t> formatZeroFile() {
    // The first record ends at 40 + 53 + 4 = 97 and the second at 97 + 53 + 3 = 153; the links
    // passed below have to agree with these offsets.
    std::vector<uint8_t> b = headerBytes({40, 40, 97, 153, 0, 0, 2, 4}, "HLXSV");
    // Appends at the current end of `b`, so the calls must come in file order. The product field
    // covers bytes 12 to 22 and the component starts at 23, so an 11-character product touches it
    // directly.
    auto record = [&](uint32_t prev, uint32_t next, const char* product, const std::string& data) {
        size_t at = b.size();
        b.resize(at + 53, 0);
        putWord(b, at, static_cast<uint32_t>(53 + data.size()));
        putWord(b, at + 4, prev);
        putWord(b, at + 8, next);
        std::memcpy(b.data() + at + 12, product, std::strlen(product));
        std::memcpy(b.data() + at + 23, "Comp", 4);
        std::memcpy(b.data() + at + 34, "SVMSG", 5);
        putWord(b, at + 41, 1000);
        putWord(b, at + 45, 500);
        putWord(b, at + 49, 0xFFFFFFFF);  // not read
        b.insert(b.end(), data.begin(), data.end());
    };
    record(0, 97, "OldProd", "abcd");
    record(40, 0, "ElevenChars", "xyz");  // a full 11-byte field without a NUL
    return b;
}

// Reading leaves the old format alone; only opening for writing replaces the file, and its records
// are discarded, not converted.
TEST_F(ServiceFileTest, FormatZeroIsReadAndReplacedWhenWritten) {
    writeBytes(file(), formatZeroFile());
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeRead);
    ASSERT_TRUE(sf.isOpen());
    EXPECT_EQ(sf.getFormat(), 0u);
    ServiceRecord got;
    // Preset to 9 so that the 0 expected below shows the read overwriting it: format 0 supplies no
    // process id, and a reused record must not keep a stale one.
    got.setProcessId(9);
    sf.read(got, ServiceFile::kBackward);
    // The name has no NUL in the file, so the reader has to stop at the field's 11 bytes;
    // otherwise "Comp" would run on behind it.
    EXPECT_STREQ(got.getProduct(), "ElevenChars");
    EXPECT_STREQ(got.getComponent(), "Comp");
    EXPECT_EQ(dataOf(got), (std::vector<uint8_t>{'x', 'y', 'z'}));
    EXPECT_EQ(got.getProcessId(), 0u);
    sf.read(got, ServiceFile::kBackward);
    EXPECT_STREQ(got.getProduct(), "OldProd");
    EXPECT_EQ(dataOf(got), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));

    // Reopened for writing, the file is replaced by an empty format-1 file, and the object reads its
    // own new records with format-1 headers.
    sf.reopen(ServiceFile::kModeWrite);
    ASSERT_TRUE(sf.isOpen());
    EXPECT_EQ(sf.getFormat(), 1u);
    EXPECT_EQ(fileBytes(file()), headerBytes({40, 40, 0, 40, 0, 0, 0, 0}, "HLXSV1"));
    writeRecord(sf, bytes(20, 7), "NewProduct", "NewComponent");
    // Moves to the newest record explicitly, since the object's position dates from before the
    // file was replaced.
    sf.seek(0, 2);
    sf.read(got, ServiceFile::kStay);
    ASSERT_FALSE(sf.hasFailed());
    EXPECT_STREQ(got.getProduct(), "NewProduct");
    EXPECT_STREQ(got.getComponent(), "NewComponent");
    EXPECT_EQ(dataOf(got), bytes(20, 7));
}

// Both modes must refuse a file that isn't recognised, and write mode in particular must not treat
// it as one to replace, as it does with format 0.
TEST_F(ServiceFileTest, ForeignFilesDoNotOpen) {
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
    };
    std::vector<uint8_t> wrongLength = headerBytes({41, 40, 0, 40, 0, 0, 0, 0}, "HLXSV1");
    std::vector<uint8_t> wrongSignature = headerBytes({40, 40, 0, 40, 0, 0, 0, 0}, "HLXSW1");
    const Case cases[] = {
        {"first word not 40", wrongLength},
        {"signature not HLXSV", wrongSignature},
        {"shorter than a header", std::vector<uint8_t>(wrongLength.begin(), wrongLength.begin() + 39)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        for (uint32_t mode : {ServiceFile::kModeRead, ServiceFile::kModeWrite}) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            // Restored before each open, so that one mode's result can't affect the next.
            writeBytes(file(), c.content);
            ServiceFile sf(wfile(), u"Dummy", mode);
            EXPECT_FALSE(sf.isOpen());
            EXPECT_TRUE(sf.hasFailed());
            EXPECT_EQ(fileBytes(file()), c.content);  // never overwritten
        }
    }
    ServiceFile missing(wide(path("missing.hst")), u"Dummy", ServiceFile::kModeRead);
    EXPECT_TRUE(missing.hasFailed());
    EXPECT_NE(access(path("missing.hst").c_str(), F_OK), 0);  // reading never creates
}

// Two objects share one file here: one clears it while the other holds it open for writing.
TEST_F(ServiceFileTest, ClearEmptiesInPlaceAndKeepsTheMode) {
    ServiceFile writer(wfile(), u"Dummy", ServiceFile::kModeWrite);
    writeRecord(writer, bytes(30, 1));
    writeRecord(writer, bytes(30, 2));
    struct stat before {};
    ASSERT_EQ(stat(file().c_str(), &before), 0);

    ServiceFile reader(wfile(), u"Dummy", ServiceFile::kModeRead);
    // Clearing works through an object opened for reading, although writing a record through such
    // an object fails.
    reader.clear();
    EXPECT_FALSE(reader.hasFailed());
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.getOpenMode(), ServiceFile::kModeRead);
    EXPECT_TRUE(reader.isAtEnd());
    EXPECT_EQ(reader.getRecordCount(), 0u);
    EXPECT_EQ(fileBytes(file()), headerBytes({40, 40, 0, 40, 0, 0, 0, 0}, "HLXSV1"));
    struct stat after {};
    ASSERT_EQ(stat(file().c_str(), &after), 0);
    // An equal inode shows that the file was emptied, not replaced. With a new file the writer
    // would go on filling the old one, out of the reader's sight.
    EXPECT_EQ(after.st_ino, before.st_ino);

    // The writer still holds the same file: its next record is the one the reader finds.
    writeRecord(writer, bytes(5, 9));
    EXPECT_EQ(reader.getRecordCount(), 1u);
    ServiceRecord got;
    reader.seek(0, 2);
    reader.read(got, ServiceFile::kStay);
    EXPECT_EQ(dataOf(got), bytes(5, 9));
    // The writer puts its record at 40 and not behind its two earlier ones, so it takes the
    // positions from the file on each write. The largest length restarts as well: 5, not 30.
    EXPECT_EQ(headerWords(), (std::vector<uint32_t>{40, 40, 40, 150, 0, 0, 1, 5}));

    // A closed object clears the file and stays closed.
    ServiceFile closed;
    closed.setFileName(wfile());
    closed.clear();
    EXPECT_FALSE(closed.isOpen());
    EXPECT_FALSE(closed.hasFailed());
    // The open reader sees the clear made through another object, because the count comes from the
    // file.
    EXPECT_EQ(reader.getRecordCount(), 0u);
}

TEST_F(ServiceFileTest, ClearOfAnUnreachablePathFails) {
    ServiceFile closed;
    closed.setFileName(wide(path("no/such/dir/x.hst")));
    closed.clear();
    EXPECT_TRUE(closed.hasFailed());
    EXPECT_FALSE(closed.isOpen());
}

TEST_F(ServiceFileTest, FilesArePrivateAndNeverFollowALink) {
    // With an empty mask the 0600 below must come from the creating call; the usual mask could
    // hide wider permissions. The mask belongs to the whole process, so it is put back right
    // after.
    mode_t old = umask(0);
    { ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeCreate); }
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string target = path("target");
    writeBytes(target, {1, 2, 3});
    std::string link = path("History.hst");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    for (uint32_t mode : {ServiceFile::kModeCreate, ServiceFile::kModeWrite}) {
        ServiceFile sf(wide(link), u"Dummy", mode);
        EXPECT_FALSE(sf.isOpen());
        EXPECT_TRUE(sf.hasFailed());
    }
    // Creating through the link would have truncated the target, so its bytes are checked as well
    // as the failure.
    EXPECT_EQ(fileBytes(target), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ServiceFileTest, WideNamesAreUtf8OnDisk) {
    std::u16string name = wide(root() + "/") + u"\u00DCberwachung-\u65E5\u8A8C.hst";
    ServiceFile sf(name, u"Dummy", ServiceFile::kModeCreate);
    ASSERT_TRUE(sf.isOpen());
    // The literal is split after \x9C because a hex escape takes in all hex digits that follow,
    // and the "be" of the name would be read as part of it.
    EXPECT_EQ(access(path("\xC3\x9C" "berwachung-\xE6\x97\xA5\xE8\xAA\x8C.hst").c_str(), F_OK), 0);
}

// A refused write must not touch the file, which stays at its 40 header bytes. A closed object
// fails even when only asked for its count, and the 0 it returns then doesn't mean an empty file.
TEST_F(ServiceFileTest, WritingNeedsAWriteMode) {
    { ServiceFile create(wfile(), u"Dummy", ServiceFile::kModeCreate); }
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeRead);
    writeRecord(sf, bytes(4, 0));
    EXPECT_TRUE(sf.hasFailed());
    EXPECT_EQ(fileBytes(file()).size(), 40u);
    ServiceFile closed;
    writeRecord(closed, bytes(4, 0));
    EXPECT_TRUE(closed.hasFailed());
    EXPECT_EQ(closed.getRecordCount(), 0u);
    EXPECT_TRUE(closed.hasFailed());
    // 3 is not an open mode, so the constructor leaves the object closed and failed.
    ServiceFile badMode(wfile(), u"Dummy", 3);
    EXPECT_TRUE(badMode.hasFailed());
    EXPECT_FALSE(badMode.isOpen());
}

// Memory that the record owns is kept across reset() and used again while it is large enough;
// attached memory belongs to the caller and is replaced by the record's own.
TEST_F(ServiceFileTest, ReadReusesItsMemoryAndNeverWritesIntoBorrowedMemory) {
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeWrite);
    writeRecord(sf, bytes(300, 0));
    writeRecord(sf, bytes(10, 1));

    ServiceRecord got;
    sf.seek(0, 0);
    sf.read(got, ServiceFile::kForward);
    ASSERT_EQ(got.getDataLength(), 300u);
    uint8_t* memory = got.getData();
    got.reset();
    sf.read(got, ServiceFile::kStay);
    EXPECT_EQ(got.getData(), memory);  // the shorter record needs no new memory
    EXPECT_EQ(dataOf(got), bytes(10, 1));
    sf.seek(0, 0);
    sf.read(got, ServiceFile::kStay);  // the longer one fits the same memory
    EXPECT_EQ(got.getData(), memory);
    EXPECT_EQ(dataOf(got), bytes(300, 0));

    // The 500 bytes could easily take the 300-byte record, so only ownership, not size, can
    // explain the new memory. The 0xEE fill shows a stray write.
    std::vector<uint8_t> mine(500, 0xEE);
    ServiceRecord borrowing;
    borrowing.attachData(mine.data(), static_cast<uint32_t>(mine.size()));
    sf.read(borrowing, ServiceFile::kStay);
    ASSERT_FALSE(sf.hasFailed());
    EXPECT_NE(borrowing.getData(), mine.data());
    EXPECT_EQ(dataOf(borrowing), bytes(300, 0));
    EXPECT_EQ(mine, std::vector<uint8_t>(500, 0xEE));
}

// Copying and assigning carry over the settings but not the open file, so the new object starts
// closed.
TEST_F(ServiceFileTest, CopiesAndComparisons) {
    ServiceFile sf(wfile(), u"Second", ServiceFile::kModeCreate);
    sf.setMaxFileSize(64);
    sf.setWrapOff();
    ServiceFile copy(sf);
    EXPECT_FALSE(copy.isOpen());
    EXPECT_EQ(copy.getOpenMode(), 0u);
    // Equal although only one of them is open: the comparison looks at settings such as wrapping,
    // not at the open state.
    EXPECT_TRUE(copy == sf);
    copy.setWrapOn();
    EXPECT_TRUE(copy != sf);

    ServiceFile target(wfile(), u"Dummy", ServiceFile::kModeRead);
    ASSERT_TRUE(target.isOpen());
    // The target is open at this point; assignment closes it and sets its position back to 0.
    target = sf;
    EXPECT_FALSE(target.isOpen());
    EXPECT_EQ(target.getPosition(), 0u);
    EXPECT_TRUE(target == sf);
    target.reopen(ServiceFile::kModeRead);
    EXPECT_TRUE(target.isOpen());
    target.reopen(ServiceFile::kModeRead);  // open in that mode already: nothing changes
    EXPECT_TRUE(target.isOpen());
}

// Damaged files: each mutation of a sound two-record file makes the operation fail, never crash or hang.
TEST_F(ServiceFileTest, DamagedRecordsFailTheRead) {
    // `at` is a byte offset in the file: 8 is the header's newest word, 149 the second record's
    // length and 149 + 4 its previous link.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    // Records at 40 (length 109) and 149 (length 109); the header's newest is 149.
    const Case cases[] = {
        {"newest beyond the file", 8, 100000},
        {"newest inside the header", 8, 3},
        {"record shorter than its header", 149, 10},
        {"zero-length record", 149, 0},
        {"record beyond the file", 149, 5000},
        {"previous link beyond the file", 149 + 4, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = writeTwoRecords();
        putWord(b, c.at, c.value);
        writeBytes(file(), b);
        ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeRead);
        // Opening succeeds in each case, so the damage has to be found by the reads and the seek.
        ASSERT_TRUE(sf.isOpen());
        ServiceRecord got;
        sf.read(got, ServiceFile::kStay);
        // The bad previous link shows only here: the newest record itself is sound, and following
        // its link leads out of the file.
        sf.seek(-1, 1);
        sf.read(got, ServiceFile::kStay);
        EXPECT_TRUE(sf.hasFailed());
    }
}

// A link walk must be bounded by something other than the links, or a cycle would keep it going
// for the 2^31 steps asked for.
TEST_F(ServiceFileTest, ALinkCycleEndsTheSeek) {
    std::vector<uint8_t> b = writeTwoRecords();
    putWord(b, 40 + 4, 149);  // the oldest record's previous is the newest: a cycle of two
    writeBytes(file(), b);
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeRead);
    sf.seek(INT32_MIN, 2);
    EXPECT_TRUE(sf.hasFailed());
    sf.seek(INT32_MAX, 0);  // forward the links are sound
    // The failure of the seek before doesn't stick: a later successful one clears it.
    EXPECT_FALSE(sf.hasFailed());
    EXPECT_TRUE(sf.isAtEnd());
}

// The header words are checked against each other and the file size before anything is stored,
// since a write that trusted them would place data or links at wrong offsets.
TEST_F(ServiceFileTest, DamagedHeadersRefuseTheWriteAndLeaveTheFile) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
    };
    // A sound header for two records of 109 bytes would be {40, 40, 149, 258, 0, 0, 2, 4}.
    const Case cases[] = {
        {"oldest beyond the file", {40, 90000, 149, 258, 0, 0, 2, 4}},
        {"newest beyond the file", {40, 40, 90000, 258, 0, 0, 2, 4}},
        {"write position beyond the file", {40, 40, 149, 90000, 0, 0, 2, 4}},
        {"write position inside the header", {40, 40, 149, 8, 0, 0, 2, 4}},
        {"wrapped neither 0 nor 1", {40, 40, 149, 258, 7, 0, 2, 4}},
        {"gap reaching into the oldest record", {40, 149, 40, 40, 1, 500, 2, 4}},
        {"gap while not wrapped", {40, 40, 149, 258, 0, 12, 2, 4}},
        {"empty list with a newest record", {40, 40, 149, 40, 0, 0, 0, 4}},
        {"more records than the file can hold", {40, 40, 149, 258, 0, 0, 0xFFFFFFFE, 4}},
    };
    // Only the 40 header bytes are exchanged, so the records behind them stay sound. In the gap
    // case, 40 + 500 = 540 lies far past the oldest record at 149; in the last case, 258 bytes
    // have room for just two records.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = writeTwoRecords();
        std::vector<uint8_t> header = headerBytes(c.words, "HLXSV1");
        std::copy(header.begin(), header.end(), b.begin());
        writeBytes(file(), b);
        ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeWrite);
        // The open accepts these headers, so the refusal must come from the write.
        ASSERT_TRUE(sf.isOpen());
        writeRecord(sf, bytes(4, 3));
        EXPECT_TRUE(sf.hasFailed());
        EXPECT_EQ(fileBytes(file()), b);
    }
}

// Removal follows the next links from the oldest record, so a record that names itself would be
// removed again and again without freeing more space.
TEST_F(ServiceFileTest, TheRemovalLoopEndsOnACycle) {
    ServiceFile sf(wfile(), u"Dummy", ServiceFile::kModeWrite);
    sf.setMaxFileSize(1);
    for (int i = 0; i < 4; ++i) writeRecord(sf, bytes(100, static_cast<uint8_t>(i)));
    // The oldest record (at 40) names itself as the next one: space can never be found by removal.
    std::vector<uint8_t> b = fileBytes(file());
    putWord(b, 40 + 8, 40);
    writeBytes(file(), b);
    // The record needs 505 bytes, and the one at 40 frees only 205, so removal has to go on along
    // the damaged link. The writer stayed open while its file was rewritten, yet it meets the new
    // link.
    writeRecord(sf, bytes(400, 9));
    EXPECT_TRUE(sf.hasFailed());
    // Removals must not reach the file before enough space is found, or a failed write would leave
    // the list half changed.
    EXPECT_EQ(fileBytes(file()), b);
    // The list is sound again after a clear.
    sf.clear();
    writeRecord(sf, bytes(400, 9));
    EXPECT_FALSE(sf.hasFailed());
    EXPECT_EQ(sf.getRecordCount(), 1u);
}

}  // namespace
