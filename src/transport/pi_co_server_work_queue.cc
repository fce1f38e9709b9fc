// The work order's base and the work-queue face of a server object.
#include "transport/pi_co_server.h"

// An order's event is created and closed with the order itself, so the order must stay alive for
// as long as anyone may still wait on done.
PiCoServerWorkOrder::PiCoServerWorkOrder() { done.CreateEvent(); }

PiCoServerWorkOrder::~PiCoServerWorkOrder() { done.CloseEvent(); }

void PiCoServerWorkOrder::slot1() {}
void PiCoServerWorkOrder::slot3() {}
void PiCoServerWorkOrder::slot4() {}
void PiCoServerWorkOrder::replyReceived() {}

// Nothing is queued here: each call goes straight to the server object, whose result comes back
// unchanged.
uint32_t PiCoServerWorkQueue::enq(PiCoServerWorkOrder* order) { return server_->enq(order); }
uint32_t PiCoServerWorkQueue::deqAbort(PiCoServerWorkOrder* order) { return server_->deqAbort(order); }
uint32_t PiCoServerWorkQueue::deqQuery(PiCoServerWorkOrder* order) { return server_->deqQuery(order); }
uint32_t PiCoServerWorkQueue::deqWait(PiCoServerWorkOrder* order) { return server_->deqWait(order); }
uint32_t PiCoServerWorkQueue::getCorrelationId() { return server_->nextCorrelationId(); }
// This takes the lock of the server object, not one of the queue's own, so each lock() needs its
// unlock().
void PiCoServerWorkQueue::lock() { server_->lockObject(); }
void PiCoServerWorkQueue::unlock() { server_->unlockObject(); }
uint32_t PiCoServerWorkQueue::setServerData(const uint8_t* bytes, uint32_t length) {
    return server_->setServerData(bytes, length);
}
uint8_t* PiCoServerWorkQueue::getServerData(uint32_t* length) { return server_->getServerData(length); }
