// The outstanding orders: the latest of several with one identifier matches, removal takes the
// order itself (also after its identifier changed), and the sent order is kept.
#include <gtest/gtest.h>

#include "transport/outstanding_orders.h"
#include "transport/work_orders.h"

namespace {

using hlx::test::BufferOrder;
using hlx::transport::OutstandingOrders;

TEST(OutstandingOrders, TheLatestOfOneIdentifierMatchesAndTheSentOrderIsKept) {
    BufferOrder a(1, "a", {20}), b(2, "b", {20}), c(1, "c", {20}), d(3, "d", {20});
    OutstandingOrders list;
    for (BufferOrder* o : {&a, &b, &c, &d}) list.append(o);
    EXPECT_EQ(list.latest(a.correlationId), &c);
    EXPECT_EQ(list.latest(b.correlationId), &b);
    EXPECT_EQ(list.latest(0x55), nullptr);
    EXPECT_EQ(list.inSentOrder(), (std::vector<PiCoServerWorkOrder*>{&a, &b, &c, &d}));

    EXPECT_TRUE(list.remove(&c));
    EXPECT_EQ(list.latest(a.correlationId), &a);
    EXPECT_FALSE(list.remove(&c));
    d.correlationId = 99;  // changed after it was sent
    EXPECT_TRUE(list.remove(&d));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.inSentOrder(), (std::vector<PiCoServerWorkOrder*>{&a, &b}));
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.latest(a.correlationId), nullptr);
}

}  // namespace
