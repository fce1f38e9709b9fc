// PiCoServer: one host connection of a system for one service.
//
// It counts its users: the first connect creates and connects the transport, makes the client
// seed, runs the start-server exchange through the system's security link when the service asks for
// it, and starts the receive thread of services that have one; further connects and disconnects
// only count, and the last disconnect (or a forced one) sends the service's end-of-connection
// datastream and closes the transport. Work orders (pi_co_server_work_order.h) from any thread are
// sent whole under the object lock; each reply is matched to its order by the correlation
// identifier in its header, by the receive thread or by the callers themselves in deqWait.
//
// Locks: the object lock (re-entrant: the work queue's lock may be held around enq) before the
// queue lock; the receive thread holds the queue lock only while it searches or changes the list of
// outstanding orders, never while it receives or waits. A disconnect never blocks on the receive
// thread: it wakes a blocked receive (the socket's shutdown) and a wait for an order that has not
// been added yet (orderArrived, with stopReceiving tested). A reply that no order wants is read
// past by its header's total length: at once for the identifier of an order removed by deqAbort,
// after a bounded wait otherwise. Replies are written only inside the buffers an order gives, and
// never read past their own total length.
//
// The socket's trace dumps stay marked sensitive until the start-server exchange has passed (the
// signon service, 8, for ever). Every live object has a 32-bit handle in the table of live server
// objects, from construction to destruction.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "os/critical_section.h"
#include "os/win_types.h"
#include "platform/pi_co_event.h"
#include "platform/pi_co_thread.h"
#include "service/trace_stream.h"
#include "transport/outstanding_orders.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_server_work_order.h"
#include "transport/server_link.h"

class PiCoTcpSocket;
struct PiCoSystemAttrs;

class HLX_EXPORT PiCoServer : public hlx::transport::ServerLink {
public:
    // attrs may be null (no system); it must outlive the object.
    PiCoServer(uint32_t service, PiCoSystemAttrs* attrs);
    PiCoServer(const PiCoServer&) = delete;
    PiCoServer& operator=(const PiCoServer&) = delete;
    // A forced disconnect when connected; the server data freed, the transport deleted.
    ~PiCoServer() override;

    // One more user; the first opens the connection. 0, 8 (no memory, no receive thread), 8403
    // (secure sockets asked for and not available), 8999 (the start-server exchange is needed and
    // the system has no security link), or the code of the transport, lookup or exchange.
    uint32_t connect();
    // One user less; the last one, or force, closes the connection (abortively when forced).
    uint32_t disconnect(bool force);
    uint32_t createTransport();
    // The host's address text (creating the transport when there is none).
    uint32_t getHostIPAddress(char* text, uint32_t size);

    // Sends the order's request whole and, when a reply is expected, adds it to the outstanding
    // orders. 8409 (and flushAfterSend set) when not connected.
    uint32_t enq(PiCoServerWorkOrder* order);
    // Waits until the order is complete or has failed; its rc. 8409 when not connected.
    uint32_t deqWait(PiCoServerWorkOrder* order);
    // 0 when the order is complete (or has failed), 8404 while it is not.
    uint32_t deqQuery(PiCoServerWorkOrder* order);
    // Removes the order from the outstanding ones (its late reply is then read past); its rc, or 0
    // when it was not outstanding. On return the connection no longer touches the order.
    uint32_t deqAbort(PiCoServerWorkOrder* order);
    uint32_t removeWorkOrder(PiCoServerWorkOrder* order);
    // The next correlation identifier (1 first); safe without a lock.
    uint32_t nextCorrelationId();

    // A private copy of the caller's bytes; null or 0 only clears. 8 when memory cannot be had.
    uint32_t setServerData(const uint8_t* bytes, uint32_t length);
    uint8_t* getServerData(uint32_t* length);

    // The transport's operations; 8409 when not connected.
    uint32_t send(const uint8_t* bytes, uint32_t length) override;
    uint32_t flush() override;
    // *length: the least count wanted on entry, the count received on return.
    uint32_t receive(uint8_t* bytes, uint32_t* length, uint32_t atMost);
    uint32_t alive();
    uint32_t getRemotePort(uint16_t* port);
    uint32_t getHostByAddr(char* text, uint32_t size) override;
    // The local address text and port; an empty text and port 0 when not connected. Always 0.
    uint32_t getLocalAddr(char* text, uint32_t size, uint32_t* port);
    // A new client seed; the server seed zeroed. 0, or the random source's code.
    uint32_t newClientSeed();

    // The signon flows' view of the connection.
    const uint8_t* clientSeed() const override { return clientSeed_; }
    void setServerSeed(const uint8_t seed[8]) override;
    const uint8_t* serverSeed() const override { return serverSeed_; }
    uint32_t serverId() const override;
    const char* serviceName() const override;
    PiCoCallback* progressCallback() override;
    // Exactly `length` bytes.
    uint32_t receive(uint8_t* target, uint32_t length) override;

