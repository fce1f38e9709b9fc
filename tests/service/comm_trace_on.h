// The communications trace file of a test's root, on for the life of the scope.
#pragma once

#include <string>
#include <utility>

#include "entry/library_entry.h"
#include "service/comm_trace_file.h"
#include "service/trace_file_reader.h"

namespace hlx::test {

class CommTraceOn {
public:
    explicit CommTraceOn(std::string file) : file_(std::move(file)) {
        libraryModuleHandle.store(&token_);
        setTraceOptions(commTraceFile.block(), 1, 10, {0}, file_);
    }
    ~CommTraceOn() {
        setTraceOptions(commTraceFile.block(), 0, 10, {0}, file_);
        libraryModuleHandle.store(nullptr);
    }
    CommTraceOn(const CommTraceOn&) = delete;
    CommTraceOn& operator=(const CommTraceOn&) = delete;
    std::string text() const { return readWholeFile(file_); }

private:
    std::string file_;
    int token_ = 0;
};

}  // namespace hlx::test
