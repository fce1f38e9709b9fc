// The converter object: construction and routine choice, the converter cache, and convert with its
// messages.
#include "nls/convert/pi_nl_converter.h"

#include <cstdio>
#include <memory>
#include <new>

#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_convert_providers.h"
#include "platform/client_code_pages.h"
#include "nls/convert/nl_shared_list.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "os/init_order.h"
#include "service/error_handles.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"

using hlx::nls::providedReleaseObject;

namespace {

// Turns a pair of CCSIDs into a reusable converter and runs conversions with it. getConverter
// resolves special CCSID values, looks in this list and otherwise constructs; the constructor
// classifies both sides, looks up a type number, and from that number picks the routine, the table
// and the component converters. Components are requested through getConverter again, so
// construction can nest, and an option bit limits how deep. After that convert and
// convertSensitive go through run, which resets the result, calls the chosen routine and turns its
// code into a message. The list owns the converters, so component pointers are borrowed.
__attribute__((init_priority(hlx::init::kNlsConverterCache))) NlSharedList<PiNlConverter> gConverters;

constexpr uint32_t kUcs2 = 13488;
constexpr uint32_t kUtf16 = 1200;
constexpr uint32_t kUtf16Le = 1202;
// Paired with code page 949 or 1361, in either direction, this value sets korean_ in the
// constructor.
constexpr uint32_t kKoreanUcs2 = 61952;

// By (source class, target class).
constexpr uint8_t kTypes[8][8] = {
    {1, 1, 1, 1, 2, 3, 1, 32},        {4, 32, 5, 12, 6, 7, 32, 32},     {8, 9, 32, 32, 10, 11, 32, 32},
    {32, 12, 32, 12, 13, 14, 32, 32}, {15, 16, 17, 18, 19, 20, 21, 32}, {22, 23, 24, 25, 26, 0, 27, 32},
    {1, 32, 32, 32, 28, 29, 30, 32},  {32, 32, 32, 32, 32, 32, 32, 32},
};

bool tracing() { return dTraceNLS.isActive(); }

// Order does not matter: {13488, 1200} and {1200, 13488} both match.
bool isPair(uint32_t a, uint32_t b, uint32_t x, uint32_t y) { return (a == x && b == y) || (a == y && b == x); }

// The single-byte part of a CCSID's record, or the CCSID itself when the part is 0.
uint32_t sbcsPartOf(uint32_t ccsid) {
    const uint32_t part = nlCcsidDescriptor(ccsid)->sbcsPart;
    return part != 0 ? part : ccsid;
}

// Serves as the predicate for both find and add. It must hold overridden CCSIDs, since the
// constructor stores those in the object. The system and the options are not compared, so a
// request that differs only in them gets the converter that is already there.
struct Key {
    uint32_t source;
    uint32_t target;
    uint8_t shiftCodes;
    NlPadRecord pad;
    bool operator()(const PiNlConverter& c) const {
        return c.sourceCcsid() == source && c.targetCcsid() == target && c.shiftCodes() == shiftCodes &&
               c.pad() == pad;
    }
};

}  // namespace

