// PiNlConverter: the one object through which the library converts text between two CCSIDs (or
// Windows code pages), and the process-wide cache of converters.
//
// A converter is built once per request key (source and target after resolution and override,
// shift-code flag, the 8 bytes of the pad record; options and system object are not part of the
// key), chooses one of 33 routines by the classes of its two CCSIDs, binds the conversion table it
// needs, and is then shared, read-only, by every thread for the rest of the process. A converter that
// cannot convert (status 8, 6101 or 6104) is cached all the same and answers every convert with
// 6101, whatever options or system object a later request brings: a first request with option bit 0
// (no system object) therefore rules out the pair's download for the process.
//
// The cache is append-only until unload, so a converter's position names it for the life of the
// process: the 32-bit handle of the hlxNL_ calls is that position + 1 (handleOf, fromHandle).
//
// Routines have one signature (NlRoutine) and follow the conventions of the single-byte routines:
// never a byte past the target length; the result's target length is the bytes written or, with
// 111, the bytes the whole conversion needs; recordError for every unconvertible character.
#pragma once

#include <cstdint>
#include <memory>

#include "nls/convert/nl_pad_record.h"
#include "nls/convert/nl_reverse_index.h"
#include "nls/convert/nl_convert_result.h"
#include "os/win_types.h"

class PiCoSystem;
class PiNlConversionTable;
class PiNlConverter;

using NlRoutine = uint32_t (*)(const PiNlConverter& converter, const uint8_t* source, uint8_t* target,
                               uint32_t sourceLength, uint32_t targetLength, NlConvertResult& result);

// Options of getConverter.
inline constexpr uint32_t kNlOptNoSystemObject = 1;   // ask the table cache without a system object
inline constexpr uint32_t kNlOptComponent = 2;        // the request comes from a composite constructor

// CCSID classes and conversion types.
enum NlClass : uint32_t {
    kNlClassSbcs = 0, kNlClassPcMixed = 1, kNlClassHostMixed = 2, kNlClassHostDbcs = 3,
    kNlClassUcs2 = 4, kNlClassUtf8 = 5, kNlClassBidi = 6, kNlClassOther = 7,
};
inline constexpr uint32_t kNlTypeCount = 33;
inline constexpr uint32_t kNlTypeCopy = 0;
inline constexpr uint32_t kNlTypeTwoStep = 31;
inline constexpr uint32_t kNlTypeUnsupported = 32;

// What a routine needs prepared: 0 none, 1 a single-byte table, 2 a double-byte table, 3 a
// double-byte table when the shift-code flag is clear, 4 one for the pair {13488, 61952} only.
struct NlRoutineSlot {
    NlRoutine routine;
    uint32_t tableKind;
};

class HLX_EXPORT PiNlConverter {
public:
    // The shared converter of the request, or null when memory runs out.
    static PiNlConverter* getConverter(uint32_t sourceCcsid, uint32_t targetCcsid, uint8_t shiftCodes,
                                       NlPadRecord pad, PiCoSystem* system, uint32_t options);
    // The cached converter of the request, or null when none is cached yet (nothing is made).
    static PiNlConverter* findConverter(uint32_t sourceCcsid, uint32_t targetCcsid, uint8_t shiftCodes,
                                        NlPadRecord pad);
    // Runs the routine and logs the message of its code into result->errorObject. Any number of
    // threads may convert with one converter at once.
    uint32_t convert(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                     NlConvertResult* result) const;
    // The same for text that must not reach a trace (passwords): lengths only, never the bytes.
    uint32_t convertSensitive(const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                              uint32_t targetLength, NlConvertResult* result) const;
    bool isValid() const;
    static bool inCache(const PiNlConverter* converter);
    // The handle of a cached converter (position + 1), 0 for another pointer; and back (null for 0
    // or beyond the cache).
    static uint32_t handleOf(const PiNlConverter* converter);
    static PiNlConverter* fromHandle(uint32_t handle);

    static uint32_t classify(uint32_t ccsid, uint8_t shiftCodes);
    // The type of a class pair from the 8 x 8 table.
    static uint32_t typeOf(uint32_t sourceClass, uint32_t targetClass);
    // The routine and table kind of each type.
    static const NlRoutineSlot kRoutines[kNlTypeCount];

    // For the routines.
    static uint32_t recordError(uint32_t sourceIndex, NlConvertResult& result);
    void padTail(uint8_t* target, uint32_t offset, uint32_t count) const;
    // Single-byte padding: the first pad byte from `start` to the target length, whatever the pad length.
    void padSingle(uint8_t* target, uint32_t start, uint32_t targetLength) const;

