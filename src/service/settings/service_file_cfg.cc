/*
 * Reads and writes the stored settings of the history log, the detail trace and the entry/exit
 * trace. ServiceFileCfg holds all the access code; each derived class adds a sub-key name and the
 * defaults from its FileDefaults table. A getter looks the value up under the sub-key and falls
 * back on the derived class's default, and a setter stores the value after limiting sizes and
 * times to a range. The product and component filters are each a list with a state and a mode
 * beside it. The objects add no cache of their own, so each getter asks the configuration again.
 */
#include "service/settings/service_file_cfg.h"

#include <algorithm>
#include <string>

#include "config/config_words.h"
#include "config/product_config.h"

namespace {

constexpr char16_t kService[] = u"Service";
constexpr char16_t kCurrentUserView[] = u">>CURUSER";
// The longest text setText accepts, in UTF-16 units and without a terminator.
constexpr uint32_t kMaxText = 259;

// What each file's settings default to.
struct FileDefaults {
    // Each value is what the getter of the same name answers while nothing is stored; the defaults
    // themselves are never written to the configuration.
    uint32_t activateQueueOnStartup;
    uint32_t maxQueueSize;
    uint32_t queueThresholdSize;
    uint32_t queueThresholdTime;
    uint32_t activateFile;
    const char16_t* fileName;  // below the service folder (history log) or the trace folder
    // Not a default in the same sense: the tag has no setter and no stored value, so this text is
    // what getFileTag gives.
    const char16_t* tag;
    uint32_t maxFileSize;
    uint32_t fileWrap;
    uint32_t bufferPoolSize;
};
// The values are matched to the fields by position, and as nearly all are plain numbers, two
// swapped ones would still compile. In kDetailTrace, 1024 is the maximum file size, 1 the wrap
// flag and 512 the buffer pool size.
constexpr FileDefaults kHistoryLog{0, 256, 1, 0, 1, u"/History.hst", u"HISTORY", 64, 1, 16};
constexpr FileDefaults kDetailTrace{0, 256, 64, 2000, 1, u"/DtTrace.dtl", u"DTTRACE", 1024, 1, 512};
constexpr FileDefaults kEntryExitTrace{0, 512, 128, 2000, 1, u"/EpTrace.ept", u"EPTRACE", 512, 1, 256};

// The lower limit is 1 for all callers, and values outside are moved to the nearer limit, not
// refused. With a limit of 1024, 0 is stored as 1 and 5000 as 1024.
uint32_t clamp(uint32_t value, uint32_t high) { return std::clamp<uint32_t>(value, 1, high); }

// A list value without its "*" entries.
void readList(const PiConfigKeyBase& key, const char* name, std::vector<PiString>& list) {
    // Only entries that are exactly "*" are dropped. A stored list of "Service" and "*" is read as
    // "Service" alone, and a list of just "*" as empty.
    key.getAttributeList(name, list);
    list.erase(std::remove(list.begin(), list.end(), PiString("*")), list.end());
}

// The filter state is 1 while a list is set; an empty list gives 1 and writes nothing more.
uint32_t writeList(PiConfigKeyBase& key, const char* name, const char* state, const std::vector<PiString>& list) {
    // The old list must go first, because the loop below only adds entries and would otherwise
    // extend it. The state goes too, so that an empty list ends with neither value stored.
    key.deleteAttribute(name, kPathOwn, kScopeOwn);
    key.deleteAttribute(state, kPathOwn, kScopeOwn);
    for (const PiString& item : list) key.addToAttributeList(name, item.c_str());
    if (list.empty()) return 1;
    // Written last, after the entries it stands for. The answer is the result of this write;
    // results of the single additions are not passed on.
    return key.key().setAttributeDword(state, 1);
}

}  // namespace

// The sub-key keeps the three files apart: they use the same attribute names, such as MaxFileSize,
// and differ only in this part of the path.
ServiceFileCfg::ServiceFileCfg(const PiWString& subKeyName)
    : PiConfigKeyBase(subKeyName.c_str(), kService, kCurrentUserView, kPathKeySubKey, false) {}

ServiceFileCfg::~ServiceFileCfg() = default;

// All numeric getters come through here. The range limits apply to writing only, so a stored value
// is returned as it is, even outside the range its setter allows.
uint32_t ServiceFileCfg::number(const char16_t* name, uint32_t defaultValue) const {
    return configKey_.getAttributeDwordW(name, defaultValue, kLookupConfigured);
}

