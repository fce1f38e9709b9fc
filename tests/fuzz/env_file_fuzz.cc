// The environment-file reader over arbitrary bytes: the header, then the key tree in the form that
// the header names, into a target that writes nothing; and the same bytes as a bare key tree in
// both forms. Every outcome must be a return code.
#include <cstddef>
#include <cstdint>
#include <span>

#include "config/env_file_stream.h"
#include "config/pi_ui_env_file.h"
#include "config/pi_ui_key_tree.h"

namespace ef = hlx::config::envfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    {
        ef::MemorySource source(bytes);
        PiUiEnvFile file;
        ef::Form form = ef::Form::kAnsi;
        ef::NullKeyTreeTarget target;
        if (file.readHeader(source, &form) == 0) ef::PiUiKeyTree::importTree(source, form, target);
    }
    for (ef::Form form : {ef::Form::kAnsi, ef::Form::kWide}) {
        ef::MemorySource source(bytes);
        ef::NullKeyTreeTarget target;
        ef::PiUiKeyTree::importTree(source, form, target);
    }
    return 0;
}
