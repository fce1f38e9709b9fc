// PiUiKeyTree: the serializer of a registry key tree to the key-tree layout of env_file_layout.h, and
// its reader.
//
// The writer walks a key depth first (values, then sub-keys) and writes each record as the registry
// reports it; the first failure ends the export with its code (what was written stays in the sink).
// The reader checks every length against the limit of the record or tree that encloses it (13
// otherwise) and hands the keys and values, in file order, to a KeyTreeTarget; the registry target
// creates them as it goes, so that an import that fails keeps what it wrote before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/env_file_layout.h"
#include "config/env_file_stream.h"
#include "os/registry_roots.h"

namespace hlx::config::envfile {

// Where the reader delivers what it reads. Every call returns 0 to go on or the code that ends the
// import.
class KeyTreeTarget {
public:
    virtual ~KeyTreeTarget() = default;
    virtual uint32_t beginTree(uint32_t root, uint32_t count) = 0;
    // A key record at `depth` (0 for the top-level records) below the key last begun at depth - 1.
    virtual uint32_t beginKey(uint32_t depth, const std::u16string& name, const std::u16string& keyClass) = 0;
    // A value of the key last begun, its data as the registry holds it.
    virtual uint32_t setValue(const std::u16string& name, uint32_t type, const std::vector<uint8_t>& data) = 0;
    virtual void endKey() = 0;
};

// Accepts everything and writes nothing (to check a file, and for the fuzz target).
class NullKeyTreeTarget : public KeyTreeTarget {
public:
    uint32_t beginTree(uint32_t, uint32_t) override { return 0; }
    uint32_t beginKey(uint32_t, const std::u16string&, const std::u16string&) override { return 0; }
    uint32_t setValue(const std::u16string&, uint32_t, const std::vector<uint8_t>&) override { return 0; }
    void endKey() override {}
};

// Recreates the keys in the registry below the tree's root, as RegCreateKeyExW and RegSetValueExW
// would: existing keys are opened, values are written over, nothing is deleted. A key that would be
// non-volatile below a volatile one (1021) is not made, and its branch is read and skipped. Each key
// made and each value set is traced on dTraceConfig.
class RegistryKeyTreeTarget : public KeyTreeTarget {
public:
    RegistryKeyTreeTarget() = default;
    RegistryKeyTreeTarget(const RegistryKeyTreeTarget&) = delete;
    RegistryKeyTreeTarget& operator=(const RegistryKeyTreeTarget&) = delete;
    ~RegistryKeyTreeTarget() override;

    // Only a predefined root (the current user, the machine, the users, the environment policies)
    // is accepted as the root of the tree; any other value gives 13.
    uint32_t beginTree(uint32_t root, uint32_t count) override;
    uint32_t beginKey(uint32_t depth, const std::u16string& name, const std::u16string& keyClass) override;
    uint32_t setValue(const std::u16string& name, uint32_t type, const std::vector<uint8_t>& data) override;
    void endKey() override;

private:
    struct Open {
        hlx::os::HKEY key;
        bool ignoreFailures;
    };
    hlx::os::HKEY root_ = 0;
    std::vector<Open> open_;
};

class PiUiKeyTree {
public:
    explicit PiUiKeyTree(hlx::os::HKEY root) : root_(root) {}

    // The whole tree below the root.
    uint32_t exportTree(ByteSink& sink, Form form) const;
    // The tree of one key below the root, its record named by the whole sub-path.
    uint32_t exportSubtree(ByteSink& sink, const std::u16string& subPath, Form form) const;
    // Reads a key tree and hands it to the target (the root comes from the file).
    static uint32_t importTree(ByteSource& source, Form form, KeyTreeTarget& target);

private:
    hlx::os::HKEY root_;
};

}  // namespace hlx::config::envfile
