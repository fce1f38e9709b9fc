// The service settings: the files' defaults and clamped setters, the filter lists, the usage counts in
// the volatile all-users tree, and the daemon options with their policy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/product_path_cache.h"
#include "config/registry_values.h"
#include "entry/library_entry.h"
#include "service/settings/service_file_cfg.h"
#include "service/settings/service_settings.h"
#include "service/settings/service_usage_key.h"
#include "support/test_root.h"

namespace {

using hlx::test::getValue;
using hlx::test::putDword;
using hlx::test::putString;

// This path and the next end in a backslash because the tests append the name of a file's key,
// such as DetailTrace. The two policy paths are complete keys and have none.
constexpr char16_t kServiceKey[] = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Service\\";
constexpr char16_t kUsageKey[] = u"Software\\VYR\\Velmora\\CurrentVersion\\Volatile\\Service\\";
constexpr char16_t kMandates[] = u"Software\\Policies\\VYR\\Velmora Quenda\\Mandates\\Service\\Hlxsvd";
constexpr char16_t kSuggestions[] = u"Software\\Policies\\VYR\\Velmora Quenda\\Suggestions\\Service\\Hlxsvd";

// Each char becomes one UTF-16 unit without any conversion, which is right for ASCII only.
std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Reads the registry directly, past the settings classes, so a test can tell what was stored from
// what a getter makes of it. A missing value, another type or a size other than 4 bytes gives
// nullopt, which compares unequal to any number.
std::optional<uint32_t> storedDword(const std::u16string& path, const std::u16string& name,
                                   hlx::os::HKEY root = hlx::test::kCurrentUser) {
    auto value = getValue(root, path, name);
    if (!value || value->type != hlx::os::reg::kDword || value->bytes.size() != 4) return std::nullopt;
    uint32_t n = 0;
    // The bytes are little-endian, so the loop starts at the highest: 01 00 00 00 gives 1. The
    // cast to uint8_t keeps a byte such as FB from being sign-extended and overwriting the upper
    // bits.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<uint8_t>(value->bytes[i]);
    return n;
}

// Stores a usage count as another process would (a volatile key of the all-users tree).
void putUsageCount(const std::u16string& file, uint32_t value) {
    std::string bytes(4, '\0');
    // Lowest byte first, the reverse of storedDword: -5 is 0xFFFFFFFB and is stored as FB FF FF
    // FF.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    hlx::test::putValue(hlx::test::kLocalMachine, std::u16string(kUsageKey) + file, u"Usage count",
                        hlx::os::reg::kDword, bytes, true);
}

// Runs every settings test in a fresh test root with the library marked as initialized. The flag
// and the path caches are process-wide, so both are put back afterwards for the tests that follow.
class ServiceSettingsTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        // Paths cached under an earlier test's root would otherwise turn up in the file names this
        // test reads.
        hlx::config::resetPathCachesForTest();
        // The old flag must be saved before the 1 is stored, or TearDown would restore the wrong
        // value.
        wasInitialized_ = libraryInitialized.load();
        libraryInitialized.store(1);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, with the base class last.
        libraryInitialized.store(wasInitialized_);
        hlx::config::resetPathCachesForTest();
        TestRoot::TearDown();
    }
    uint8_t wasInitialized_ = 0;
};

