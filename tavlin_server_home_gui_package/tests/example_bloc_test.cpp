/*
 * Checks the queue behaviour of ExampleBloc: an init task that throws becomes a single error
 * snapshot, updates are published in the order they were added, and a bloc that is closed or
 * destroyed stops taking or handling events.
 */
#include "common/testing/run_task.h"
#include "common/testing/test_environment.h"
#include "tavlin_server_home_gui_package/src/core/example/example_bloc.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavlin {
namespace {

using testing::processEventsFor;


TEST(ExampleBlocTest, FailingInitBecomesAnErrorSnapshotWithoutALoadedOne)
{
    // The throw comes after a suspension, so the failure arrives while the event loop runs.
    ExampleBloc bloc([]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("no init");
    });
    std::vector<std::pair<StateStatus, QString>> seen;
    auto sub = bloc.listen([&](const ExampleState& s) { seen.emplace_back(s.status, s.message); });
    processEventsFor(std::chrono::milliseconds(50));
    // The error message is "App Exception", a newline, then the thrown text, and no loaded
    // snapshot comes before it.
    EXPECT_EQ(seen, (std::vector<std::pair<StateStatus, QString>>{{StateStatus::error, "App Exception\nno init"}}));
}

TEST(ExampleBlocTest, EventsAreHandledInOrderOneAtATime)
{
    ExampleBloc bloc; // init runs first, then the updates in the order they were added
    std::vector<QString> seen;
    auto sub = bloc.listen([&](const ExampleState& s) { seen.push_back(s.message); });
    for (const char* m : {"one", "two", "three"}) {
        ExampleState s;
        s.message = m;
        bloc.add(ExampleEvent::Update{s});
    }
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(seen, (std::vector<QString>{"one", "two", "three"}));
}

TEST(ExampleBlocTest, ClosedBlocRefusesEventsAndDestroyedBlocStopsItsQueue)
{
    {
        auto bloc = std::make_unique<ExampleBloc>([]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        });
        // Queued while init still sleeps; destroying the bloc must drop both, and running the loop
        // afterwards must not crash.
        bloc->add(ExampleEvent::Update{});
    } // destroyed while init still waits
    processEventsFor(std::chrono::milliseconds(30));

    ExampleBloc closed;
    closed.close();
    // add on a closed bloc throws StateError instead of queuing.
    EXPECT_THROW(closed.add(ExampleEvent::Update{}), StateError);
}

} // namespace
} // namespace tavlin
