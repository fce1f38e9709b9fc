/*
 * Exposes loopback byte streams as C calls that work on numeric handles. Connect and Wait build a
 * PiCoIpcConnection and enter it in the connection table, where Send, Receive and Disconnect find
 * it; Start enters a listener in the separate channel table, which Wait and Stop use. An object is
 * entered only once its socket has connected, is listening or has been accepted. Until then the
 * call that built it has to destroy it on failure; afterwards the table holds it until its handle
 * is closed.
 */
#include "transport/ipc_calls.h"

#include <new>

#include "platform/handle_tables.h"
#include "platform/return_codes.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/pi_co_ipc_connection.h"
#include "transport/transport_codes.h"

using hlx::service::CallFrameRc;

namespace {

// Runs make (which builds an object), giving 8 when memory runs out.
template <class Make>
uint32_t allocate(PiCoIpcConnection** out, Make&& make) {
    // The exported calls report by return code, so running out of memory becomes a code here;
    // other exceptions pass through.
    try {
        *out = make();
        return 0;
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return hlx::rc::kOutOfMemory;
    }
}

// Registers the object in the table and writes its handle; 8 (the object destroyed) when the table
// cannot grow.
uint32_t publish(HandleTable<PiCoIpcConnection>& table, PiCoIpcConnection* object, uint32_t* handle) {
    try {
        *handle = table.add(object);
        return 0;
    } catch (const std::bad_alloc&) {
        // The caller gives up the object with the call, whatever the result, so it must not touch
        // or delete it after a failure. The destructor closes the socket.
        delete object;
        return hlx::rc::kOutOfMemory;
    }
}

// Frees the handle first and closes second: a later close of the same handle finds null, unless
// the number has been handed out again.
uint32_t closeHandle(HandleTable<PiCoIpcConnection>& table, uint32_t handle, uint32_t discType) {
    PiCoIpcConnection* object = table.take(handle);
    if (object == nullptr) return hlx::rc::kNoSuchObject;
    // Only the low byte of discType counts, so 0x101 disconnects as 1. The object is destroyed
    // even when this fails, so the caller gets the code but cannot retry with the handle.
    const uint32_t rc = object->socket.disconnect(discType & 0xFF);
    delete object;
    return rc;
}

}  // namespace

extern "C" uint32_t hlxCO_IPCConnect(uint32_t port, uint32_t* handle, uint32_t connectTimeout) {
    CallFrameRc frame(dTraceComm, "IPC:hlxCO_IPCConnect");
    return traced(frame, [&]() -> uint32_t {
        if (handle == nullptr) return hlx::rc::kNullPointer;
        PiCoIpcConnection* object = nullptr;
        uint32_t rc = allocate(&object, [] { return new PiCoIpcConnection(); });
        if (rc != 0) return rc;
        // parms points at attrs, so replacing the template's 5 here, before connect, also changes
        // what the parameters show.
        object->attrs.timeout = connectTimeout;
        // Cut to 16 bits: 65537 becomes 1. A result of 0 means no override, and getRemotePort then
        // answers with the table port of service 0.
        object->parms.portOverride = port & 0xFFFF;
        rc = object->socket.connect();
        if (rc != 0) {
            delete object;
            return rc;
        }
        return publish(ipcConnectionHandles, object, handle);
    });
}

extern "C" uint32_t hlxCO_IPCSend(uint32_t handle, const uint8_t* data, uint32_t length) {
    CallFrameRc frame(dTraceComm, "IPC:hlxCO_IPCSend");
    return traced(frame, [&]() -> uint32_t {
        PiCoIpcConnection* object = ipcConnectionHandles.get(handle);
        if (object == nullptr) return hlx::rc::kNoSuchObject;
        // Null data is accepted only with a length of 0. The handle is checked first, so an
        // unknown handle wins over a null pointer.
        if (data == nullptr && length != 0) return hlx::rc::kNullPointer;
        return object->socket.send(data, length);
    });
}

extern "C" uint32_t hlxCO_IPCReceive(uint32_t handle, uint8_t* data, uint32_t* length, uint32_t atMost) {
    CallFrameRc frame(dTraceComm, "IPC:hlxCO_IPCReceive");
    return traced(frame, [&]() -> uint32_t {
        PiCoIpcConnection* object = ipcConnectionHandles.get(handle);
        if (object == nullptr) return hlx::rc::kNoSuchObject;
        // The length is needed even when atMost is 0; only the data pointer may then be null.
        if (length == nullptr || (data == nullptr && atMost != 0)) return hlx::rc::kNullPointer;
        return object->socket.receive(data, length, atMost);
    });
}

extern "C" uint32_t hlxCO_IPCDisconnect(uint32_t handle, uint32_t discType) {
    CallFrameRc frame(dTraceComm, "IPC:hlxCO_IPCDisconnect");
    return traced(frame, [&] { return closeHandle(ipcConnectionHandles, handle, discType); });
}

extern "C" uint32_t hlxCO_IPCStart(uint32_t* port, uint32_t* listener) {
    CallFrameRc frame(dTraceComm, "IPC:hlxCO_IPCStart");
    return traced(frame, [&]() -> uint32_t {
        if (port == nullptr || listener == nullptr) return hlx::rc::kNullPointer;
        PiCoIpcConnection* object = nullptr;
        uint32_t rc = allocate(&object, [] { return new PiCoIpcConnection(); });
        if (rc != 0) return rc;
        // Works on a copy, so that the caller's port stays as it was when listening or publishing
        // fails.
        uint32_t bound = *port;
        rc = object->socket.listen(&bound, 1);
        if (rc != 0) {
            delete object;
            return rc;
        }
        rc = publish(ipcChannelHandles, object, listener);
        if (rc == 0) *port = bound;
        return rc;
    });
}

extern "C" uint32_t hlxCO_IPCWait(uint32_t listener, uint32_t* handle, uint32_t timeout) {
    CallFrameRc frame(dTraceComm, "IPC:hlxCO_IPCWait");
    return traced(frame, [&]() -> uint32_t {
        PiCoIpcConnection* channel = ipcChannelHandles.get(listener);
        if (channel == nullptr) return hlx::rc::kNoSuchObject;
        if (handle == nullptr) return hlx::rc::kNullPointer;
        hlx::os::Socket accepted = hlx::os::kInvalidSocket;
        IPAddr peer;
        // Caps the unsigned time-out at the largest signed value; without this 0xFFFFFFFF would
        // turn into -1.
        const int32_t seconds = timeout > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(timeout);
        uint32_t rc = channel->socket.accept(&accepted, &peer, 0, seconds);
        if (rc != 0) return rc;
        PiCoIpcConnection* object = nullptr;
        rc = allocate(&object, [&] { return new PiCoIpcConnection(accepted, peer); });
        if (rc != 0) {
            // No object owns the accepted socket yet, so it must be closed by hand. Once the
            // object exists, its destructor does that, also when publish fails.
            hlx::os::socketClose(accepted);
            return rc;
        }
        return publish(ipcConnectionHandles, object, handle);
    });
}

// Ends the listener alone: connections accepted from it are objects of their own in the other
// table and keep their handles.
extern "C" uint32_t hlxCO_IPCStop(uint32_t listener, uint32_t discType) {
    CallFrameRc frame(dTraceComm, "IPC:hlxCO_IPCStop");
    return traced(frame, [&] { return closeHandle(ipcChannelHandles, listener, discType); });
}
