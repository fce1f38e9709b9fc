// PiCoEvent: an unnamed auto-reset event (CreateEvent without a name), for one owner.
//
// Every operation on an object that holds no event does nothing and does not fail (TestEvent answers
// true). A failed creation is traced on the "Comm-System" stream as "picoos:CreateEvent:" and the
// Windows error. The destructor does not close the event: the owner calls CloseEvent.
#pragma once

#include "os/win_types.h"


namespace hlx::os {
class Event;
}

class HLX_EXPORT PiCoEvent {
public:
    PiCoEvent() = default;
    PiCoEvent(const PiCoEvent&) = delete;
    PiCoEvent& operator=(const PiCoEvent&) = delete;

    // Creates the event, not signalled (an event held before is closed first).
    bool CreateEvent();
    void CloseEvent();
    void SetEvent();
    void ResetEvent();
    // Waits without time limit.
    void WaitEvent();
    // True when no event is held, or when the event was signalled (which consumes the signal).
    bool TestEvent();

    // The held event, for code that waits with a time-out; null when none.
    hlx::os::Event* event() const { return handle_; }

private:
    hlx::os::Event* handle_ = nullptr;
};