// The answer is a constant 0 and says nothing about the write, unlike setText, which passes on the
// result of its write.
uint32_t ServiceFileCfg::setNumber(const char16_t* name, uint32_t value) {
    configKey_.setAttributeDwordW(name, value);
    return 0;
}

uint32_t ServiceFileCfg::setText(const char16_t* name, const PiWString& text) {
    // A text that is too long is not stored or cut; its length comes back as the nonzero answer.
    // 259 units are still written, while 260 give the answer 260 and leave the old text in place.
    if (text.size() > kMaxText) return static_cast<uint32_t>(text.size());
    return configKey_.setAttributeW(name, text.c_str());
}

uint32_t ServiceFileCfg::getActivateQueueOnStartup() const {
    return number(u"ActivateQueueOnStartup", defaultActivateQueueOnStartup());
}
uint32_t ServiceFileCfg::setActivateQueueOnStartup(uint32_t value) { return setNumber(u"ActivateQueueOnStartup", value); }

// Empty when nothing is stored. The default trace file names are built from ProductConfig's trace
// folder and not from this value.
PiWString ServiceFileCfg::getTraceFilePath() const {
    return configKey_.getAttributeW(u"TraceFilePath", u"", kLookupConfigured);
}
uint32_t ServiceFileCfg::setTraceFilePath(const PiWString& path) { return setText(u"TraceFilePath", path); }

uint32_t ServiceFileCfg::getActivateFile() const { return number(u"ActivateFile", defaultActivateFile()); }
// Stored as given: the range limits cover only the sizes and the threshold time, not the flags.
uint32_t ServiceFileCfg::setActivateFile(uint32_t value) { return setNumber(u"ActivateFile", value); }

PiWString ServiceFileCfg::getFileName() const {
    // A read gives the default exactly when no non-empty text is stored; the default is worked out
    // only then (it creates the folders it names).
    PiWString stored = configKey_.getAttributeW(u"FileName", u"", kLookupConfigured);
    return stored.empty() ? defaultFileName() : stored;
}
// Storing an empty name brings the default back, since getFileName treats empty text as nothing
// stored.
uint32_t ServiceFileCfg::setFileName(const PiWString& name) { return setText(u"FileName", name); }

PiWString ServiceFileCfg::getFileTag() const { return fileTag(); }

uint32_t ServiceFileCfg::getMaxFileSize() const { return number(u"MaxFileSize", defaultMaxFileSize()); }
uint32_t ServiceFileCfg::setMaxFileSize(uint32_t value) { return setNumber(u"MaxFileSize", clamp(value, 32767)); }

uint32_t ServiceFileCfg::getFileWrap() const { return number(u"FileWrap", defaultFileWrap()); }
uint32_t ServiceFileCfg::setFileWrap(uint32_t value) { return setNumber(u"FileWrap", value); }

uint32_t ServiceFileCfg::getMaxQueueSize() const { return number(u"MaxQueueSize", defaultMaxQueueSize()); }
uint32_t ServiceFileCfg::setMaxQueueSize(uint32_t value) { return setNumber(u"MaxQueueSize", clamp(value, 1024)); }

uint32_t ServiceFileCfg::getQueueThresholdSize() const {
    return number(u"QueueThresholdSize", defaultQueueThresholdSize());
}
// Limited to its own fixed range; the stored maximum queue size is not consulted.
uint32_t ServiceFileCfg::setQueueThresholdSize(uint32_t value) {
    return setNumber(u"QueueThresholdSize", clamp(value, 1024));
}

uint32_t ServiceFileCfg::getQueueThresholdTime() const {
    return number(u"QueueThresholdTime", defaultQueueThresholdTime());
}
// The lower limit of 1 also applies to the history log, whose default is 0: once a time has been
// set through this call, the value read back is at least 1.
uint32_t ServiceFileCfg::setQueueThresholdTime(uint32_t value) {
    return setNumber(u"QueueThresholdTime", clamp(value, 32767));
}

uint32_t ServiceFileCfg::getBufferPoolSize() const { return number(u"BufferPoolSize", defaultBufferPoolSize()); }
uint32_t ServiceFileCfg::setBufferPoolSize(uint32_t value) { return setNumber(u"BufferPoolSize", clamp(value, 4096)); }

// ---- Product filter ----