    // The object lock, as the work queue's lock and unlock take it.
    void lockObject() { objectLock_.enter(); }
    void unlockObject() { objectLock_.leave(); }

    int32_t connectCount() const { return connectCount_.load(); }
    PiCoParms& parms() { return parms_; }
    PiCoTcpSocket* transport() const { return transport_; }
    TraceStream& trace() { return trace_; }
    // The object's handle in the table of live server objects (never 0).
    uint32_t handle() const { return handle_; }
    // The live object of a handle, or null. The table does not keep the object alive: the caller's
    // own use counts must.
    static PiCoServer* fromHandle(uint32_t handle);

    // Test seam: how long the receive thread waits for the order of a reply that matches none
    // before it reads past it (milliseconds; 0 restores the default).
    static void setUnmatchedReplyWaitForTesting(uint32_t milliseconds);

private:
    uint32_t sendVossel(PiCoServerWorkOrder* order);
    uint32_t sendWorkOrder(PiCoServerWorkOrder* order);
    // One reply: 0, or the code; *lost when the stream can no longer be trusted (the connection's
    // cleanup follows).
    uint32_t receiveReply(bool* lost);
    uint32_t fillBufferList(PiCoServerWorkOrder* order, uint8_t* header, uint32_t total, bool* lost);
    uint32_t fillReplyObject(PiCoServerWorkOrder* order, uint8_t* header, uint32_t total, bool* lost);
    // The order of an identifier: the latest match among the outstanding ones, waiting for it with
    // a receive thread. Null when the reply is to be read past (or the thread is stopping).
    PiCoServerWorkOrder* findOrder(uint32_t id, bool* stopping);
    // Reads and drops count bytes.
    uint32_t drain(uint64_t count);
    uint32_t receiveExact(uint8_t* target, uint32_t length);
    void cleanup(uint32_t code);
    void failOutstanding(uint32_t code, const char* label);
    // Under the queue lock: removes the order when listed; true when it was.
    bool unlist(PiCoServerWorkOrder* order);
    // Marks the order done (completed, done set) and wakes the callers reading replies themselves.
    void complete(PiCoServerWorkOrder* order);
    // The order's result once its reply is in; marks it done when it is complete (or, for buffer
    // lists, when its rc is set).
    uint32_t finishReply(PiCoServerWorkOrder* order, bool failedCounts);
    uint32_t withdraw(PiCoServerWorkOrder* order, bool readPastReply);
    void traceList(const char* label);
    // The reader is done with the order it was filling; under the queue lock: whether a withdraw
    // waits for that.
    void endReading();
    bool releaseFilling();
    bool hasReceiveThread() const;
    static uint32_t receiveThreadMain(void* self);

    PiCoServer* self_;
    std::atomic<int32_t> connectCount_{0};
    std::atomic<bool> open_{false};  // the first connect completed; until the closing disconnect
    hlx::os::CriticalSection objectLock_;
    hlx::transport::OutstandingOrders outstanding_;
    std::atomic<uint32_t> correlationCounter_{0};
    std::atomic<uint8_t> stopReceiving_{0};
    std::mutex queueLock_;
    PiCoEvent orderArrived_;
    PiCoThread receiveThread_;
    uint8_t* serverData_ = nullptr;
    uint32_t serverDataLength_ = 0;
    PiCoParms parms_;
    TraceStream trace_;
    PiCoTcpSocket* transport_ = nullptr;
    uint8_t clientSeed_[8] = {};
    uint8_t serverSeed_[8] = {};

    uint32_t handle_ = 0;
    // Identifiers of orders removed by deqAbort whose replies have not come yet (oldest first).
    std::deque<uint32_t> abortedIds_;
    // The order whose reply buffers are being filled (deqAbort waits until it is not that one).
    PiCoServerWorkOrder* filling_ = nullptr;
    std::condition_variable fillingDone_;
    uint32_t withdrawing_ = 0;  // withdraws waiting for fillingDone_
    // Callers that read replies themselves take turns: one reads, the others wait for it or for
    // their own order to complete.
    std::mutex readerLock_;
    std::condition_variable readerTurn_;
    bool readerActive_ = false;
};

// The work-queue face of a server object, handed to other modules. Its one member is the server.
class HLX_EXPORT PiCoServerWorkQueue {
public:
    explicit PiCoServerWorkQueue(PiCoServer* server) : server_(server) {}

    uint32_t enq(PiCoServerWorkOrder* order);
    uint32_t deqAbort(PiCoServerWorkOrder* order);
    uint32_t deqQuery(PiCoServerWorkOrder* order);
    uint32_t deqWait(PiCoServerWorkOrder* order);
    uint32_t getCorrelationId();
    void lock();
    void unlock();
    uint32_t setServerData(const uint8_t* bytes, uint32_t length);
    uint8_t* getServerData(uint32_t* length);

private:
    PiCoServer* server_;
};
