// A fixture for the converter core: its own root, a common writable directory of its own, and the
// generated tables of the build as the install tree's shipped copies.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "nls/convert/pi_nl_converter.h"
#include "platform/client_code_pages.h"
#include "service/sv_message.h"
#include "support/test_root.h"

namespace hlx::test {

// The client's code pages with fixed answers, registered for the life of the object; the previous
// provider is put back after it.
class ScopedCodePages final : public hlx::platform::ClientCodePages {
  public:
    uint32_t current = 850, ansi = 1252, host = 37;
    uint32_t (*replacement)(uint32_t ccsid) = nullptr;
    hlx::platform::HostBidiTransform transform = nullptr;
    bool bidiOn = false;  // every bidirectional CCSID through the transform (the per-CCSID override)

    ScopedCodePages() : previous_(hlx::platform::registeredClientCodePages()) {
        hlx::platform::registerClientCodePages(this);
    }
    ~ScopedCodePages() { hlx::platform::registerClientCodePages(previous_); }
    ScopedCodePages(const ScopedCodePages&) = delete;
    ScopedCodePages& operator=(const ScopedCodePages&) = delete;

    uint32_t currentCodePage() const override { return current; }
    uint32_t ansiCodePage() const override { return ansi; }
    uint32_t hostCcsid(const char*) const override { return host; }
    uint32_t ccsidReplacement(uint32_t ccsid) const override { return replacement != nullptr ? replacement(ccsid) : 0; }
    bool bidiOverride(uint32_t, uint8_t* flag) const override {
        if (bidiOn && flag != nullptr) *flag = 1;
        return bidiOn;
    }
    uint32_t bidiTransform() const override { return 0; }
    hlx::platform::HostBidiTransform hostBidiTransform() const override { return transform; }

  private:
    const hlx::platform::ClientCodePages* previous_;
};

inline std::string& commonDirectory() {
    static std::string path;
    return path;
}

inline std::string& installDirectory() {
    static std::string path;
    return path;
}

class ConverterTest : public TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        commonDirectory() = path("common");
        mkdir(commonDirectory().c_str(), 0755);
        installDirectory() = std::string(HLX_BINARY_DIR) + "/nltables";
        previousPaths_ = nlSetPathsProvider({[] { return commonDirectory(); }, [] { return installDirectory(); }});
        nlConverterCacheClear();
        nlTableCacheClear();
    }
    void TearDown() override {
        nlConverterCacheClear();
        nlTableCacheClear();
        nlSetPathsProvider(previousPaths_);
        TestRoot::TearDown();
    }

    static PiNlConverter* get(uint32_t source, uint32_t target, uint32_t padCode = 0, uint8_t shift = 1,
                              uint32_t options = kNlOptNoSystemObject) {
        return PiNlConverter::getConverter(source, target, shift, nlPadRecords[padCode], nullptr, options);
    }

    // Converts and returns the target bytes (all targetLength of them).
    static std::vector<uint8_t> run(const PiNlConverter* c, const std::vector<uint8_t>& source,
                                    uint32_t targetLength, uint32_t* rc, NlConvertResult* result = nullptr) {
        std::vector<uint8_t> target(targetLength + 1, 0xEE);
        NlConvertResult own{};
        *rc = c->convert(source.data(), target.data(), static_cast<uint32_t>(source.size()), targetLength,
                         result != nullptr ? result : &own);
        EXPECT_EQ(target[targetLength], 0xEE) << "wrote past the target";
        target.resize(targetLength);
        return target;
    }

private:
    NlPathsProvider previousPaths_{};
};

// The numbers of the NLS messages ("HLXNL<number> - ...") of the process-wide list, in order.
inline std::vector<uint32_t> nlMessageNumbers() {
    std::vector<uint32_t> numbers;
    SvMessage::lockMessageList();
    for (const SvMessage& message : SvMessage::messageList) {
        const std::string text = PiWString(message.getText()).toNarrow();
        if (text.rfind("HLXNL", 0) == 0) numbers.push_back(static_cast<uint32_t>(std::stoul(text.substr(5, 4))));
    }
    SvMessage::unlockMessageList();
    return numbers;
}

inline bool has(const std::vector<uint32_t>& numbers, uint32_t number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace hlx::test
