/*
 * Runs the sample bloc: construction queues an Init event, and Init runs the injected action
 * through safeAction. Update publishes the snapshot it carries, and handleError turns a failure
 * into an Update that carries an error snapshot.
 */
#include "example_bloc.h"

namespace tavlin {

namespace {
QCoro::Task<> doNothing() { co_return; }
} // namespace

ExampleBloc::ExampleBloc() : ExampleBloc(doNothing) {}

ExampleBloc::ExampleBloc(InitAction initAction) : BaseBloc(ExampleState{}), initAction_(std::move(initAction))
{
    add(ExampleEvent::Init{});
}

void ExampleBloc::handleError(const BaseException& exception)
{
    ExampleState failed;
    failed.status = StateStatus::error;
    failed.message = exception.toString();
    // No event is added once the bloc is closed, so a failure arriving late is dropped.
    if (!isClosed())
        add(ExampleEvent::Update{failed});
}

QCoro::Task<> ExampleBloc::onEvent(ExampleEventVariant event)
{
    if (std::holds_alternative<ExampleEvent::Init>(event)) {
        auto initializing = safeAction(initAction_);
        co_await std::move(initializing);
    } else {
        emit(std::get<ExampleEvent::Update>(event).state);
    }
}

} // namespace tavlin
