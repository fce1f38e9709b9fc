/*
 * Passes opening, writing and seeking on to an append file, tracing a failure when tracing is on
 * and returning its code unchanged. Callers must check that code themselves, and create comes
 * first because the other calls work on the file it opens.
 */
#include "comm/keydb/log_file.h"

#include "os/file.h"
#include "service/trace_stream.h"

uint32_t LogFile::create(std::u16string_view name) {
    const std::string path = hlx::os::pathFromWide(name);
    const uint32_t rc = file_.open(path);
    if (rc != 0 && dTraceCommAPI.isActive()) dTraceCommAPI << "CreateFile: " << path.c_str() << " rc=" << rc << std::endl;
    return rc;
}

uint32_t LogFile::write(const void* data, uint32_t count) {
    const uint32_t rc = file_.write(data, count);
    if (rc != 0 && dTraceCommAPI.isActive()) dTraceCommAPI << "WriteFile: rc=" << rc << std::endl;
    return rc;
}

uint32_t LogFile::seek(int64_t distance, uint32_t method) {
    const uint32_t rc = file_.seek(distance, method);
    if (rc != 0 && dTraceCommAPI.isActive()) dTraceCommAPI << "SetFilePointer: rc=" << rc << std::endl;
    return rc;
}
