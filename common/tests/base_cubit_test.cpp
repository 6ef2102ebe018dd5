/*
 * Tests BaseCubit's safeAction and handleError on a counter cubit, recording every published state
 * through a listener. Successful actions return their value and publish nothing. Failures publish
 * an error snapshot carrying the error's text, then a loaded snapshot, and keep whatever state the
 * action set earlier. Void actions report completion as a bool.
 */
#include "common/src/base/base_cubit.h"
#include "common/testing/run_task.h"
#include "test_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavlin {
namespace {

using testing::CounterState;
using testing::runTask;

class CounterCubit : public BaseCubit<CounterState> {
public:
    CounterCubit() : BaseCubit(CounterState{}) {}
};

struct Published {
    StateStatus status;
    QString message;
    int count;
    bool operator==(const Published&) const = default;
};

// Lets GoogleTest print mismatched snapshots readably in failure messages.
void PrintTo(const Published& p, std::ostream* os)
{
    *os << toString(p.status).toStdString() << " \"" << p.message.toStdString() << "\" " << p.count;
}

class BaseCubitTest : public ::testing::Test {
protected:
    BaseCubitTest()
    {
        // sub is declared last, so it is destroyed first, before published and cubit.
        sub = cubit.listen([this](const CounterState& s) { published.push_back({s.status, s.message, s.count}); });
    }

    CounterCubit cubit;
    std::vector<Published> published;
    Subscription sub;
};

QCoro::Task<int> fortyTwo() { co_return 42; }

TEST_F(BaseCubitTest, SuccessfulActionGivesItsValueAndPublishesNothing)
{
    const std::optional<int> value = runTask(cubit.safeAction(fortyTwo));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(published.empty());
}

TEST_F(BaseCubitTest, FailureBecomesErrorSnapshotThenLoadedSnapshot)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString message;
    };
    const Case cases[] = {
        {"ApplicationException: message alone", [] { throw ApplicationException("x"); }, "x"},
        {"BaseException: with its heading", [] { throw BaseException("x"); }, "App Exception\nx"},
        {"other error: wrapped with its text", [] { throw std::runtime_error("y"); }, "App Exception\ny"},
        {"thrown text: wrapped with its text", [] { throw QStringLiteral("y"); }, "App Exception\ny"},
    };
    // published is cleared per case because the same cubit is reused; the count stays 0 because no
    // case changes it.
    for (const Case& c : cases) {
        published.clear();
        auto fail = [raise = c.raise]() -> QCoro::Task<int> {
            raise();
            co_return 0;
        };
        const std::optional<int> value = runTask(cubit.safeAction(fail));
        EXPECT_FALSE(value.has_value()) << c.name;
        // The loaded snapshot has an empty message: the error text is not carried into it.
        const std::vector<Published> expected = {{StateStatus::error, c.message, 0}, {StateStatus::loaded, "", 0}};
        EXPECT_EQ(published, expected) << c.name;
    }
}

TEST_F(BaseCubitTest, FailureKeepsWhatTheActionPublishedBeforeItFailed)
{
    auto action = [this]() -> QCoro::Task<> {
        cubit.emit(cubit.state().copyWith({.status = StateStatus::refresh, .count = 7}));
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw ApplicationException("late");
    };
    // A void action's safeAction result is a bool, false here because the action threw.
    const bool completed = runTask(cubit.safeAction(action));
    EXPECT_FALSE(completed);
    const std::vector<Published> expected = {
        {StateStatus::refresh, "", 7}, {StateStatus::error, "late", 7}, {StateStatus::loaded, "", 7}};
    EXPECT_EQ(published, expected);
}

TEST_F(BaseCubitTest, VoidActionReportsCompletion)
{
    auto ok = []() -> QCoro::Task<> { co_return; };
    EXPECT_TRUE(runTask(cubit.safeAction(ok)));
}

TEST_F(BaseCubitTest, HandleErrorOnClosedHolderDoesNothing)
{
    cubit.close();
    EXPECT_NO_THROW(cubit.handleError(ApplicationException("x")));
    EXPECT_TRUE(published.empty());
    // The state stays initial because nothing was published on the closed cubit.
    EXPECT_EQ(cubit.state().status, StateStatus::initial);
}

TEST_F(BaseCubitTest, ErrorOnAnErrorSnapshotWithTheSameMessageStillEndsLoaded)
{
    cubit.handleError(ApplicationException("x"));
    cubit.handleError(ApplicationException("x"));
    // The second error snapshot equals nothing current (status is loaded), so both pairs appear.
    ASSERT_EQ(published.size(), 4u);
    EXPECT_EQ(published.back().status, StateStatus::loaded);
}

} // namespace
} // namespace tavlin
