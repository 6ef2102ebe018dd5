/*
 * Checks StateHolder with CounterState. emit publishes a snapshot only when it differs from the
 * current one. A listener stops hearing once its Subscription is cancelled or destroyed, even
 * during the same emit. A closed holder throws StateError on emit, and a Subscription may be
 * cancelled after its holder is gone.
 */
#include "common/src/base/state_holder.h"
#include "test_state.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testing::CounterState;

CounterState withCount(int count)
{
    CounterState s;
    s.count = count;
    return s;
}

TEST(StateHolderTest, PublishesOnlySnapshotsThatDifferFromTheCurrentOne)
{
    StateHolder<CounterState> holder(withCount(0));
    std::vector<int> seen;
    auto sub = holder.listen([&](const CounterState& s) { seen.push_back(s.count); });

    // Compared with CounterState's ==, so 0 and the repeated 1 are dropped and seen ends as {1,
    // 2}.
    holder.emit(withCount(0)); // equal to the initial snapshot
    holder.emit(withCount(1));
    holder.emit(withCount(1));
    holder.emit(withCount(2));
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(holder.state().count, 2);
}

TEST(StateHolderTest, CancelledOrDestroyedSubscriptionsHearNothing)
{
    StateHolder<CounterState> holder(withCount(0));
    int first = 0;
    int second = 0;
    auto a = holder.listen([&](const CounterState&) { ++first; });
    {
        // b is destroyed at the end of this block, which ends its listening.
        auto b = holder.listen([&](const CounterState&) { ++second; });
        holder.emit(withCount(1));
    }
    a.cancel();
    holder.emit(withCount(2));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(StateHolderTest, ListenerMayCancelAnotherWhileBeingNotified)
{
    StateHolder<CounterState> holder(withCount(0));
    Subscription later;
    int laterCalls = 0;
    // first is notified before later here, and cancelling later inside that call already keeps
    // later from being called.
    auto first = holder.listen([&](const CounterState&) { later.cancel(); });
    later = holder.listen([&](const CounterState&) { ++laterCalls; });
    holder.emit(withCount(1));
    EXPECT_EQ(laterCalls, 0);
}

TEST(StateHolderTest, ClosedHolderRefusesToPublish)
{
    StateHolder<CounterState> holder(withCount(0));
    holder.close();
    EXPECT_TRUE(holder.isClosed());
    EXPECT_THROW(holder.emit(withCount(1)), StateError);
    EXPECT_EQ(holder.state().count, 0);
}

TEST(StateHolderTest, SubscriptionMayOutliveItsHolder)
{
    Subscription sub;
    {
        StateHolder<CounterState> holder(withCount(0));
        sub = holder.listen([](const CounterState&) {});
    }
    sub.cancel(); // must not touch the destroyed holder
    SUCCEED();
}

} // namespace
} // namespace tavlin
