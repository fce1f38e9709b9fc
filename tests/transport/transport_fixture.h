// What the transport tests share: a fixture with its own root and a configured system, and a
// callback that records the message numbers and texts that a connection reports.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "security/pi_sy_sec.h"
#include "service/sv_message.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"
#include "transport/pi_co_callback.h"

namespace hlx::test {

// Records every message; `cancelAt` non-zero sets the cancel word to `cancelWith` when that message
// number is reported (the message itself still answers 0, so only the connect's wait sees it).
class RecordingCallback : public PiCoCallback {
public:
    uint32_t message(uint32_t, SvMessage* message) override {
        std::lock_guard<std::mutex> guard(lock_);
        PiWString text = message != nullptr ? message->getText() : PiWString();
        texts_.emplace_back(text.begin(), text.end());
        numbers_.push_back(message != nullptr ? static_cast<uint32_t>(message->getMessageNumber()) : 0);
        if (cancelAt != 0 && numbers_.back() == cancelAt) cancel.store(cancelWith);
        return 0;
    }
    bool saw(uint32_t number) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (uint32_t n : numbers_) {
            if (n == number) return true;
        }
        return false;
    }
    size_t count(uint32_t number) const {
        std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (uint32_t m : numbers_) n += m == number ? 1 : 0;
        return n;
    }
    // The text of the latest message with the number.
    std::string textOf(uint32_t number) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t i = numbers_.size(); i-- > 0;) {
            if (numbers_[i] == number) return texts_[i];
        }
        return {};
    }

    uint32_t cancelAt = 0;
    uint32_t cancelWith = 0;

private:
    mutable std::mutex lock_;
    std::vector<uint32_t> numbers_;
    std::vector<std::string> texts_;
};

// A root, and system attributes whose name is `name` and whose callback records (steps 1 so that
// every message is made).
class TransportTest : public TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        installShippedCatalogues();
        callback_.setSteps(1);
        attrs_.callback = &callback_;
        attrs_.portLookupMode = 2;
        setSystemName("127.0.0.1");
    }
    void TearDown() override {
        delete attrs_.config;
        attrs_.config = nullptr;
        TestRoot::TearDown();
    }
    void setSystemName(const char* name) {
        systemName_ = name;
        attrs_.systemName = systemName_.c_str();
    }
    // Configures the system in the active environment and gives the attributes a configuration.
    void configureSystem() {
        std::u16string environment = PiConfigKey().getActiveEnvironmentW();
        std::u16string system(systemName_.begin(), systemName_.end());
        putKey(kCurrentUser, u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Environments\\" + environment + u"\\" +
                                 system);
        if (attrs_.config == nullptr) attrs_.config = new PiCoSCfg();
    }

    PiCoSystemAttrs attrs_;
    RecordingCallback callback_;
    std::string systemName_;
};

}  // namespace hlx::test
