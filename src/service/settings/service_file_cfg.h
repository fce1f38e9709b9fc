// ServiceFileCfg: the registry settings of one service file (per user, "Service\<file type>"), with one
// subclass per file that supplies the defaults: HistoryLogCfg ("HistoryLog"), DetailTraceCfg
// ("DetailTrace") and EntryExitTraceCfg ("EntryExitTrace").
//
// Every value is read configured-only (no policy) with the subclass's default when it is missing; the
// getters hand back what is stored unchanged. The number setters clamp (MaxFileSize 1 to 32767,
// MaxQueueSize and QueueThresholdSize 1 to 1024, QueueThresholdTime 1 to 32767, BufferPoolSize 1 to
// 4096) and return 0; the text setters store only texts of at most 259 characters and return the
// write's code, or the text's length (not 0) when it is too long and nothing is written. The product
// and component filters are comma-separated lists ("*" entries are not handed out).
#pragma once

#include <cstdint>
#include <vector>

#include "config/pi_config_key_base.h"
#include "os/win_types.h"
#include "platform/pi_string.h"

class HLX_EXPORT ServiceFileCfg : public PiConfigKeyBase {
public:
    explicit ServiceFileCfg(const PiWString& subKeyName);
    ~ServiceFileCfg() override;

    // The defaults and names of the file (virtual, in this order).
    virtual uint32_t defaultActivateQueueOnStartup() const = 0;
    virtual uint32_t defaultMaxQueueSize() const = 0;
    virtual uint32_t defaultQueueThresholdSize() const = 0;
    virtual uint32_t defaultQueueThresholdTime() const = 0;
    virtual uint32_t defaultActivateFile() const = 0;
    virtual PiWString defaultFileName() const = 0;
    virtual PiWString fileTag() const = 0;
    virtual uint32_t defaultMaxFileSize() const = 0;
    virtual uint32_t defaultFileWrap() const = 0;
    virtual uint32_t defaultBufferPoolSize() const = 0;

    uint32_t getActivateQueueOnStartup() const;
    uint32_t setActivateQueueOnStartup(uint32_t value);
    PiWString getTraceFilePath() const;
    uint32_t setTraceFilePath(const PiWString& path);
    uint32_t getActivateFile() const;
    uint32_t setActivateFile(uint32_t value);
    PiWString getFileName() const;
    uint32_t setFileName(const PiWString& name);
    PiWString getFileTag() const;
    // The maximum size of the file in units of 1,024 bytes.
    uint32_t getMaxFileSize() const;
    uint32_t setMaxFileSize(uint32_t value);
    uint32_t getFileWrap() const;
    uint32_t setFileWrap(uint32_t value);
    uint32_t getMaxQueueSize() const;
    uint32_t setMaxQueueSize(uint32_t value);
    uint32_t getQueueThresholdSize() const;
    uint32_t setQueueThresholdSize(uint32_t value);
    uint32_t getQueueThresholdTime() const;
    uint32_t setQueueThresholdTime(uint32_t value);
    uint32_t getBufferPoolSize() const;
    uint32_t setBufferPoolSize(uint32_t value);

    // Product filter: the list without "*" entries; setting clears first, adds each entry and, for a
    // list that is not empty, sets the filter state to 1 (an empty list gives 1 and writes nothing
    // more); clearing deletes the list and the state; the available products are "Velmora" (a stored
    // "AvailableProducts" value is deleted). The mode reads as a flag (0 or 1).
    void getProducts(std::vector<PiString>& products) const;
    uint32_t setProducts(const std::vector<PiString>& products);
    uint32_t addProduct(const PiString& product);
    uint32_t removeProduct(const PiString& product);
    void clearProducts();
    void getAvailableProducts(std::vector<PiString>& products);
    uint32_t getProductFilterMode() const;
    uint32_t setProductFilterMode(uint32_t mode);
    uint32_t getProductFilterState() const;

    // Component filter: the same, the available components being the trace components.
    void getComponents(std::vector<PiString>& components) const;
    uint32_t setComponents(const std::vector<PiString>& components);
    uint32_t addComponent(const PiString& component);
    uint32_t removeComponent(const PiString& component);
    void clearComponents();
    void getAvailableComponents(std::vector<PiString>& components);
    uint32_t getComponentFilterMode() const;
    uint32_t setComponentFilterMode(uint32_t mode);
    uint32_t getComponentFilterState() const;

private:
    uint32_t number(const char16_t* name, uint32_t defaultValue) const;
    uint32_t setNumber(const char16_t* name, uint32_t value);
    uint32_t setText(const char16_t* name, const PiWString& text);
};

// The history log: its file in the service folder.
class HLX_EXPORT HistoryLogCfg : public ServiceFileCfg {
public:
    HistoryLogCfg();
    ~HistoryLogCfg() override;
    uint32_t defaultActivateQueueOnStartup() const override;
    uint32_t defaultMaxQueueSize() const override;
    uint32_t defaultQueueThresholdSize() const override;
    uint32_t defaultQueueThresholdTime() const override;
    uint32_t defaultActivateFile() const override;
    PiWString defaultFileName() const override;
    PiWString fileTag() const override;
    uint32_t defaultMaxFileSize() const override;
    uint32_t defaultFileWrap() const override;
    uint32_t defaultBufferPoolSize() const override;
};

// The detail trace: its file in the per-user trace folder.
class HLX_EXPORT DetailTraceCfg : public ServiceFileCfg {
public:
    DetailTraceCfg();
    ~DetailTraceCfg() override;
    uint32_t defaultActivateQueueOnStartup() const override;
    uint32_t defaultMaxQueueSize() const override;
    uint32_t defaultQueueThresholdSize() const override;
    uint32_t defaultQueueThresholdTime() const override;
    uint32_t defaultActivateFile() const override;
    PiWString defaultFileName() const override;
    PiWString fileTag() const override;
    uint32_t defaultMaxFileSize() const override;
    uint32_t defaultFileWrap() const override;
    uint32_t defaultBufferPoolSize() const override;
};

// The entry/exit trace: its file in the per-user trace folder.
class HLX_EXPORT EntryExitTraceCfg : public ServiceFileCfg {
public:
    EntryExitTraceCfg();
    ~EntryExitTraceCfg() override;
    uint32_t defaultActivateQueueOnStartup() const override;
    uint32_t defaultMaxQueueSize() const override;
    uint32_t defaultQueueThresholdSize() const override;
    uint32_t defaultQueueThresholdTime() const override;
    uint32_t defaultActivateFile() const override;
    PiWString defaultFileName() const override;
    PiWString fileTag() const override;
    uint32_t defaultMaxFileSize() const override;
    uint32_t defaultFileWrap() const override;
    uint32_t defaultBufferPoolSize() const override;
};