// The unbuilt slots stay `unsupported` (6101) until their routines exist.
const NlRoutineSlot PiNlConverter::kRoutines[kNlTypeCount] = {
    {&PiNlConverter::copy, 0},               // 0
    {&PiNlConverter::sbcsToSbcs, 1},         // 1
    {&PiNlConverter::sbcsToUnicode, 1},      // 2
    {&PiNlConverter::unsupported, 0},        // 3 sbcsToUtf8 (components)
    {&PiNlConverter::mixedPcToSbcs, 1},      // 4
    {&PiNlConverter::unsupported, 2},        // 5 mixedPcToMixedEbcdic
    {&PiNlConverter::unsupported, 0},        // 6 mixedPcToUnicode
    {&PiNlConverter::unsupported, 0},        // 7 mixedPcToUtf8 (components)
    {&PiNlConverter::mixedEbcdicToSbcs, 1},  // 8
    {&PiNlConverter::unsupported, 2},        // 9 mixedEbcdicToMixedPc
    {&PiNlConverter::unsupported, 2},        // 10 mixedEbcdicToUnicode
    {&PiNlConverter::unsupported, 0},        // 11 mixedEbcdicToUtf8 (components)
    {&PiNlConverter::unsupported, 2},        // 12 dbcsToDbcs
    {&PiNlConverter::unsupported, 2},        // 13 dbcsEbcdicToUnicode
    {&PiNlConverter::unsupported, 0},        // 14 dbcsEbcdicToUtf8 (components)
    {&PiNlConverter::unicodeToSbcs, 1},      // 15 (the table of the reversed pair)
    {&PiNlConverter::unsupported, 0},        // 16 unicodeToMixedPc
    {&PiNlConverter::unsupported, 2},        // 17 unicodeToMixedEbcdic
    {&PiNlConverter::unsupported, 3},        // 18 unicodeToDbcsEbcdic
    {&PiNlConverter::unsupported, 4},        // 19 unicodeToUnicode
    {&PiNlConverter::unsupported, 0},        // 20 unicodeToUtf8
    {&PiNlConverter::unsupported, 0},        // 21 unicodeToBidi
    {&PiNlConverter::unsupported, 0},        // 22 utf8ToSbcs (component)
    {&PiNlConverter::unsupported, 0},        // 23 utf8ToMixedPc (component)
    {&PiNlConverter::unsupported, 0},        // 24 utf8ToMixedEbcdic (component)
    {&PiNlConverter::unsupported, 0},        // 25 utf8ToDbcsEbcdic (component)
    {&PiNlConverter::unsupported, 0},        // 26 utf8ToUnicode
    {&PiNlConverter::unsupported, 0},        // 27 utf8ToBidi (component)
    {&PiNlConverter::unsupported, 0},        // 28 bidiToUnicode
    {&PiNlConverter::unsupported, 0},        // 29 bidiToUtf8
    {&PiNlConverter::unsupported, 0},        // 30 bidiToBidi
    {&PiNlConverter::unsupported, 0},        // 31 twoStep (components)
    {&PiNlConverter::unsupported, 0},        // 32
};

uint32_t PiNlConverter::classify(uint32_t ccsid, uint8_t shiftCodes) {
    const NlCcsidDesc* record = nlCcsidDescriptor(ccsid);
    switch (record->kind) {
        case kNlKindSingle:
            // A bidirectional CCSID counts as its own class only while its transform is switched
            // on; otherwise it is handled like any other single-byte one.
            return nlIsBidiCcsid(ccsid) && nlBidiTransformOn(ccsid) ? kNlClassBidi : kNlClassSbcs;
        case kNlKindDouble:
            if (record->form == kNlFormPc) return kNlClassPcMixed;
            // Shift codes matter only for host double-byte CCSIDs: the same CCSID is mixed text
            // with them and pure double-byte text without. The PC form was decided above, whatever
            // the flag says.
            return shiftCodes != 0 ? kNlClassHostMixed : kNlClassHostDbcs;
        case kNlKindUnicode:
            // Any Unicode record whose form is not kNlFormUcs2 is taken as UTF-8.
            return record->form == kNlFormUcs2 ? kNlClassUcs2 : kNlClassUtf8;
        default:
            return kNlClassOther;
    }
}

// The source class picks the row and the target class the column, and the result indexes
// kRoutines: (0, 4) gives 2, sbcsToUnicode, and (4, 0) gives 15, unicodeToSbcs. Class 7 gives 32,
// an unsupported slot, on either side.
uint32_t PiNlConverter::typeOf(uint32_t sourceClass, uint32_t targetClass) {
    if (sourceClass > 7 || targetClass > 7) return kNlTypeUnsupported;
    return kTypes[sourceClass][targetClass];
}

// Replaces the special values 0, 1, 2, 3 and 65535 by a CCSID from the client's settings; other
// values pass unchanged.
uint32_t nlResolveCcsid(uint32_t ccsid) {
    switch (ccsid) {
        case 0:
        case 2:
            return hlx::platform::clientCurrentCodePage();
        case 1:
        case 65535: {
            // The host CCSID of no named system; 0 when the settings give none.
            const uint32_t host = hlx::platform::clientHostCcsid(nullptr);
            const uint32_t value = host != 0 ? host : ccsid;
            // 65535 is never returned. With no host CCSID configured, an input of 65535 becomes
            // 37, while an input of 1 stays 1; a configured host CCSID of 65535 also becomes 37.
            return value == 65535 ? 37 : value;
        }
        case 3:
            return hlx::platform::clientAnsiCodePage();
        default:
            return ccsid;
    }
}

