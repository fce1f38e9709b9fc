// HandleTable: turns object pointers into small positive 32-bit handles and back, one table per kind
// of object.
//
// A handle is a slot index, never 0. add() hands slots out in a rotating order under the table's own
// mutex: a freed handle is reused only after every slot above the one handed out last has been tried.
// get() and remove() take no lock and are safe against a concurrent add() that grows the table. The
// table only maps numbers to pointers: it neither creates nor deletes the objects, and it does not
// guard them (two threads using one handle share one object). A delete through a handle uses take(),
// which gets and empties the slot at once, so that two threads deleting one handle cannot both free it.
#pragma once

#include <cstdint>

#include "platform/handle_slots.h"

template <class T>
class HandleTable {
public:
    // initialSlots null slots (slot 0 is never handed out), growing by growBy slots when full.
    HandleTable(uint32_t initialSlots, uint32_t growBy) : slots_(initialSlots, growBy) {}
    // Closes the mutex and frees the slots; the objects still registered are not deleted.
    virtual ~HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The object's new handle (never 0). Throws std::bad_alloc when the table cannot grow.
    uint32_t add(T* object) { return slots_.add(object); }
    // The object of the handle; null for 0, a handle never handed out, a removed one, or one beyond the
    // table.
    T* get(uint32_t handle) const { return static_cast<T*>(slots_.get(handle)); }
    // Empties the slot (the object lives on); a handle beyond the table is ignored.
    void remove(uint32_t handle) { slots_.remove(handle); }
    // Empties the slot and returns its object, which the caller then deletes; null when the handle
    // held none (so of two concurrent deletes of one handle, exactly one gets the object).
    T* take(uint32_t handle) { return static_cast<T*>(slots_.take(handle)); }

    uint32_t slotCount() const { return slots_.size(); }

private:
    hlx::platform::HandleSlots slots_;
};