void ServiceFileCfg::getProducts(std::vector<PiString>& products) const { readList(*this, "Products", products); }
uint32_t ServiceFileCfg::setProducts(const std::vector<PiString>& products) {
    return writeList(*this, "Products", "ProductFilterState", products);
}
// Changes one entry of the list and leaves the rest in place; ProductFilterState is written by
// setProducts and clearProducts, not here.
uint32_t ServiceFileCfg::addProduct(const PiString& product) { return addToAttributeList("Products", product.c_str()); }
uint32_t ServiceFileCfg::removeProduct(const PiString& product) {
    return removeFromAttributeList("Products", product.c_str());
}
void ServiceFileCfg::clearProducts() {
    // Both values are removed together, as the state must not outlive the list. Afterwards
    // getProducts finds no own entries and the state falls back to its default of 0.
    deleteAttribute("Products", kPathOwn, kScopeOwn);
    deleteAttribute("ProductFilterState", kPathOwn, kScopeOwn);
}
void ServiceFileCfg::getAvailableProducts(std::vector<PiString>& products) {
    // The answer is fixed and does not come from the configuration; a stored list of that name is
    // deleted on the way, which is why the method is not const. The caller's vector is replaced,
    // not extended.
    deleteAttribute("AvailableProducts", kPathOwn, kScopeOwn);
    products.assign(1, PiString("Velmora"));
}
// Any nonzero stored value reads as 1. The setter stores its argument unchanged, so a mode set as
// 5 is read back as 1.
uint32_t ServiceFileCfg::getProductFilterMode() const { return number(u"ProductFilterMode", 0) != 0 ? 1 : 0; }
uint32_t ServiceFileCfg::setProductFilterMode(uint32_t mode) { return setNumber(u"ProductFilterMode", mode); }
uint32_t ServiceFileCfg::getProductFilterState() const { return number(u"ProductFilterState", 0); }

// ---- Component filter ----

void ServiceFileCfg::getComponents(std::vector<PiString>& components) const {
    readList(*this, "Components", components);
}
// Works as setProducts does, on the component list and its own state, so the two filters can be
// set independently of each other.
uint32_t ServiceFileCfg::setComponents(const std::vector<PiString>& components) {
    return writeList(*this, "Components", "ComponentFilterState", components);
}
uint32_t ServiceFileCfg::addComponent(const PiString& component) {
    return addToAttributeList("Components", component.c_str());
}
uint32_t ServiceFileCfg::removeComponent(const PiString& component) {
    return removeFromAttributeList("Components", component.c_str());
}
void ServiceFileCfg::clearComponents() {
    deleteAttribute("Components", kPathOwn, kScopeOwn);
    deleteAttribute("ComponentFilterState", kPathOwn, kScopeOwn);
}
void ServiceFileCfg::getAvailableComponents(std::vector<PiString>& components) {
    // As with the products, a stored list is deleted and the table below is the answer, in its
    // written order.
    deleteAttribute("AvailableComponents", kPathOwn, kScopeOwn);
    static const char* const kComponents[] = {
        "Administration", "Incoming Remote Command", "File Systems", "Configuration", "Communication",
        "Comm-API", "Comm-SPI", "Comm-System", "Comm-Base", "Data Access", "Data Queues", "Data Transforms",
        "Install", "Migration", "NLS", "Network Print", "Net2 Print", "Network Provider", "ODBC",
        "ODBC-Driver Manager", "ODBC-Error", "Emulator", "Remote Command", "Service", "Security",
        "Data Transfer", "User Interface", "Update", "Kestrane"};
    // Replaces whatever the vector held, so calling twice with the same vector does not double the
    // names.
    components.assign(std::begin(kComponents), std::end(kComponents));
}
uint32_t ServiceFileCfg::getComponentFilterMode() const { return number(u"ComponentFilterMode", 0) != 0 ? 1 : 0; }
uint32_t ServiceFileCfg::setComponentFilterMode(uint32_t mode) { return setNumber(u"ComponentFilterMode", mode); }
uint32_t ServiceFileCfg::getComponentFilterState() const { return number(u"ComponentFilterState", 0); }

// ---- The three files ----

