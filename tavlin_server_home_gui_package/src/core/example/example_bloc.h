#pragma once

#include "common/src/base/base_bloc.h"
#include "example_state.h"

#include <variant>

namespace tavlin {

namespace ExampleEvent {
struct Init {};
struct Update {
    ExampleState state;
};
} // namespace ExampleEvent

using ExampleEventVariant = std::variant<ExampleEvent::Init, ExampleEvent::Update>;

// Sample event-driven state holder: init runs a no-op action through safeAction, update
// publishes the snapshot it carries, and a failure becomes an error snapshot (no loaded one).
class ExampleBloc : public BaseBloc<ExampleEventVariant, ExampleState> {
public:
    // The action that init runs; the sample does nothing, tests hand in a failing one.
    using InitAction = std::function<QCoro::Task<>()>;

    ExampleBloc();
    explicit ExampleBloc(InitAction initAction);

    void handleError(const BaseException& exception) override;

protected:
    QCoro::Task<> onEvent(ExampleEventVariant event) override;

private:
    InitAction initAction_;
};

} // namespace tavlin
