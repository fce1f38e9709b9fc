/*
 * Exercises wait conditions and the groups that combine them: a group is complete when the members
 * of both its lists pass, and a group can itself be a member of another. Groups take plain
 * pointers and do not own what they point to, so each test keeps the members alive itself. A value
 * passes by its second stored word, other conditions by isReady, and the bypass word of a group
 * overrides its list tests. A counting condition shows which members a call really asks, and in
 * what order.
 */
#include "platform/pi_co_wait_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The pool owns each value through a unique_ptr, so the returned pointer stays valid when the
// vector grows. Only the second word is set: v = 0 gives a member that fails, any other number one
// that passes.
PiCoWaitValue* valueOf(std::vector<std::unique_ptr<PiCoWaitValue>>& pool, uint32_t v) {
    pool.push_back(std::make_unique<PiCoWaitValue>());
    pool.back()->storedValue[1] = v;
    return pool.back().get();
}

// A condition of the caller's own that counts how often it is asked.
class CountingCondition : public PiCoWaitObject {
public:
    explicit CountingCondition(bool ready) : PiCoWaitObject(7), ready_(ready) {}
    bool isReady() const override {
        ++asked;
        return ready_;
    }
    // Mutable because isReady is const and still has to count.
    mutable int asked = 0;

private:
    bool ready_;
};

TEST(PiCoWaitObject, ConstructorsSetTheFields) {
    PiCoWaitObject plain(42);
    PiCoWaitValue value;
    PiCoWaitGroup group;
    struct Case {
        const PiCoWaitObject& object;
        uint32_t mark;
    };
    // Case holds references to the base class, so the value and the group are read in place and
    // not sliced. A value starts with mark 1 and a group with mark 0.
    for (const Case& c : {Case{plain, 42}, Case{value, 1}, Case{group, 0}}) {
        EXPECT_EQ(c.object.value, 0u);
        EXPECT_EQ(c.object.bypass, 0u);
        EXPECT_EQ(c.object.mark, c.mark);
        EXPECT_EQ(c.object.armed, 1u);
        EXPECT_NE(c.object.event.event(), nullptr);
    }
    EXPECT_EQ(value.storedValue[0], 0u);
    EXPECT_EQ(value.getValue(), 0u);
    EXPECT_TRUE(plain.isReady());
}

TEST(PiCoWaitGroup, AnEmptyGroupIsCompleteAndHasNoFailingMember) {
    // Null constructor arguments add no member, so both forms must behave as empty groups.
    for (PiCoWaitGroup* group : {new PiCoWaitGroup(), new PiCoWaitGroup(nullptr, nullptr)}) {
        EXPECT_TRUE(group->allSecondPass());
        EXPECT_TRUE(group->allFirstPass());
        EXPECT_TRUE(group->isComplete());
        EXPECT_TRUE(group->isReady());
        EXPECT_EQ(group->firstFailingSecond(), nullptr);
        EXPECT_EQ(group->anyFirstFails(), nullptr);
        delete group;
    }
}

TEST(PiCoWaitGroup, AValueMemberPassesWhileItsSecondWordIsNotZero) {
    PiCoWaitValue value;
    PiCoWaitGroup group(nullptr, &value);
    EXPECT_FALSE(group.allSecondPass());
    EXPECT_EQ(group.firstFailingSecond(), &value);
    value.storedValue[0] = 5;  // only the second word counts
    EXPECT_FALSE(group.allSecondPass());
    value.storedValue[1] = 5;
    EXPECT_TRUE(group.allSecondPass());
    EXPECT_EQ(group.firstFailingSecond(), nullptr);

    PiCoWaitGroup first(&value, nullptr);
    value.storedValue[1] = 0;
    EXPECT_FALSE(first.allFirstPass());
    // The result is the address of the group's own first list, not of the member that fails,
    // unlike firstFailingSecond, which returns the member.
    EXPECT_EQ(first.anyFirstFails(), &first.firstList);
    EXPECT_FALSE(first.isComplete());
}

TEST(PiCoWaitGroup, APlainWaitObjectOrADerivedConditionIsAskedThroughThePassTest) {
    PiCoWaitObject plain(0);
    CountingCondition no(false);
    PiCoWaitGroup group(&plain, &plain);
    EXPECT_TRUE(group.isComplete());
    group.secondList.push_back(&no);
    EXPECT_FALSE(group.allSecondPass());
    EXPECT_EQ(group.firstFailingSecond(), &no);
    // Once by allSecondPass and once by firstFailingSecond; the isComplete call came before this
    // member was added.
    EXPECT_EQ(no.asked, 2);
}

TEST(PiCoWaitGroup, ListTestsStopAtTheFirstMemberThatDoesNotPass) {
    CountingCondition yes(true), no(false), after(true);
    PiCoWaitGroup group;
    group.firstList = {&yes, &no, &after};
    group.secondList = {&yes, &no, &after};
    EXPECT_FALSE(group.allFirstPass());
    EXPECT_NE(group.anyFirstFails(), nullptr);
    EXPECT_FALSE(group.allSecondPass());
    EXPECT_EQ(group.firstFailingSecond(), &no);
    // Four calls each ask the passing member and then the failing one, which gives 4 and 4; none
    // goes on to the third.
    EXPECT_EQ(yes.asked, 4);
    EXPECT_EQ(no.asked, 4);
    EXPECT_EQ(after.asked, 0);
    // isComplete does not look at the second list once the first fails.
    EXPECT_FALSE(group.isComplete());
    // One more question from the first list only: reading the second list as well would have made
    // it 6.
    EXPECT_EQ(yes.asked, 5);
    EXPECT_EQ(no.asked, 5);
}

