/*
 * Evaluates a tree of conditions by recursion: a group asks isReady() of its members, and a member
 * that is itself a group answers through isComplete(), which asks its own members. Nothing is
 * cached, so each call sees the current values. The events are created and closed here, but no
 * test waits on or signals them.
 */
#include "platform/pi_co_wait_object.h"

namespace {

// The first member that does not pass, or null.
PiCoWaitObject* firstFailing(const PiCoWaitGroup::MemberList& list) {
    // An empty list has no failing member and so passes. Members must not be null, which the
    // two-member constructor ensures for its own arguments.
    for (PiCoWaitObject* member : list) {
        if (!member->isReady()) return member;
    }
    return nullptr;
}

}  // namespace

PiCoWaitObject::PiCoWaitObject(uint32_t mark) : mark(mark) { event.CreateEvent(); }

PiCoWaitObject::~PiCoWaitObject() { event.CloseEvent(); }

bool PiCoWaitObject::isReady() const { return true; }

PiCoWaitValue::PiCoWaitValue() : PiCoWaitObject(1) {}

PiCoWaitValue::~PiCoWaitValue() = default;

bool PiCoWaitValue::isReady() const { return getValue() != 0; }

// Only the second word counts: {5, 0} does not pass, {0, 5} does.
uint32_t PiCoWaitValue::getValue() const { return storedValue[1]; }

PiCoWaitGroup::PiCoWaitGroup() : PiCoWaitObject(0) {}

PiCoWaitGroup::PiCoWaitGroup(PiCoWaitObject* firstMember, PiCoWaitObject* secondMember) : PiCoWaitObject(0) {
    if (firstMember != nullptr) firstList.push_back(firstMember);
    if (secondMember != nullptr) secondList.push_back(secondMember);
}

PiCoWaitGroup::~PiCoWaitGroup() = default;

bool PiCoWaitGroup::isReady() const { return isComplete(); }

bool PiCoWaitGroup::allSecondPass() const { return bypass != 0 || firstFailing(secondList) == nullptr; }

// Can name a member even while allSecondPass() is true, because bypass is ignored here.
PiCoWaitObject* PiCoWaitGroup::firstFailingSecond() const { return firstFailing(secondList); }

const PiCoWaitGroup::MemberList* PiCoWaitGroup::anyFirstFails() const {
    if (bypass != 0 || firstFailing(firstList) == nullptr) return nullptr;
    return &firstList;
}

bool PiCoWaitGroup::allFirstPass() const { return bypass != 0 || firstFailing(firstList) == nullptr; }

bool PiCoWaitGroup::isComplete() const { return allFirstPass() && allSecondPass(); }

void PiCoWaitGroup::setValue(uint32_t newValue) {
    value = newValue;
    // Goes one level deep: a member that is a group gets the mark, but its own members do not.
    for (PiCoWaitObject* member : firstList) member->mark = newValue;
}
