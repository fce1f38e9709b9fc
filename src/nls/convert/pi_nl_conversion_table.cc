// The conversion-table object and the table cache: reading, checking, saving and copying table files.
#include "nls/convert/pi_nl_conversion_table.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/nl_shared_list.h"
#include "nls/convert/nl_table_file_layout.h"
#include "os/places.h"
#include "os/shared_files.h"
#include "platform/byte_order.h"
#include "os/init_order.h"
#include "service/error_handles.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"

namespace table = hlx::nls::table;
using hlx::platform::get32le;
using hlx::platform::put16le;
using hlx::platform::put32le;

namespace {

// Finds or builds the conversion table of a CCSID pair and holds its file image in memory for
// converters to point into. A request enters at nlTableCacheGet, which searches this list and on a
// miss constructs an object; the constructor opens the pair's file, obtaining it first when
// absent, and load takes it only after isValidImage agrees. Writing runs the other way: save puts
// the header from initHdr in front of a double-byte parameter, and initHdr may come back to the
// cache for a single-byte table. Both directions share buildHeader, so a change to the header's
// layout alters what is written and what is accepted together.
__attribute__((init_priority(hlx::init::kNlsCaches))) NlSharedList<PiNlConversionTable> gTables;

// Every reader of the common directory may read a table; only whoever writes it may change it.
constexpr uint32_t kTableFileMode = 0644;

void trace(const char* text) {
    if (dTraceNLS.isActive()) dTraceNLS << text << std::endl;
}

bool isUnicodeTarget(uint32_t ccsid) { return nlCcsidDescriptor(ccsid)->kind == kNlKindUnicode; }

// The exact size of a file of the pair: by the target kind for a single-byte source, else the header,
// the parameter's length word and code point, and the source record's double-byte array.
uint32_t expectedLength(uint32_t source, uint32_t target) {
    const NlCcsidDesc* record = nlCcsidDescriptor(source);
    if (record->kind == kNlKindSingle) return isUnicodeTarget(target) ? table::kSbcsToUcs2Size : table::kSbcsToSbcsSize;
    return table::kDbcsArray + record->tableSize;
}

// The header without its related single-byte table; false for a source or target of no record.
bool buildHeader(uint32_t source, uint32_t target, uint32_t parameterLength, uint8_t* header) {
    // Zeroing first matters: bytes that no field below sets, the related-table area among them,
    // must be the same each time, because isValidImage compares rebuilt headers byte for byte.
    std::memset(header, 0, table::kHdrSize);
    // The first word counts the header too, so it equals the size of the whole file, which load
    // and isValidImage rely on.
    put32le(header + table::kLengthWord, parameterLength + table::kHdrSize);
    const NlCcsidDesc* from = nlCcsidDescriptor(source);
    const NlCcsidDesc* to = nlCcsidDescriptor(target);
    // A CCSID without a record is recognised by a record whose ccsid is 0, not by a null pointer.
    if (from->ccsid == 0 || to->ccsid == 0) {
        trace("NL CNTB:initHdr: bad cp");
        return false;
    }
    put16le(header + table::kHdrSourcePad, from->pad);
    put16le(header + table::kHdrSourceSubstitute, from->substitute);
    put16le(header + table::kHdrSourceSubstitute2, from->secondSubstitute);
    put16le(header + table::kHdrTrailCount, static_cast<uint16_t>(from->trailCount));
    put16le(header + table::kHdrLeadCount, from->leadCount);
    put16le(header + table::kHdrTargetPad, to->pad);
    put16le(header + table::kHdrTargetSubstitute, to->substitute);
    put16le(header + table::kHdrTargetSubstitute2, to->secondSubstitute);
    for (uint32_t i = 0; i < 5; ++i) put32le(header + table::kHdrOffsets + 4 * i, table::kHdrOffsetValues[i]);
    // The last argument selects the byte position: 1 fills the lead-byte map, 2 the trail-byte
    // map.
    if (!NlDbcsRanges::indexMap(from, header + table::kHdrLeadIndex, 1) ||
        !NlDbcsRanges::indexMap(from, header + table::kHdrTrailIndex, 2)) {
        trace("NL CNTB:initHdr: getMapTable failed");
        return false;
    }
    return true;
}

// Compares only the record's own CCSID with its double-byte part, whatever its kind, so a record
// that is its own double-byte part is the one case answered false.
bool isMixed(const NlCcsidDesc* record) { return record->ccsid != record->dbcsPart; }

}  // namespace

// Masking to 16 bits keeps each number at four digits: 37 and 13488 give "002534b0.tbl", 12
// characters plus the terminator in a buffer of 16.
std::string nlTableFileName(uint32_t sourceCcsid, uint32_t targetCcsid) {
    char name[16];
    std::snprintf(name, sizeof(name), "%04x%04x.tbl", sourceCcsid & 0xFFFF, targetCcsid & 0xFFFF);
    return name;
}

