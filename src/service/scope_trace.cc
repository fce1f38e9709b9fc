/*
 * Builds the entry and exit records of a traced call piece by piece. ScopeTrace appends to the
 * caller's TraceStream and ends each record with write(); ScopeTraceAPI appends to its own handle
 * and ends with logEntry() or logExit(). The result is read through its pointer only at exit, so
 * that variable must be set and still alive by then. Nothing here tests whether tracing is active.
 */
#include "service/scope_trace.h"

#include <cstdio>
#include <cstring>

namespace {

void appendPiece(TraceStream& stream, const char* text) {
    stream.appendBytes(text, static_cast<uint32_t>(std::strlen(text)));
}

// Copying the bytes avoids alignment and aliasing trouble with an untyped pointer. Widening keeps
// the sign: the 16-bit value 0xFFFF becomes -1, not 65535.
template <typename Signed>
int64_t readSigned(const void* at) {
    Signed value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void appendSigned(TraceStream& stream, int64_t rc) {
    appendPiece(stream, rc == 0 ? " rc=0" : " rc=");
    if (rc != 0) stream.appendText(toDec(rc));
}

}  // namespace

// A given prefix wins over the object's address; with neither, the record starts at the name. The
// address leaves prefix null, so the exit record formats it again.
void ScopeTrace::writePrefix() {
    if (prefix != nullptr) {
        stream->appendBytes(prefix, prefixLength);
        appendPiece(*stream, ": ");
    } else if (object != nullptr) {
        std::snprintf(objectText, sizeof objectText, "%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
        prefixLength = static_cast<uint32_t>(std::strlen(objectText));
        stream->appendBytes(objectText, prefixLength);
        appendPiece(*stream, ": ");
    }
}

void ScopeTrace::traceEntry() {
    writePrefix();
    stream->appendBytes(name, nameLength);
    appendPiece(*stream, " Entry");
    stream->write();
}

void ScopeTrace::traceExit() {
    writePrefix();
    stream->appendBytes(name, nameLength);
    appendPiece(*stream, " Exit");
    if (rcPtr != nullptr) {
        switch (rcKind) {
            case kUnsigned32: {
                uint32_t rc;
                std::memcpy(&rc, rcPtr, sizeof rc);
                appendPiece(*stream, rc == 0 ? " rc=0" : " rc=");
                if (rc != 0) stream->appendText(toDec(rc));
                break;
            }
            // Read as a byte, not a bool, so that a value such as 2 is well defined and counts as
            // true.
            case kBoolByte: {
                uint8_t value;
                std::memcpy(&value, rcPtr, sizeof value);
                appendPiece(*stream, value != 0 ? " rc=true " : " rc=false");
                break;
            }
            case kPointer: {
                const void* value;
                std::memcpy(&value, rcPtr, sizeof value);
                if (value == nullptr) {
                    appendPiece(*stream, " ptr=NULL");
                } else {
                    appendPiece(*stream, " ptr=");
                    stream->appendText(toHex(value));
                }
                break;
            }
            case kSigned16:
                appendSigned(*stream, readSigned<int16_t>(rcPtr));
                break;
            case kSigned32:
                appendSigned(*stream, readSigned<int32_t>(rcPtr));
                break;
            case kSigned64:
                appendSigned(*stream, readSigned<int64_t>(rcPtr));
                break;
            // An unknown kind still gives a complete record, without a result.
            default:
                break;
        }
    }
    stream->write();
}

void ScopeTraceAPI::traceEntry(const char* component) {
    handle.setProduct("Velmora");
    if (component != nullptr) handle.setComponent(component);
    // traceExit() reuses this length, so the entry must run first or the caller must set it.
    nameLength = name != nullptr ? static_cast<uint32_t>(std::strlen(name)) : 0;
    handle.appendBytes(name, nameLength);
    appendPiece(handle, " Entry");
    handle.logEntry(identifier);
}

void ScopeTraceAPI::traceExit() {
    handle.appendBytes(name, nameLength);
    appendPiece(handle, " Exit");
    // The return code takes precedence when both pointers are set.
    if (rcPtr != nullptr) {
        appendPiece(handle, *rcPtr == 0 ? " rc=0" : " rc=");
        if (*rcPtr != 0) appendPiece(handle, toDec(static_cast<int>(*rcPtr)));
    } else if (boolPtr != nullptr) {
        // Only exactly 1 is true here: a value of 2 prints HLX_FALSE, unlike kBoolByte above.
        appendPiece(handle, *boolPtr == 1 ? " rc=HLX_TRUE" : " rc=HLX_FALSE");
    }
    handle.logExit(identifier);
}