// A non-null result carries a use count that the caller has to give back, so an object passed in
// gets an extra one here. The search order is the given object, the given name, the most recent
// object, then the default system name.
PiCoSystem* nlGetSystemObject(PiCoSystem* system, const char* systemName) {
    if (system != nullptr) {
        hlx::nls::providedAddObjectRef(system);
        return system;
    }
    // With no system objects below there is nothing to find or make.
    if (!hlx::nls::systemsProvided()) return nullptr;
    std::string name = systemName != nullptr ? systemName : "";
    if (name.empty()) {
        if (PiCoSystem* recent = hlx::nls::providedMostRecentObject()) return recent;
        if (!hlx::nls::providedDefaultSystemName(&name) || name.empty()) {
            // The message does not end the attempt: creation still goes ahead with the cleared
            // name, and its failure is logged separately below.
            logNlMessage(kNlMsgNoSystem, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
            name.clear();
        }
    }
    PiCoSystem* made = nullptr;
    const uint32_t rc = hlx::nls::providedCreateSystem(name.c_str(), &made);
    // Both the code and the pointer are tested, so a zero code without an object also ends as
    // null.
    if (rc != 0 || made == nullptr) {
        logNlMessage(kNlMsgSystemNotCreated, 2, 0, toDec(rc), nullptr, nullptr, nullptr, nullptr);
        return nullptr;
    }
    return made;
}

// Null here means that the table object could not be allocated. A pair without a table gives an
// object whose data is null, which the constructor handles separately.
PiNlConversionTable* PiNlConverter::getTable(uint32_t a, uint32_t b, PiCoSystem* system) {
    PiNlConversionTable* table = nlTableCacheGet(a, b, system);
    if (table == nullptr) {
        logNlMessage(kNlMsgNoTableObject, 2, 0, nlTableFileName(a, b).c_str(), nullptr, nullptr, nullptr, nullptr);
        if (tracing()) dTraceNLS << "NL CONV:NULL TABLE" << std::endl;
    }
    return table;
}

// Logs and hands back the code in one step, so that the caller can assign it straight to status_.
uint32_t PiNlConverter::noTable(uint32_t a, uint32_t b) {
    logNlMessage(kNlMsgUnsupported, 2, 0, toDec(a), toDec(b), nullptr, nullptr, nullptr);
    return kNlUnsupported;
}

PiNlConverter::PiNlConverter(uint32_t sourceCcsid, uint32_t targetCcsid, uint8_t shiftCodes, NlPadRecord pad,
                             PiCoSystem* system, uint32_t options)
    : pad_(pad), sourceCcsid_(sourceCcsid), targetCcsid_(targetCcsid), shiftCodes_(shiftCodes) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceRc frame(dTraceNLS, "NL CONV:ctor", &rc);
    if (tracing()) {
        dTraceNLS << "NL CONV:scp=" << sourceCcsid << " tcp=" << targetCcsid << " siso=" << uint32_t{shiftCodes}
                  << " pad=" << pad.padCode << " sys=" << toHex(static_cast<const void*>(system))
                  << " opts=" << options << std::endl;
    }
    // The use count taken here is given back on every way out.
    PiCoSystem* const held = (options & kNlOptNoSystemObject) != 0 ? nullptr : nlGetSystemObject(system, nullptr);
    struct Release {
        PiCoSystem* system;
        ~Release() { providedReleaseObject(system); }
    } release{held};

    // From here the members differ from the parameters when an override applies; the parameters
    // are kept for the trace lines below.
    sourceCcsid_ = nlCcsidOverride(sourceCcsid);
    targetCcsid_ = nlCcsidOverride(targetCcsid);
    if (tracing() && sourceCcsid_ != sourceCcsid) {
        dTraceNLS << "NL CONV:Overridden scp=" << sourceCcsid << " for scp=" << sourceCcsid_ << std::endl;
    }
    if (tracing() && targetCcsid_ != targetCcsid) {
        dTraceNLS << "NL CONV:Overridden tcp=" << targetCcsid << " for tcp=" << targetCcsid_ << std::endl;
    }

    // a and b are working values for classification and table lookup, and the steps below may
    // replace them. The members keep the overridden CCSIDs that the cache key and the messages
    // use.
    uint32_t a = nlCodePageToCcsid(sourceCcsid_);
    uint32_t b = nlCodePageToCcsid(targetCcsid_);
    sourceCodePage_ = nlCcsidToCodePage(sourceCcsid_);
    targetCodePage_ = nlCcsidToCodePage(targetCcsid_);
    korean_ = isPair(sourceCodePage_, targetCodePage_, 949, kKoreanUcs2) ||
              isPair(sourceCodePage_, targetCodePage_, 1361, kKoreanUcs2);

    // Equal CCSIDs are copied without being classified, so this holds even for a kind that has no
    // routine.
    uint32_t type = a == b ? kNlTypeCopy : typeOf(classify(a, shiftCodes), classify(b, shiftCodes));
    // 13488 and 1200 are treated as the same bytes in either direction. 1202 is not included.
    if (type == 19 && isPair(a, b, kUcs2, kUtf16)) type = kNlTypeCopy;

    // Types 4 and 8 work with a single-byte table, so a mixed source is looked up by its
    // single-byte part; type 1 does the same for its target.
    if (type == 4 || type == 8) a = sbcsPartOf(a);
    if (type == 1) b = sbcsPartOf(b);
    // No separate table is asked for with 1202: these types use the one of 13488, whichever side
    // the Unicode CCSID is on.
    if ((type == 2 || type == 10 || type == 13) && b == kUtf16Le) b = kUcs2;
    if ((type == 15 || type == 17 || type == 18) && a == kUtf16Le) a = kUcs2;

    // Components: the composites get theirs through the cache, marked as component requests.
    const char* recursion = nullptr;
    // Components are marked by default, so that one which would need components of its own is
    // refused below. A case can lift this by replacing componentOptions.
    uint32_t firstSource = 0, firstTarget = 0, componentOptions = options | kNlOptComponent;
    bool wantsSecond = false;
    switch (type) {
        case 3: case 7: case 11: case 14:
            recursion = "NL CONV:recursive ...ToUTF8";
            // Conversion to UTF-8 goes by way of 13488: first_ takes the source there and second_
            // goes on to the target.
            firstSource = sourceCcsid_, firstTarget = kUcs2, wantsSecond = true;
            break;
        case 6:
            if (korean_) recursion = "NL CONV:recursive KoreanToOldUnicode", firstSource = kUcs2, firstTarget = kKoreanUcs2;
            break;
        case 16:
            if (korean_) recursion = "NL CONV:recursive OldUnicodeToKorean", firstSource = kKoreanUcs2, firstTarget = kUcs2;
            break;
        case 17:
            recursion = "NL CONV:recursive UnicodeToMixedEBCDIC";
            // The pair runs against the conversion's own direction: from the single-byte part of
            // the target b to that of the source a.
            firstSource = sbcsPartOf(b), firstTarget = sbcsPartOf(a);
            break;
        case 22: case 23: case 24: case 25: case 27:
            recursion = "NL CONV:recursive UTF8To...";
            // The component stays unmarked because it may be a composite itself: for type 24 it
            // converts 1202 to mixed EBCDIC, which is type 17 and asks for its own component.
            // Marked, it would be refused as recursive.
            firstSource = kUtf16Le, firstTarget = targetCcsid_, componentOptions = options;
            break;
        default:
            break;
    }
    if (recursion != nullptr) {
        // Stops nesting: a converter requested as a component may not ask for further ones. The
        // return comes before type_ and routine_ are assigned, so status_ tells what happened; the
        // held system object is released by the guard above.
        if ((options & kNlOptComponent) != 0) {
            if (tracing()) dTraceNLS << recursion << std::endl;
            status_ = rc = kNlRecursive;
            return;
        }
        // The constructor runs between the find and the add of the outer getConverter, so the
        // component enters the list before the converter that uses it.
        first_ = getConverter(firstSource, firstTarget, shiftCodes, pad, held, componentOptions);
        if (wantsSecond) second_ = getConverter(kUcs2, targetCcsid_, shiftCodes, pad, held, componentOptions);
    }

    // The slot's tableKind says what to prepare: 0 nothing, 1 the single-byte form, 2 the
    // double-byte form, 3 the double-byte form only without shift codes, 4 the double-byte form
    // only between 13488 and 61952.
    uint32_t kind = kRoutines[type].tableKind;
    // a and b can have become equal since the first test. A type 8 source whose single-byte part
    // is the target is one such case: it ends as a plain copy and needs no table.
    if (a == b) type = kind = 0;
    // {1200, 61952} uses the table of {13488, 61952}.
    const uint32_t unicodeA = a == kUtf16 ? kUcs2 : a;
    const uint32_t unicodeB = b == kUtf16 ? kUcs2 : b;
    const bool prepareSbcs = kind == 1;
    const bool prepareDbcs = kind == 2 || (kind == 3 && shiftCodes == 0) ||
                             (kind == 4 && isPair(unicodeA, unicodeB, kUcs2, kKoreanUcs2));
    // For kind 4 the lookup must use the replaced values, or {1200, 61952} would ask for a file
    // under its own name.
    if (kind == 4) a = unicodeA, b = unicodeB;
    if (tracing()) {
        dTraceNLS << "NL CONV:prepareSbcsTable=" << uint32_t{prepareSbcs} << " prepareDbcsTable="
                  << uint32_t{prepareDbcs} << std::endl;
    }
    if (prepareSbcs || prepareDbcs) {
        // Type 15 has no file of its own direction: it reads the table that leads from the
        // single-byte CCSID to Unicode and inverts it below.
        const bool reversed = type == 15 || type == 22;
        PiNlConversionTable* table = reversed ? getTable(b, a, held) : getTable(a, b, held);
        if (table == nullptr) {
            type = kNlTypeUnsupported;
            status_ = kNlNoMemory;
        } else if (table->tableData() == nullptr) {
            type = kNlTypeUnsupported;
            // The message is logged before the two-step route is tried, so it can appear even when
            // the conversion then succeeds.
            status_ = noTable(a, b);
            // The route leads through 13488, so it is closed when either side already is 13488:
            // one of the two steps would be the very pair that failed, and construction would
            // never end.
            if (a != kUcs2 && b != kUcs2) {
                if ((options & kNlOptComponent) != 0) {
                    if (tracing()) dTraceNLS << "NL CONV:recursive TwoStep" << std::endl;
                    // A component may not become a two-step converter itself; the code tells the
                    // caller so instead of the unsupported code set above.
                    status_ = kNlRecursive;
                } else {
                    if (tracing()) dTraceNLS << "NL CONV:Two step 1st table" << std::endl;
                    first_ = getConverter(a, kUcs2, shiftCodes, pad, held, options);
                    if (tracing()) dTraceNLS << "NL CONV:Two step 2nd table" << std::endl;
                    second_ = getConverter(kUcs2, b, shiftCodes, pad, held, options);
                    // Both halves must exist and be free of errors; otherwise the unsupported type
                    // and the status from noTable stay in place.
                    if (first_ != nullptr && second_ != nullptr && first_->status() == 0 && second_->status() == 0) {
                        type = kNlTypeTwoStep;
                        status_ = 0;
                        if (tracing()) dTraceNLS << "NL CONV:Two step OK" << std::endl;
                    } else if (tracing()) {
                        dTraceNLS << "NL CONV:Two step FAILED" << std::endl;
                    }
                }
            }
        } else {
            table_ = table;
            // The pointers set from here on all lead into the table's image, which belongs to the
            // table cache. The fixed offsets hold because load accepted only an image of the exact
            // size for the pair.
            tableData_ = table->tableData();
            if (prepareSbcs) {
                // Skips the 4-byte length word and the 2-byte code point at the start of a
                // single-byte image.
                sbcsMap_ = tableData_ + 6;
                // Built once here, so that conversions, which are const, only read it.
                if (type == 15) reverse_ = nlBuildReverseIndex(sbcsMap_);
            } else {
                // In the double-byte form the single-byte map lies inside the header, with 768 -
                // 256 = 512 bytes up to the lead-byte map. The trail-byte map starts at 1024 and
                // ends with the header at 1280; 4 bytes of length word and 2 of code point put the
                // array at 1286.
                sbcsMap_ = tableData_ + 256;
                leadIndexMap_ = tableData_ + 768;
                trailIndexMap_ = tableData_ + 1024;
                dbcsArray_ = tableData_ + 1286;
            }
        }
    }
    if (tracing()) dTraceNLS << "NL CONV:convtype=" << type << std::endl;
    type_ = type;
    routine_ = kRoutines[type].routine;
    // Copies the status into the variable that the scope trace was given at the top.
    rc = status_;
}