// A single-byte file is the host parameter itself, so nothing is taken off; a double-byte file has
// our header in front of it.
uint32_t PiNlConversionTable::parameterLength(uint32_t sourceCcsid, uint32_t targetCcsid) {
    const uint32_t length = expectedLength(sourceCcsid, targetCcsid);
    return nlCcsidDescriptor(sourceCcsid)->kind == kNlKindSingle ? length : length - table::kHdrSize;
}

bool PiNlConversionTable::isValidImage(uint32_t source, uint32_t target, const uint8_t* data, uint32_t length) {
    // The order counts: the length word is read only once the pointer is non-null and the length
    // is the exact one for the pair.
    if (data == nullptr || length != expectedLength(source, target) || get32le(data) != length) return false;
    if (nlCcsidDescriptor(source)->kind == kNlKindSingle) return true;
    // A double-byte image holds two length words: the one at the front covers the whole file, this
    // one only the parameter behind the header.
    if (get32le(data + table::kDbcsParamLength) != length - table::kHdrSize) return false;
    uint8_t header[table::kHdrSize];
    if (!buildHeader(source, target, length - table::kHdrSize, header)) return false;
    // The first word of the related table is its own length. Zero means none was stored, which
    // initHdr leaves when the cache has no usable one; otherwise it must be one of the two
    // single-byte sizes. The comparisons below then skip this area and cover the header on both
    // sides of it.
    const uint32_t related = get32le(data + table::kHdrRelatedTable);
    if (related != 0 && related != table::kSbcsToSbcsSize && related != table::kSbcsToUcs2Size) return false;
    // The related table is the one part this client copies rather than computes.
    return std::memcmp(header, data, table::kHdrRelatedTable) == 0 &&
           std::memcmp(header + table::kHdrLeadIndex, data + table::kHdrLeadIndex,
                       table::kHdrSize - table::kHdrLeadIndex) == 0;
}

