// The faults that tests inject into a stand-in: one value per stand-in, set by the test and read as a
// copy by every call, under a lock so that calls on other threads see a whole value.
#pragma once

#include <mutex>

namespace hlx::os {

template <class Faults>
class FaultSlot {
  public:
    Faults get() const {
        std::lock_guard<std::mutex> guard(lock_);
        return faults_;
    }
    void set(const Faults& faults) {
        std::lock_guard<std::mutex> guard(lock_);
        faults_ = faults;
    }

  private:
    mutable std::mutex lock_;
    Faults faults_{};
};

}  // namespace hlx::os