// Null comes back only when allocation or the list fails to provide an object. A converter whose
// construction failed is still cached and returned, so callers have to check its status.
PiNlConverter* PiNlConverter::getConverter(uint32_t sourceCcsid, uint32_t targetCcsid, uint8_t shiftCodes,
                                           NlPadRecord pad, PiCoSystem* system, uint32_t options) {
    const uint32_t source = nlResolveCcsid(sourceCcsid);
    const uint32_t target = nlResolveCcsid(targetCcsid);
    // The key takes the overridden CCSIDs, while the constructor gets the merely resolved ones,
    // applies the same override itself and traces it.
    const Key key{nlCcsidOverride(source), nlCcsidOverride(target), shiftCodes, pad};
    size_t length = 0;
    PiNlConverter* found = gConverters.find(key, &length);
    if (tracing()) {
        dTraceNLS << "NL CONV:scp=" << key.source << " tcp=" << key.target << " siso=" << uint32_t{shiftCodes}
                  << " pad=" << pad.padCode << " size=" << static_cast<uint32_t>(length) << std::endl;
    }
    if (found != nullptr) return found;
    std::unique_ptr<PiNlConverter> made(new (std::nothrow)
                                            PiNlConverter(source, target, shiftCodes, pad, system, options));
    if (made == nullptr) return nullptr;
    return gConverters.add(std::move(made), length, key, [&] {
        if (tracing()) {
            dTraceNLS << "NL CONV:Adding scp=" << source << " tcp=" << target << " siso=" << uint32_t{shiftCodes}
                      << " pad=" << pad.padCode << " sys=" << toHex(static_cast<const void*>(system))
                      << " opts=" << options << std::endl;
        }
    });
}