// Never throws a failure at the caller by itself: when no step yields an acceptable file,
// tableData_ stays null and tableLength_ 0, and users test for that.
PiNlConversionTable::PiNlConversionTable(uint32_t sourceCcsid, uint32_t targetCcsid, PiCoSystem* system)
    : sourceCcsid_(sourceCcsid & 0xFFFF), targetCcsid_(targetCcsid & 0xFFFF), system_(system) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceRc frame(dTraceNLS, "NL CNTB:ctor", &rc);
    std::snprintf(fileName_, sizeof(fileName_), "%s", nlTableFileName(sourceCcsid_, targetCcsid_).c_str());
    if (dTraceNLS.isActive()) dTraceNLS << "NL CNTB:tbl=" << fileName_ << std::endl;

    const std::string directory = hlx::nls::providedCommonWritablePath();
    if (directory.empty()) {
        // No directory to read or save tables in (none configured): the shipped copy is read where it
        // stands, never written or deleted; without one the pair has no table in this process.
        const std::string install = hlx::nls::providedInstallPath();
        hlx::os::SharedFileReader shipped;
        // Set before the attempt, so an empty install path or a failed open counts as an error
        // without a branch of its own.
        rc = kNlTableFileError;
        if (!install.empty() &&
            shipped.open(hlx::os::joinPath(hlx::os::joinPath(install, "Shared"), fileName_), true) == 0) {
            rc = load(shipped);
        }
        if (rc != 0) logNlMessage(kNlMsgTableFile, 2, 0, fileName_, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    const std::string path = hlx::os::joinPath(directory, fileName_);
    hlx::os::SharedFileReader file;
    if (file.open(path) != 0) {
        // A successful download only puts the file at the path; it still has to be opened here,
        // and failing that open leads to the shipped copy just as a failed download does.
        rc = download(path);
        if (rc == 0 && file.open(path) != 0) rc = kNlTableFileError;
        if (rc != 0) {
            // The copy shipped with the product, copied in whole.
            const std::string shipped =
                hlx::os::joinPath(hlx::os::joinPath(hlx::nls::providedInstallPath(), "Shared"), fileName_);
            hlx::os::SharedFileReader source;
            std::vector<uint8_t> bytes;
            // The download's code is dropped here: from now on the result depends on the copy
            // alone, and stays an error unless every step of the chain below succeeds.
            rc = kNlTableFileError;
            // The size is checked against the limit before the buffer is sized from it.
            if (!hlx::nls::providedInstallPath().empty() && source.open(shipped, true) == 0 &&
                source.size() <= table::kMaxTableLength) {
                bytes.resize(static_cast<size_t>(source.size()));
                if (source.read(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0 &&
                    hlx::os::publishFile(path, bytes.data(), bytes.size(), kTableFileMode) == 0 &&
                    file.open(path) == 0) {
                    rc = 0;
                }
            }
        }
    }
    // Downloaded, copied and already present files all pass through the same checks.
    if (rc == 0) rc = load(file);
    if (rc != 0) {
        trace("NL CNTB:del");
        // Only the file this attempt read: a writer may have renamed a good one over it since.
        if (file.isOpen()) hlx::os::removeFileIfSame(path, file.identity());
        logNlMessage(kNlMsgTableFile, 2, 0, path.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
}

PiNlConversionTable::~PiNlConversionTable() { delete[] tableData_; }

// Reads in two steps, the length word and then the rest, so that the size is settled before memory
// is allocated.
uint32_t PiNlConversionTable::load(hlx::os::SharedFileReader& file) {
    uint8_t word[4];
    if (file.read(word, 4) != 0) {
        trace("NL CNTB:load: read length failed");
        return kNlTableFileError;
    }
    const uint32_t length = get32le(word);
    // The pair's form fixes the size; the file's own size must agree, so nothing is read past it.
    if (length > table::kMaxTableLength || length != expectedLength(sourceCcsid_, targetCcsid_) ||
        file.size() != length) {
        trace("NL CNTB:load: length invalid");
        return kNlTableFileError;
    }
    auto* data = new (std::nothrow) uint8_t[length];
    if (data == nullptr) {
        trace("NL CNTB:load: memory err");
        return kNlTableFileError;
    }
    // The word already read goes back to the front, because the image is kept whole and offsets
    // into it count from the start of the file.
    std::memcpy(data, word, 4);
    if (file.read(data + 4, length - 4) != 0) {
        delete[] data;
        trace("NL CNTB:load: read data failed");
        return kNlTableFileError;
    }
    if (!isValidImage(sourceCcsid_, targetCcsid_, data, length)) {
        delete[] data;
        trace("NL CNTB:load: length invalid");
        return kNlTableFileError;
    }
    // Assigned only after validation, so a failed load leaves the object without data. The object
    // owns the array from here on, and the destructor frees it.
    tableData_ = data;
    tableLength_ = length;
    return 0;
}

uint32_t PiNlConversionTable::save(const uint8_t* parameter, uint32_t length, const std::string& path) {
    std::vector<uint8_t> image;
    const bool single = nlCcsidDescriptor(sourceCcsid_)->kind == kNlKindSingle;
    if (!single) {
        image.resize(table::kHdrSize);
        // This can construct a second table object through the cache while the present one is
        // still under construction.
        if (initHdr(image.data(), length) != 0) return kNlTableFileError;
    }
    image.insert(image.end(), parameter, parameter + length);
    if (hlx::os::publishFile(path, image.data(), image.size(), kTableFileMode) != 0) {
        trace(single ? "NL CNTB:save: write sbcs failed" : "NL CNTB:save: write dbcs failed");
        return kNlTableFileError;
    }
    return 0;
}

// Where both single-byte parts are single-byte CCSIDs, their table is saved without a header, so
// the nesting ends there.
uint32_t PiNlConversionTable::initHdr(uint8_t* header, uint32_t parameterLength) {
    if (!buildHeader(sourceCcsid_, targetCcsid_, parameterLength, header)) return kNlTableFileError;
    const NlCcsidDesc* from = nlCcsidDescriptor(sourceCcsid_);
    const NlCcsidDesc* to = nlCcsidDescriptor(targetCcsid_);
    if (isMixed(from) || isMixed(to)) {
        // A missing related table is no error: its area keeps the zeros from buildHeader, and
        // isValidImage accepts a zero length there.
        const PiNlConversionTable* related = nlTableCacheGet(from->sbcsPart, to->sbcsPart, system_);
        // A related table longer than its room would run into the index maps: it is not copied.
        if (related != nullptr && related->tableData() != nullptr && related->tableLength() <= table::kHdrRelatedRoom) {
            std::memcpy(header + table::kHdrRelatedTable, related->tableData(), related->tableLength());
        }
    }
    return 0;
}

PiNlConversionTable* nlTableCacheFind(uint32_t sourceCcsid, uint32_t targetCcsid) {
    // Compares masked values because the constructor stores only the low 16 bits.
    return gTables.findLocked([&](const PiNlConversionTable& t) {
        return t.sourceCcsid() == (sourceCcsid & 0xFFFF) && t.targetCcsid() == (targetCcsid & 0xFFFF);
    });
}

PiNlConversionTable* nlTableCacheGet(uint32_t sourceCcsid, uint32_t targetCcsid, PiCoSystem* system) {
    const auto match = [&](const PiNlConversionTable& t) {
        return t.sourceCcsid() == (sourceCcsid & 0xFFFF) && t.targetCcsid() == (targetCcsid & 0xFFFF);
    };
    size_t length = 0;
    // An object without data is also a hit, which is what stops a failed pair from being
    // downloaded again.
    if (PiNlConversionTable* found = gTables.find(match, &length)) return found;
    std::unique_ptr<PiNlConversionTable> made(new (std::nothrow) PiNlConversionTable(sourceCcsid, targetCcsid, system));
    if (made == nullptr) return nullptr;
    // The caller gets the pointer add returns, not the one just made, whose ownership has passed
    // to the list. The length from find and the same predicate go along with it.
    return gTables.add(std::move(made), length, match, [] {});
}

// Converters keep raw pointers into these images, so none may convert after this.
void nlTableCacheClear() { gTables.clear(); }
