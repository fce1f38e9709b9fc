// Wait conditions: a tree of conditions for callers that wait on several things.
//
// A PiCoWaitObject is a leaf that owns an event and always passes; a PiCoWaitValue passes while its
// stored value is non-zero; a PiCoWaitGroup holds two lists of members and answers whether all members
// of a list pass. isReady() is the one pass test of every condition: each list test asks it of the
// members from the first to the last and stops at the first that does not pass, and a group passes as
// a member exactly when it is complete. A group does not own its members; they must outlive it or
// leave its lists first. The classes are exported so that other programs can build and derive from
// them; none of them locks.
#pragma once

#include <cstdint>
#include <vector>

#include "os/win_types.h"
#include "platform/pi_co_event.h"

class HLX_EXPORT PiCoWaitObject {
public:
    explicit PiCoWaitObject(uint32_t mark);
    PiCoWaitObject(const PiCoWaitObject&) = delete;
    PiCoWaitObject& operator=(const PiCoWaitObject&) = delete;

    // Whether this condition passes as a member of a group. A plain wait object always passes.
    virtual bool isReady() const;
    // Closes the event.
    virtual ~PiCoWaitObject();

    uint32_t value = 0;   // set by PiCoWaitGroup::setValue
    uint32_t bypass = 0;  // non-zero: the group's list tests answer at once (pass, no failing member)
    PiCoEvent event;      // unnamed, auto-reset; created by the constructor
    uint32_t mark;        // the constructor's argument; PiCoWaitGroup::setValue writes it in first-list members
    uint32_t armed = 1;
};

class HLX_EXPORT PiCoWaitValue : public PiCoWaitObject {
public:
    PiCoWaitValue();
    ~PiCoWaitValue() override;

    // getValue() != 0.
    bool isReady() const override;
    // The second word of the stored value.
    virtual uint32_t getValue() const;

    uint32_t storedValue[2] = {0, 0};
};

class HLX_EXPORT PiCoWaitGroup : public PiCoWaitObject {
public:
    using MemberList = std::vector<PiCoWaitObject*>;

    PiCoWaitGroup();
    // Each list receives the given member when it is not null.
    PiCoWaitGroup(PiCoWaitObject* firstMember, PiCoWaitObject* secondMember);
    // Leaves the members alive.
    ~PiCoWaitGroup() override;

    // The group passes as a member when it is complete (isComplete(), through the table).
    bool isReady() const override;

    // True when bypass is set or every second-list member passes.
    virtual bool allSecondPass() const;
    // The first second-list member that does not pass, or null; does not look at bypass.
    virtual PiCoWaitObject* firstFailingSecond() const;
    // Null when bypass is set or every first-list member passes; else the first list itself.
    virtual const MemberList* anyFirstFails() const;
    // True when bypass is set or every first-list member passes.
    virtual bool allFirstPass() const;
    // allFirstPass() and then allSecondPass(), both through the table.
    virtual bool isComplete() const;

    // Stores the value in this group's `value` and in the `mark` of every first-list member.
    void setValue(uint32_t value);

    MemberList firstList;
    MemberList secondList;
};