// Judges by the routine alone; status_ is not consulted.
bool PiNlConverter::isValid() const { return routine_ != &PiNlConverter::unsupported; }

bool PiNlConverter::inCache(const PiNlConverter* converter) {
    return converter != nullptr && gConverters.indexOf(converter) >= 0;
}

// A handle is the list position plus one, which leaves 0 for "none": position 0 gives 1 and
// position 0xFFFFFFFE gives 0xFFFFFFFF. Position 0xFFFFFFFF is refused, since adding one would no
// longer fit in 32 bits.
uint32_t PiNlConverter::handleOf(const PiNlConverter* converter) {
    const int64_t index = converter != nullptr ? gConverters.indexOf(converter) : -1;
    return index >= 0 && index < 0xFFFFFFFF ? static_cast<uint32_t>(index + 1) : 0;
}

// Reverses handleOf. Zero is answered before the subtraction, which would otherwise wrap to the
// largest index.
PiNlConverter* PiNlConverter::fromHandle(uint32_t handle) {
    return handle != 0 ? gConverters.at(handle - 1) : nullptr;
}

uint32_t PiNlConverter::recordError(uint32_t sourceIndex, NlConvertResult& result) {
    // Only the first error sets the index; later ones just raise the count. This depends on run
    // having zeroed the count before the routine started.
    if (++result.errorCount == 1) result.firstErrorIndex = sourceIndex;
    if (tracing()) dTraceNLS << "NL CONV:err index=" << sourceIndex << std::endl;
    // Returned so that a routine can use it directly as its result code: text was converted, but
    // with substitutions.
    return kNlSubstituted;
}

