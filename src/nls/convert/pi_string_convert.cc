// PiString::convert.
//
// Every conversion goes through a shared converter (PiNlConverter) with shift codes and no pad, so
// host CCSIDs convert as well as the Windows code pages; a missing conversion table is downloaded
// through the most recently signed-on system (or the default one), which is asked for only when the
// pair has no cached converter yet. The converter's return code is
// not looked at: characters it cannot convert arrive as its substitution characters, and a pair it
// does not support gives an empty string tagged with the target.
//
// The source string is never changed. Its byte order decides how UCS-2 text is read: a UCS-2 source
// whose flag is 0 (low byte first, as this operation returns 1202 text) converts as 1202; one whose
// flag is 1 as its own CCSID, and a 1202 string with flag 1 (high byte first) as 13488.
#include <utility>

#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_ccsids.h"
#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/nl_scratch_buffer.h"
#include "nls/convert/pi_nl_converter.h"
#include "platform/client_code_pages.h"
#include "platform/pi_string.h"

namespace {

using hlx::nls::kCcsidUcs2;
using hlx::nls::kCcsidUtf16Le;

// The CCSID whose converter reads the source's bytes as they stand.
uint32_t sourceForm(uint32_t ccsid, uint32_t bigEndian) {
    const NlCcsidDesc* record = nlCcsidDescriptor(nlCodePageToCcsid(ccsid));
    if (record->kind != kNlKindUnicode || record->form != kNlFormUcs2) return ccsid;
    if (bigEndian == 0) return kCcsidUtf16Le;
    return ccsid == kCcsidUtf16Le ? kCcsidUcs2 : ccsid;
}

}  // namespace

PiString PiString::convert(uint32_t targetCcsid) const {
    // The current code page is asked for only when a side names it (0): reading it takes the
    // settings' lock.
    const uint32_t current = codePage == 0 || targetCcsid == 0 ? hlx::platform::clientCurrentCodePage() : 0;
    const uint32_t source = codePage != 0 ? codePage : current;
    const uint32_t target = targetCcsid != 0 ? targetCcsid : current;
    if (source == target) return *this;

    const uint32_t from = sourceForm(source, bigEndian);
    const uint32_t length = size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size());
    const uint32_t room = nlEstimateTargetLength(from, target, length);
    NlScratchBuffer work(room);
    // A cached converter needs no system object: the object serves only a converter still to be
    // made (its table may have to be downloaded), so it is asked for only then.
    PiCoSystem* system = nullptr;
    PiNlConverter* converter = nullptr;
    if (work.data() != nullptr) {
        converter = PiNlConverter::findConverter(from, target, 1, nlPadRecords[0]);
        if (converter == nullptr) {
            system = nlGetSystemObject(nullptr, nullptr);
            converter = PiNlConverter::getConverter(from, target, 1, nlPadRecords[0], system, 0);
        }
    }
    PiString result;
    if (converter != nullptr) {
        NlConvertResult outcome{0, 0, 0, nullptr};
        converter->convert(reinterpret_cast<const uint8_t*>(data()), work.data(), length, room, &outcome);
        const uint32_t produced = outcome.targetLength < room ? outcome.targetLength : room;
        result.assign(reinterpret_cast<const char*>(work.data()), produced);
        result.codePage = target;
        result.bigEndian = target == kCcsidUtf16Le ? 0 : 1;
    }
    if (system != nullptr) hlx::nls::providedReleaseObject(system);
    return result;
}