HistoryLogCfg::HistoryLogCfg() : ServiceFileCfg(u"HistoryLog") {}
HistoryLogCfg::~HistoryLogCfg() = default;
// These overrides are how the shared getters reach the values of one file: getMaxQueueSize on a
// HistoryLogCfg ends up with 256, on an EntryExitTraceCfg with 512.
uint32_t HistoryLogCfg::defaultActivateQueueOnStartup() const { return kHistoryLog.activateQueueOnStartup; }
uint32_t HistoryLogCfg::defaultMaxQueueSize() const { return kHistoryLog.maxQueueSize; }
uint32_t HistoryLogCfg::defaultQueueThresholdSize() const { return kHistoryLog.queueThresholdSize; }
uint32_t HistoryLogCfg::defaultQueueThresholdTime() const { return kHistoryLog.queueThresholdTime; }
uint32_t HistoryLogCfg::defaultActivateFile() const { return kHistoryLog.activateFile; }
// The table's file name begins with its own slash, so it is simply appended to the folder. This
// file lies in the service folder; both traces use the trace folder.
PiWString HistoryLogCfg::defaultFileName() const { return theProductConfig.getServiceFolderW() + kHistoryLog.fileName; }
PiWString HistoryLogCfg::fileTag() const { return kHistoryLog.tag; }
uint32_t HistoryLogCfg::defaultMaxFileSize() const { return kHistoryLog.maxFileSize; }
uint32_t HistoryLogCfg::defaultFileWrap() const { return kHistoryLog.fileWrap; }
uint32_t HistoryLogCfg::defaultBufferPoolSize() const { return kHistoryLog.bufferPoolSize; }

DetailTraceCfg::DetailTraceCfg() : ServiceFileCfg(u"DetailTrace") {}
DetailTraceCfg::~DetailTraceCfg() = default;
uint32_t DetailTraceCfg::defaultActivateQueueOnStartup() const { return kDetailTrace.activateQueueOnStartup; }
uint32_t DetailTraceCfg::defaultMaxQueueSize() const { return kDetailTrace.maxQueueSize; }
uint32_t DetailTraceCfg::defaultQueueThresholdSize() const { return kDetailTrace.queueThresholdSize; }
uint32_t DetailTraceCfg::defaultQueueThresholdTime() const { return kDetailTrace.queueThresholdTime; }
uint32_t DetailTraceCfg::defaultActivateFile() const { return kDetailTrace.activateFile; }
// The ProductConfig object is a temporary that lives until the joined name has been built; the
// history log uses the shared theProductConfig instead.
PiWString DetailTraceCfg::defaultFileName() const { return ProductConfig().getTraceFolderW() + kDetailTrace.fileName; }
PiWString DetailTraceCfg::fileTag() const { return kDetailTrace.tag; }
uint32_t DetailTraceCfg::defaultMaxFileSize() const { return kDetailTrace.maxFileSize; }
uint32_t DetailTraceCfg::defaultFileWrap() const { return kDetailTrace.fileWrap; }
uint32_t DetailTraceCfg::defaultBufferPoolSize() const { return kDetailTrace.bufferPoolSize; }

// The sub-key name decides which stored settings are used; changing it would make existing
// settings unreachable and bring the defaults back.
EntryExitTraceCfg::EntryExitTraceCfg() : ServiceFileCfg(u"EntryExitTrace") {}
EntryExitTraceCfg::~EntryExitTraceCfg() = default;
uint32_t EntryExitTraceCfg::defaultActivateQueueOnStartup() const { return kEntryExitTrace.activateQueueOnStartup; }
uint32_t EntryExitTraceCfg::defaultMaxQueueSize() const { return kEntryExitTrace.maxQueueSize; }
uint32_t EntryExitTraceCfg::defaultQueueThresholdSize() const { return kEntryExitTrace.queueThresholdSize; }
uint32_t EntryExitTraceCfg::defaultQueueThresholdTime() const { return kEntryExitTrace.queueThresholdTime; }
uint32_t EntryExitTraceCfg::defaultActivateFile() const { return kEntryExitTrace.activateFile; }
// Runs only when getFileName finds no stored name, so a configured file name avoids the folder
// lookup altogether.
PiWString EntryExitTraceCfg::defaultFileName() const {
    return ProductConfig().getTraceFolderW() + kEntryExitTrace.fileName;
}
PiWString EntryExitTraceCfg::fileTag() const { return kEntryExitTrace.tag; }
uint32_t EntryExitTraceCfg::defaultMaxFileSize() const { return kEntryExitTrace.maxFileSize; }
uint32_t EntryExitTraceCfg::defaultFileWrap() const { return kEntryExitTrace.fileWrap; }
uint32_t EntryExitTraceCfg::defaultBufferPoolSize() const { return kEntryExitTrace.bufferPoolSize; }
