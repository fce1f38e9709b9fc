// Arbitrary bytes as a conversion-table file: the first byte picks the pair (a single-byte form to
// UCS-2 or to a single-byte target, or a double-byte form), the rest is the file. A file that loads is
// read whole and converted through, so a map or count taken from it could not index out of bounds
// unseen.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "nls/convert/pi_nl_converter.h"
#include "service/sv_message.h"

namespace {

std::string& directory() {
    static std::string path = [] {
        char name[] = "/tmp/table_file_fuzz.XXXXXX";
        return std::string(mkdtemp(name));
    }();
    return path;
}

constexpr uint32_t kPairs[][2] = {{37, 13488}, {37, 1252}, {300, 13488}, {13488, 930}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    nlSetPathsProvider({[] { return directory(); }, [] { return std::string(); }});
    const auto& pair = kPairs[data[0] % 4];
    const std::string path = directory() + "/" + nlTableFileName(pair[0], pair[1]);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    PiNlConversionTable* table = nlTableCacheGet(pair[0], pair[1], nullptr);
    if (table != nullptr && table->tableData() != nullptr) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < table->tableLength(); ++i) sum += table->tableData()[i];
        if (sum == 0xFFFFFFFF) abort();
        PiNlConverter* converter =
            PiNlConverter::getConverter(pair[0], pair[1], 1, nlPadRecords[0], nullptr, kNlOptNoSystemObject);
        uint8_t source[256], target[1024];
        for (int b = 0; b < 256; ++b) source[b] = static_cast<uint8_t>(b);
        NlConvertResult result{};
        if (converter != nullptr) converter->convert(source, target, 256, sizeof target, &result);
        PiNlConverter* back =
            PiNlConverter::getConverter(pair[1], pair[0], 1, nlPadRecords[0], nullptr, kNlOptNoSystemObject);
        if (back != nullptr) back->convert(source, target, 256, sizeof target, &result);
    }
    unlink(path.c_str());
    nlConverterCacheClear();
    nlTableCacheClear();
    SvMessage::clearMessageList();
    return 0;
}