TEST(PiCoWaitGroup, BypassPassesTheListTestsButNotTheSecondListSearch) {
    PiCoWaitValue failing;
    PiCoWaitGroup group(&failing, &failing);
    group.bypass = 1;
    EXPECT_TRUE(group.allFirstPass());
    EXPECT_EQ(group.anyFirstFails(), nullptr);
    EXPECT_TRUE(group.allSecondPass());
    EXPECT_TRUE(group.isComplete());
    // The search ignores bypass, so a failing member can be reported while allSecondPass is true.
    EXPECT_EQ(group.firstFailingSecond(), &failing);
}

TEST(PiCoWaitGroup, ANestedGroupPassesExactlyWhenItIsComplete) {
    // outer: first list {inner, a}; second list {b}. inner: first list {c}; second list {d, e}.
    struct Case {
        // The second words of the five values, where zero means that the member fails.
        uint32_t a, b, c, d, e;
        bool innerBypass;
        bool innerComplete, outerComplete;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, false, true, true},
        {1, 1, 0, 1, 1, false, false, false},
        {1, 1, 1, 0, 1, false, false, false},
        {1, 1, 1, 1, 0, false, false, false},
        {1, 1, 1, 0, 0, false, false, false},  // every inner second member fails
        {0, 1, 1, 1, 1, false, true, false},
        {1, 0, 1, 1, 1, false, true, false},
        {1, 1, 0, 0, 0, true, true, true},
    };
    for (const Case& c : cases) {
        // Declared before the groups, so the values are destroyed after them, and built anew for
        // each row.
        std::vector<std::unique_ptr<PiCoWaitValue>> pool;
        PiCoWaitGroup inner(valueOf(pool, c.c), valueOf(pool, c.d));
        inner.secondList.push_back(valueOf(pool, c.e));
        inner.bypass = c.innerBypass ? 1 : 0;
        PiCoWaitGroup outer(&inner, valueOf(pool, c.b));
        outer.firstList.push_back(valueOf(pool, c.a));
        SCOPED_TRACE(testing::Message() << c.a << c.b << c.c << c.d << c.e << c.innerBypass);
        EXPECT_EQ(inner.isReady(), c.innerComplete);
        EXPECT_EQ(outer.isComplete(), c.outerComplete);
        // The value b sits in the second list and plays no part here: in the row 1, 0, 1, 1, 1 the
        // outer group is incomplete, yet no first member fails.
        EXPECT_EQ(outer.anyFirstFails() != nullptr, !(c.innerComplete && c.a != 0));

        // Three levels: the nesting goes through isReady at every level.
        PiCoWaitGroup top(nullptr, &outer);
        EXPECT_EQ(top.allSecondPass(), c.outerComplete);
        EXPECT_EQ(top.firstFailingSecond(), c.outerComplete ? nullptr : &outer);
    }
}

TEST(PiCoWaitGroup, SetValueMarksTheFirstListOnly) {
    PiCoWaitValue first1, first2, second;
    PiCoWaitGroup group(&first1, &second);
    group.firstList.push_back(&first2);
    // The number goes into the group's own value but into the mark of its first members, whose
    // value stays 0. The second member keeps mark 1 from its constructor.
    group.setValue(77);
    EXPECT_EQ(group.value, 77u);
    EXPECT_EQ(group.mark, 0u);
    EXPECT_EQ(first1.mark, 77u);
    EXPECT_EQ(first2.mark, 77u);
    EXPECT_EQ(second.mark, 1u);
    EXPECT_EQ(first1.value, 0u);
}

// A group of the caller's own that replaces the list tests: isComplete uses the replacements.
class StrictGroup : public PiCoWaitGroup {
public:
    // Turns the empty second list, which passes in a plain group, into a failure; otherwise the
    // base test decides.
    bool allSecondPass() const override { return !secondList.empty() && PiCoWaitGroup::allSecondPass(); }
};

TEST(PiCoWaitGroup, IsCompleteUsesTheListTestsOfADerivedGroup) {
    StrictGroup group;
    EXPECT_FALSE(group.isComplete());
    PiCoWaitGroup outer(&group, nullptr);
    // The outer group reaches the override through the member's isReady, so the empty list fails
    // here too.
    EXPECT_FALSE(outer.isComplete());
    PiCoWaitObject plain(0);
    group.secondList.push_back(&plain);
    EXPECT_TRUE(outer.isComplete());
}

TEST(PiCoWaitGroup, DestroyingAGroupLeavesItsMembersAlive) {
    auto first = std::make_unique<PiCoWaitValue>();
    auto second = std::make_unique<PiCoWaitGroup>();
    {
        // Held through the base class, so its deletion also relies on a virtual destructor there.
        std::unique_ptr<PiCoWaitObject> group = std::make_unique<PiCoWaitGroup>(first.get(), second.get());
    }
    first->storedValue[1] = 3;
    EXPECT_TRUE(first->isReady());
    EXPECT_TRUE(second->isComplete());
}

}  // namespace