TEST_F(ServiceSettingsTest, EachFileHasItsDefaults) {
    // The default file names are built from these two folder values, so they have to be stored
    // before the names are read. TraceFolder ends up below ServiceFolder: the detail trace is
    // Service/Trace/DtTrace.dtl, while the history file lies directly in Service.
    putString(hlx::test::kLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion", u"ServiceFolder", u"Service");
    putString(hlx::test::kLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion", u"TraceFolder", u"Trace");
    const std::string service = root() + "/home/VYR/Velmora/Service";
    HistoryLogCfg history;
    DetailTraceCfg detail;
    EntryExitTraceCfg entryExit;
    // One row for each kind of file. The pointer to the base class lets a single loop ask all
    // three objects, and the numbers are the defaults with nothing stored for the user.
    struct Row {
        ServiceFileCfg* cfg;
        uint32_t queueOnStartup, maxQueue, thresholdSize, thresholdTime, activateFile;
        std::string fileName;
        std::u16string tag;
        uint32_t maxFileSize, wrap, pool;
    } rows[] = {
        {&history, 0, 256, 1, 0, 1, service + "/History.hst", u"HISTORY", 64, 1, 16},
        {&detail, 0, 256, 64, 2000, 1, service + "/Trace/DtTrace.dtl", u"DTTRACE", 1024, 1, 512},
        {&entryExit, 0, 512, 128, 2000, 1, service + "/Trace/EpTrace.ept", u"EPTRACE", 512, 1, 256},
    };
    for (const Row& r : rows) {
        // The tag names the row in a failure message. It is ASCII, so narrowing it unit by unit
        // loses nothing.
        SCOPED_TRACE(std::string(r.tag.begin(), r.tag.end()));
        EXPECT_EQ(r.cfg->getActivateQueueOnStartup(), r.queueOnStartup);
        EXPECT_EQ(r.cfg->getMaxQueueSize(), r.maxQueue);
        EXPECT_EQ(r.cfg->getQueueThresholdSize(), r.thresholdSize);
        EXPECT_EQ(r.cfg->getQueueThresholdTime(), r.thresholdTime);
        EXPECT_EQ(r.cfg->getActivateFile(), r.activateFile);
        EXPECT_EQ(r.cfg->getFileName(), wide(r.fileName));
        EXPECT_EQ(r.cfg->getFileTag(), r.tag);
        EXPECT_EQ(r.cfg->getMaxFileSize(), r.maxFileSize);
        EXPECT_EQ(r.cfg->getFileWrap(), r.wrap);
        EXPECT_EQ(r.cfg->getBufferPoolSize(), r.pool);
        // These last three defaults are the same for all the files, so they are not part of the
        // row.
        EXPECT_EQ(r.cfg->getTraceFilePath(), u"");
        EXPECT_EQ(r.cfg->getProductFilterState(), 0u);
        EXPECT_EQ(r.cfg->getComponentFilterMode(), 0u);
    }
}

TEST_F(ServiceSettingsTest, SettersClampAndGettersReturnWhatIsStored) {
    DetailTraceCfg cfg;
    const std::u16string key = std::u16string(kServiceKey) + u"DetailTrace";
    // Pointers to members let one loop run every setter with its getter. The stored column is what
    // must be found in the registry under that name after the given value was set: 40000 for
    // MaxFileSize becomes 32767, and 0 becomes 1. ActivateFile has no such limit here, so 7 stays
    // 7.
    struct Case {
        uint32_t (ServiceFileCfg::*set)(uint32_t);
        uint32_t (ServiceFileCfg::*get)() const;
        const char16_t* name;
        uint32_t given;
        uint32_t stored;
    } cases[] = {
        {&ServiceFileCfg::setMaxFileSize, &ServiceFileCfg::getMaxFileSize, u"MaxFileSize", 0, 1},
        {&ServiceFileCfg::setMaxFileSize, &ServiceFileCfg::getMaxFileSize, u"MaxFileSize", 40000, 32767},
        {&ServiceFileCfg::setMaxFileSize, &ServiceFileCfg::getMaxFileSize, u"MaxFileSize", 32767, 32767},
        {&ServiceFileCfg::setMaxQueueSize, &ServiceFileCfg::getMaxQueueSize, u"MaxQueueSize", 0, 1},
        {&ServiceFileCfg::setMaxQueueSize, &ServiceFileCfg::getMaxQueueSize, u"MaxQueueSize", 1025, 1024},
        {&ServiceFileCfg::setQueueThresholdSize, &ServiceFileCfg::getQueueThresholdSize, u"QueueThresholdSize", 0, 1},
        {&ServiceFileCfg::setQueueThresholdSize, &ServiceFileCfg::getQueueThresholdSize, u"QueueThresholdSize", 5000, 1024},
        {&ServiceFileCfg::setQueueThresholdTime, &ServiceFileCfg::getQueueThresholdTime, u"QueueThresholdTime", 0, 1},
        {&ServiceFileCfg::setQueueThresholdTime, &ServiceFileCfg::getQueueThresholdTime, u"QueueThresholdTime", 99999, 32767},
        {&ServiceFileCfg::setBufferPoolSize, &ServiceFileCfg::getBufferPoolSize, u"BufferPoolSize", 0, 1},
        {&ServiceFileCfg::setBufferPoolSize, &ServiceFileCfg::getBufferPoolSize, u"BufferPoolSize", 5000, 4096},
        {&ServiceFileCfg::setBufferPoolSize, &ServiceFileCfg::getBufferPoolSize, u"BufferPoolSize", 77, 77},
        {&ServiceFileCfg::setFileWrap, &ServiceFileCfg::getFileWrap, u"FileWrap", 0, 0},
        {&ServiceFileCfg::setActivateFile, &ServiceFileCfg::getActivateFile, u"ActivateFile", 7, 7},
        {&ServiceFileCfg::setActivateQueueOnStartup, &ServiceFileCfg::getActivateQueueOnStartup,
         u"ActivateQueueOnStartup", 1, 1},
    };
    for (const Case& c : cases) {
        // A value that had to be clamped still counts as success and returns 0, so a caller learns
        // the real value only by reading it back.
        EXPECT_EQ((cfg.*c.set)(c.given), 0u);
        // The raw value is checked as well as the getter, because a getter that clamped could hide
        // a setter that stored too much. The message shows the first five letters of the name;
        // every name in the table is longer than that.
        EXPECT_EQ(storedDword(key, c.name), c.stored) << std::string(c.name, c.name + 5) << " " << c.given;
        EXPECT_EQ((cfg.*c.get)(), c.stored);
    }
    putDword(hlx::test::kCurrentUser, key, u"MaxFileSize", 99999);  // written by other means
    // Limits are applied on writing only: 99999, far above 32767, comes back unchanged. Code that
    // uses a getter cannot rely on the setter's range.
    EXPECT_EQ(cfg.getMaxFileSize(), 99999u);
}

TEST_F(ServiceSettingsTest, TextSettersStoreAtMost259Characters) {
    HistoryLogCfg cfg;
    // 259 is the longest text that is stored. One character more is refused with the result 260
    // and is not shortened, and the previous text stays in place.
    std::u16string fits(259, u'f');
    std::u16string tooLong(260, u't');
    EXPECT_EQ(cfg.setFileName(fits), 0u);
    EXPECT_EQ(cfg.getFileName(), fits);
    EXPECT_EQ(cfg.setFileName(tooLong), 260u);
    EXPECT_EQ(cfg.getFileName(), fits);
    EXPECT_EQ(cfg.setTraceFilePath(u"/var/tmp/traces"), 0u);
    EXPECT_EQ(cfg.getTraceFilePath(), u"/var/tmp/traces");
    EXPECT_EQ(cfg.setTraceFilePath(tooLong), 260u);
    EXPECT_EQ(cfg.getTraceFilePath(), u"/var/tmp/traces");
}

TEST_F(ServiceSettingsTest, ProductAndComponentLists) {
    EntryExitTraceCfg cfg;
    const std::u16string key = std::u16string(kServiceKey) + u"EntryExitTrace";
    // The lone asterisk between two names is dropped when the list is read, so it never appears as
    // a product.
    putString(hlx::test::kCurrentUser, key, u"Products", u"A,*,B");
    std::vector<PiString> list;
    cfg.getProducts(list);
    EXPECT_EQ(list, (std::vector<PiString>{"A", "B"}));

    // Replaces the whole list and also turns the filter state to 1, which the checks after it rely
    // on.
    EXPECT_EQ(cfg.setProducts({"X", "Y"}), 0u);
    cfg.getProducts(list);
    EXPECT_EQ(list, (std::vector<PiString>{"X", "Y"}));
    EXPECT_EQ(cfg.getProductFilterState(), 1u);
    // A new product goes to the end and a removal keeps the order of the rest: X,Y becomes X,Y,Z
    // and then Y,Z.
    EXPECT_EQ(cfg.addProduct("Z"), 0u);
    EXPECT_EQ(cfg.removeProduct("X"), 0u);
    cfg.getProducts(list);
    EXPECT_EQ(list, (std::vector<PiString>{"Y", "Z"}));
    EXPECT_EQ(cfg.getProductFilterState(), 1u);  // adding and removing leave the state

    EXPECT_EQ(cfg.setProducts({}), 1u);  // an empty list clears and writes nothing more
    // Both values are deleted, not written as empty or 0. The result 1 above sets this case apart
    // from a list that was stored.
    EXPECT_FALSE(getValue(hlx::test::kCurrentUser, key, u"Products"));
    EXPECT_FALSE(getValue(hlx::test::kCurrentUser, key, u"ProductFilterState"));

    EXPECT_EQ(cfg.setComponents({"NLS", "Security"}), 0u);
    EXPECT_EQ(cfg.getComponentFilterState(), 1u);
    // Clearing takes the list and its state together, so the state reads as 0 again.
    cfg.clearComponents();
    cfg.getComponents(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(cfg.getComponentFilterState(), 0u);

    putDword(hlx::test::kCurrentUser, key, u"ProductFilterMode", 7);
    EXPECT_EQ(cfg.getProductFilterMode(), 1u);  // read as a flag
    EXPECT_EQ(cfg.setComponentFilterMode(1), 0u);
    EXPECT_EQ(cfg.getComponentFilterMode(), 1u);
}

TEST_F(ServiceSettingsTest, AvailableProductsAndComponents) {
    HistoryLogCfg cfg;
    const std::u16string key = std::u16string(kServiceKey) + u"HistoryLog";
    // Leftover lists in the registry must not influence the answer. Each getter returns its own
    // list and deletes the old value, which the last two checks confirm.
    putString(hlx::test::kCurrentUser, key, u"AvailableProducts", u"Old");
    putString(hlx::test::kCurrentUser, key, u"AvailableComponents", u"Old");
    // The vector is filled beforehand to show that the getter replaces its contents instead of
    // appending.
    std::vector<PiString> list{"stale"};
    cfg.getAvailableProducts(list);
    EXPECT_EQ(list, (std::vector<PiString>{"Velmora"}));
    cfg.getAvailableComponents(list);
    // ASSERT stops here on a wrong size, so front and back are not called on an empty vector.
    ASSERT_EQ(list.size(), 29u);
    EXPECT_EQ(list.front(), "Administration");
    EXPECT_EQ(list.back(), "Kestrane");
    EXPECT_FALSE(getValue(hlx::test::kCurrentUser, key, u"AvailableProducts"));
    EXPECT_FALSE(getValue(hlx::test::kCurrentUser, key, u"AvailableComponents"));
}

// Index 0 is HistoryLog and 1 is DetailTrace; 2 is valid too, and 3 is the first index without a
// file. The counts are kept from 0 upwards whatever was stored before.
TEST_F(ServiceSettingsTest, UsageCountsLiveInTheVolatileAllUsersTree) {
    ServiceUsageKey usage;
    EXPECT_EQ(usage.incrementUsageCount(0), 0u);  // a missing count becomes 1
    EXPECT_EQ(storedDword(std::u16string(kUsageKey) + u"HistoryLog", u"Usage count", hlx::test::kLocalMachine), 1u);
    EXPECT_EQ(usage.getUsageCount(0), 1u);
    EXPECT_EQ(usage.getUsageCount(1), 0u);
    usage.decrementUsageCount(0);
    usage.decrementUsageCount(0);  // 0 stays 0
    EXPECT_EQ(usage.getUsageCount(0), 0u);

    putUsageCount(u"DetailTrace", static_cast<uint32_t>(-5));
    EXPECT_EQ(usage.getUsageCount(1), 0u);  // a negative count reads as 0
    // Counting starts again from 0, so -5 becomes 1 and not -4.
    usage.incrementUsageCount(1);
    EXPECT_EQ(usage.getUsageCount(1), 1u);
    // The increment has overwritten the negative value, so it is stored once more for the
    // decrement. The raw value is read afterwards because the getter would show 0 for a negative
    // count as well.
    putUsageCount(u"DetailTrace", static_cast<uint32_t>(-5));
    usage.decrementUsageCount(1);  // a negative count is written as 0
    EXPECT_EQ(storedDword(std::u16string(kUsageKey) + u"DetailTrace", u"Usage count", hlx::test::kLocalMachine), 0u);

    EXPECT_EQ(usage.incrementUsageCount(3), 0u);  // no such file: nothing happens
    EXPECT_EQ(usage.getUsageCount(3), 0u);

    // Index 2 is counted first so that there is something to lose in the simulated restart.
    usage.incrementUsageCount(2);
    hlx::os::registrySimulateRestart();  // volatile: gone after a restart
    EXPECT_EQ(usage.getUsageCount(2), 0u);
}

// Goes through the sources in rising rank: the built-in default, a suggestion, the user's
// configured value and finally a mandate. The order of the steps matters, since each one overrides
// what was read before it.
TEST_F(ServiceSettingsTest, DaemonOptionsFollowThePolicies) {
    ServiceSettings settings;
    EXPECT_EQ(settings.getDisplayStartupMessage(), 1u);
    EXPECT_EQ(settings.getAutostart(), 0u);
    EXPECT_EQ(settings.defaultAutostart(), 0u);
    EXPECT_EQ(settings.defaultDisplayStartupMessage(), 1u);
    EXPECT_TRUE(settings.canChangeAutostart());
    EXPECT_EQ(settings.setAutostart(1), 0u);
    EXPECT_EQ(settings.getAutostart(), 1u);
    putDword(hlx::test::kCurrentUser, kSuggestions, u"Display msg at service job startup", 0);
    // The startup message was never set in this test, so the suggested 0 replaces the default 1.
    EXPECT_EQ(settings.getDisplayStartupMessage(), 0u);  // suggested when nothing is configured
    putDword(hlx::test::kCurrentUser, kMandates, u"Autostart background service job", 0);
    EXPECT_EQ(settings.getAutostart(), 0u);  // the mandate wins over the configured 1
    // A mandate also locks the option, which the same call reported as changeable before.
    EXPECT_FALSE(settings.canChangeAutostart());
}

}  // namespace