// Touches neither buffer nor result, so the caller sees the zeros that run put there.
uint32_t PiNlConverter::unsupported(const PiNlConverter&, const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                    NlConvertResult&) {
    return kNlUnsupported;
}

uint32_t PiNlConverter::convert(const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                                uint32_t targetLength, NlConvertResult* result) const {
    return run(source, target, sourceLength, targetLength, result, false);
}

// Differs from convert only in the last flag, which keeps the text itself out of the trace when
// characters were substituted.
uint32_t PiNlConverter::convertSensitive(const uint8_t* source, uint8_t* target, uint32_t sourceLength,
                                         uint32_t targetLength, NlConvertResult* result) const {
    return run(source, target, sourceLength, targetLength, result, true);
}

uint32_t PiNlConverter::run(const uint8_t* source, uint8_t* target, uint32_t sourceLength, uint32_t targetLength,
                            NlConvertResult* result, bool sensitive) const {
    NlConvertResult own{};
    // Routines need a result to write to, so a local one stands in when the caller passes none.
    NlConvertResult& out = result != nullptr ? *result : own;
    // Only these three fields are reset. The caller's errorObject must survive, because the
    // messages below are attached to it.
    out.errorCount = 0;
    out.firstErrorIndex = 0;
    out.targetLength = 0;
    const uint32_t rc = routine_(*this, source, target, sourceLength, targetLength, out);
    // Prints addresses and lengths but no text, so it needs no exception for sensitive data.
    if (rc != 0 && tracing()) {
        dTraceNLS << "NL CONV:cvt=" << rc << " scp=" << sourceCcsid_ << " tcp=" << targetCcsid_
                  << " siso=" << uint32_t{shiftCodes_} << " pad=" << pad_.padCode
                  << " s*=" << toHex(static_cast<const void*>(source)) << " sl=" << sourceLength
                  << " t*=" << toHex(static_cast<const void*>(target)) << " tl=" << targetLength << std::endl;
    }
    SvMessage* const errors = out.errorObject;
    // Codes without a case, kNlRecursive among them, are returned without a message.
    switch (rc) {
        case kNlUnsupported:
            logNlErrMessage(errors, kNlMsgUnsupported, 2, toDec(sourceCcsid_), toDec(targetCcsid_), nullptr, nullptr,
                            nullptr);
            break;
        case kNlNoMemory:
            logNlErrMessage(errors, kNlMsgNoMemory, 2, nullptr, nullptr, nullptr, nullptr, nullptr);
            break;
        case kNlTargetTooSmall:
            logNlErrMessage(errors, kNlMsgTooSmall, 2, nullptr, nullptr, nullptr, nullptr, nullptr);
            break;
        case kNlTableInvalid:
            logNlErrMessage(errors, kNlMsgTableInvalid, 2, nullptr, nullptr, nullptr, nullptr, nullptr);
            break;
        // The text was converted here, so the message is logged with 1 where the failures above
        // pass 2.
        case kNlSubstituted: {
            // Seven numbers of at most 10 digits and 31 fixed characters make 101, so the text
            // fits with its terminator.
            char detail[160];
            std::snprintf(detail, sizeof(detail), "%u (scp=%u tcp=%u siso=%u pad=%u sl=%u tl=%u)",
                          out.firstErrorIndex, sourceCcsid_, targetCcsid_, uint32_t{shiftCodes_}, pad_.padCode,
                          sourceLength, targetLength);
            logNlErrMessage(errors, kNlMsgSubstituted, 1, toDec(sourceLength), toDec(out.errorCount), detail,
                            nullptr, nullptr);
            // Text that must stay out of the trace (passwords) is described by its lengths alone.
            if (tracing() && sensitive) {
                dTraceNLS << "NL CONV:not dumped sl=" << sourceLength << " tl=" << targetLength << std::endl;
            } else if (tracing()) {
                dTraceNLS.hexDump("src", source, sourceLength, 0);
                // Dumps the smaller of the two lengths: the length a routine reports may exceed
                // the buffer, and the dump must not read past what the caller supplied.
                dTraceNLS.hexDump("tgt", target, targetLength < out.targetLength ? targetLength : out.targetLength, 0);
            }
            break;
        }
        default:
            break;
    }
    return rc;
}

// Ends the use of handles and converter pointers given out earlier, including the component
// pointers that converters hold to each other.
void nlConverterCacheClear() { gConverters.clear(); }