    // The routines of the single-byte tables and the copy.
    static uint32_t copy(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t, NlConvertResult&);
    static uint32_t sbcsToSbcs(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t, NlConvertResult&);
    static uint32_t mixedPcToSbcs(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    static uint32_t mixedEbcdicToSbcs(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                      NlConvertResult&);
    static uint32_t sbcsToUnicode(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    static uint32_t unicodeToSbcs(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    // The routines of the double-byte tables (pi_nl_dbcs_routines.cc).
    static uint32_t mixedPcToMixedEbcdic(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                         NlConvertResult&);
    static uint32_t mixedEbcdicToMixedPc(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                         NlConvertResult&);
    static uint32_t mixedEbcdicToUnicode(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                         NlConvertResult&);
    static uint32_t unicodeToMixedEbcdic(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                         NlConvertResult&);
    static uint32_t dbcsToDbcs(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                               NlConvertResult&);
    static uint32_t dbcsEbcdicToUnicode(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                        NlConvertResult&);
    static uint32_t unicodeToDbcsEbcdic(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                        NlConvertResult&);
    static uint32_t unicodeToUnicode(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                     NlConvertResult&);
    // UTF-8 and the Windows PC code pages (pi_nl_unicode_routines.cc).
    static uint32_t unicodeToUtf8(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    static uint32_t utf8ToUnicode(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    static uint32_t mixedPcToUnicode(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                     NlConvertResult&);
    static uint32_t unicodeToMixedPc(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                     NlConvertResult&);
    // The composites through 13488 and 1202, and the two steps of a pair without a table
    // (pi_nl_composite_routines.cc).
    static uint32_t sbcsToUtf8(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                               NlConvertResult&);
    static uint32_t mixedPcToUtf8(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    static uint32_t mixedEbcdicToUtf8(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                      NlConvertResult&);
    static uint32_t dbcsEbcdicToUtf8(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                     NlConvertResult&);
    static uint32_t utf8ToSbcs(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                               NlConvertResult&);
    static uint32_t utf8ToMixedPc(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    static uint32_t utf8ToMixedEbcdic(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                      NlConvertResult&);
    static uint32_t utf8ToDbcsEbcdic(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                     NlConvertResult&);
    static uint32_t utf8ToBidi(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                               NlConvertResult&);
    static uint32_t twoStep(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                            NlConvertResult&);
    // Bidirectional text through the host transform (pi_nl_bidi_routines.cc).
    static uint32_t bidiToBidi(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                               NlConvertResult&);
    static uint32_t bidiToUnicode(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    static uint32_t unicodeToBidi(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                  NlConvertResult&);
    static uint32_t bidiToUtf8(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                               NlConvertResult&);
    // Every slot that is not built yet: 6101.
    static uint32_t unsupported(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                NlConvertResult&);

    // The fields, read by the routines.
    const NlPadRecord& pad() const { return pad_; }
    uint32_t sourceCcsid() const { return sourceCcsid_; }
    uint32_t targetCcsid() const { return targetCcsid_; }
    uint32_t sourceCodePage() const { return sourceCodePage_; }
    uint32_t targetCodePage() const { return targetCodePage_; }
    uint32_t status() const { return status_; }
    uint32_t type() const { return type_; }
    uint8_t shiftCodes() const { return shiftCodes_; }
    uint8_t korean() const { return korean_; }
    const uint8_t* tableData() const { return tableData_; }
    const PiNlConversionTable* table() const { return table_; }
    const uint8_t* sbcsMap() const { return sbcsMap_; }
    // Type 15: the first-match index over the reversed map (null when it could not be allocated).
    const NlReverseIndex* reverseIndex() const { return reverse_.get(); }
    const uint8_t* leadIndexMap() const { return leadIndexMap_; }
    const uint8_t* trailIndexMap() const { return trailIndexMap_; }
    const uint8_t* dbcsArray() const { return dbcsArray_; }
    const PiNlConverter* firstComponent() const { return first_; }
    const PiNlConverter* secondComponent() const { return second_; }

    PiNlConverter(const PiNlConverter&) = delete;
    PiNlConverter& operator=(const PiNlConverter&) = delete;
    ~PiNlConverter() = default;

private:
    friend struct NlConverterBuilder;
    PiNlConverter(uint32_t sourceCcsid, uint32_t targetCcsid, uint8_t shiftCodes, NlPadRecord pad,
                  PiCoSystem* system, uint32_t options);
    uint32_t run(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                 NlConvertResult* result, bool sensitive) const;
    // Asks the table cache; logs 2 and traces "NL CONV:NULL TABLE" when it answers no object.
    static PiNlConversionTable* getTable(uint32_t a, uint32_t b, PiCoSystem* system);
    // Logs 2001 with the pair; 6101.
    static uint32_t noTable(uint32_t a, uint32_t b);

    NlPadRecord pad_;
    uint32_t sourceCcsid_;
    uint32_t targetCcsid_;
    uint32_t sourceCodePage_ = 0;
    uint32_t targetCodePage_ = 0;
    NlRoutine routine_ = &PiNlConverter::unsupported;
    uint32_t status_ = 0;
    uint32_t type_ = kNlTypeUnsupported;
    uint8_t shiftCodes_;
    uint8_t korean_ = 0;
    const uint8_t* tableData_ = nullptr;
    const PiNlConversionTable* table_ = nullptr;
    const uint8_t* sbcsMap_ = nullptr;
    std::unique_ptr<NlReverseIndex> reverse_;
    const uint8_t* leadIndexMap_ = nullptr;
    const uint8_t* trailIndexMap_ = nullptr;
    const uint8_t* dbcsArray_ = nullptr;
    const PiNlConverter* first_ = nullptr;
    const PiNlConverter* second_ = nullptr;
};

// The placeholders 0 and 2 the current code page, 1 and 65535 the host CCSID (65535 from it: 37),
// 3 the ANSI code page; any other value unchanged.
HLX_EXPORT uint32_t nlResolveCcsid(uint32_t ccsid);

// The system object with a use count taken for the caller (the given one; else the most recently
// signed-on; else one made for the name or the default system), or null. The caller gives the count
// back (PiCoSystem::releaseObject, or hlx::nls::providedReleaseObject inside the core).
HLX_EXPORT PiCoSystem* nlGetSystemObject(PiCoSystem* system, const char* systemName);

// The index of type 15 over a reversed single-byte map, misses carrying the routine's substitute byte.
std::unique_ptr<NlReverseIndex> nlBuildReverseIndex(const uint8_t* reversed);

// Deletes every cached converter (at unload; tests, when no converter is in use).
void nlConverterCacheClear();
