// pwsd: the base of every record that the library hands to the service daemon (trace streams, the
// entry/exit trace handles, service messages).
//
// A record collects its bytes in storage of the daemon's pool for the record's service; write()
// describes it in a PiSvQueueElement in fresh shared storage, hands that storage to the daemon's
// process (the one the runtime block names, checked to be that process of this user) and posts
// PiSvQueueConst::ADD_ENTRY to the service's queue window. From then on the bytes belong to the daemon.
// A record goes to the daemon only while the daemon runs the record's service: otherwise it is
// dropped, and writing never starts the daemon. No operation reports an error to its caller.
//
// One thread fills a record at a time: the first append enters the object's lock and write() leaves
// it (as often as the record entered it), so other threads appending to the same object wait for the
// whole record. A record that cannot get or grow its storage is replaced by the notice "Buffer space
// exceeded, entry discarded: <product>  <component>" under the product "Velmora" and the component
// "Service", and its further bytes are ignored until write().
#pragma once

#include <atomic>
#include <cstdint>

#include "os/critical_section.h"
#include "os/win_types.h"
#include "platform/ope_types.h"
#include "platform/pi_byte_buffer.h"
#include "platform/pi_string.h"
#include "service/pi_sv_queue_element.h"

class HLX_EXPORT pwsd {
public:
    // Product and component texts: at most 32 bytes each.
    static constexpr uint32_t kNameMax = 32;
    // The pool-name buffer: the name, "@", a 46-character user ID and a terminator fit.
    static constexpr uint32_t kPoolNameSize = 64;

    pwsd();
    pwsd(const char* product, const char* component);
    // A new, empty record with the source's product, component, bufferSize and pool name.
    pwsd(const pwsd& other);
    virtual ~pwsd();
    // Product, component, bufferSize, entry type and pool name of the source; the open record stays.
    pwsd& operator=(const pwsd& other);

    // Equal when product, component and bufferSize are equal and the records hold the same bytes.
    bool operator==(const pwsd& other) const;
    bool operator!=(const pwsd& other) const;

    // Slot 1: hands the record to the daemon and makes the object idle again.
    virtual void write();
    // Slot 2: the record type tag ("SVTRCD", "SVAPI", "SVSPI", "SVMSG"), at most 9 characters.
    virtual const char* typeName() const = 0;
    // Slot 3: the time stamp becomes the current time (nothing without the service ope environment).
    virtual void stampTime();
    // Slot 4: the daemon's queue window for the record's service (SvRuntimeCfg::getQueueWindow).
    virtual uint32_t queueWindow() const = 0;
    // Slot 5: the per-user name of the record's pool (use cachedPoolName).
    virtual const char* poolName() = 0;
    // Slot 6: the record's service runs (its queue window is not 0).
    virtual bool isServiceActive() const = 0;
    // Slot 7: fills the element from the record; returns the record length.
    virtual uint32_t fillQueueElement(PiSvQueueElement& element);

    const char* getProduct() const;
    const char* getComponent() const;
    // Null: no change.
    void setProduct(const char* product);
    void setComponent(const char* component);

    PiString dateText() const;
    PiString timeText() const;

    PiByteBuffer& recordBuffer();
    // A heap copy of the record buffer (the caller deletes it).
    PiByteBuffer* copyRecordBuffer() const;

    // Adds bytes to the open record (entering the lock on the record's first byte).
    void append(const void* data, uint32_t length);
    // Lets go of the record's storage without freeing it and of the pool (which the process keeps
    // attached for the next record while the service runs).
    void reset();

    uint32_t getBufferSize() const;
    void setBufferSize(uint32_t size);

    opeTime getTimeStamp() const;
    void setTimeStamp(opeTime time);
    void clearTimeStamp();

    opeSharedStorage getStorage() const;
    void setStorage(opeSharedStorage storage);
    void clearStorage();

    opePool getPool() const;
    void setPool(opePool pool);
    void clearPool();

    uint32_t getProcessID() const;
    // Take the current process's (thread's) ID and return it.
    uint32_t setProcessID();
    uint32_t getThreadID() const;
    uint32_t setThreadID();

    uint32_t getEntryType() const;
    void setEntryType(uint32_t type);

    // Sends the discard notice (the message, a blank, the product, two blanks, the component) when
    // pool storage for it can be had, and ignores the rest of the record until write().
    void reportDiscard(const char* message);
    uint32_t isDiscarding() const;
    void setDiscarding(uint32_t discarding);

protected:
    // The pool name for slot 5: `name` made per user on first use, then the cached text.
    const char* cachedPoolName(const char* name);

private:
    void enterCounted(uint32_t& counter);
    void leaveAll(uint32_t& counter);
    // Steps of write() under the lock, which the caller holds; the lock is not left.
    void sendRecord();
    // Frees the record's pool storage (the record is lost) and makes the object idle.
    void dropRecord(const opeProcessInfo& env);

    char poolName_[kPoolNameSize] = {};
    hlx::os::CriticalSection lock_;
    char product_[kNameMax + 1] = {};
    char component_[kNameMax + 1] = {};
    PiByteBuffer recordBuffer_;
    uint32_t bufferSize_ = 0;
    std::atomic<uint32_t> discarding_{0};
    opeSharedStorage storage_;
    opeTime timeStamp_;
    opePool pool_;
    uint32_t processID_ = 0;
    uint32_t threadID_ = 0;
    uint32_t entryType_ = 0;
    uint32_t lockCount_ = 0;
};

namespace hlx::service {

// Lets go of the daemon's pools that this process keeps attached for its records (each one as soon as
// no record uses it): called when a service of this process stops.
void letGoOfServicePools();

}  // namespace hlx::service
