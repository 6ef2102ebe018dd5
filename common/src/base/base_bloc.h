#pragma once

#include "error_text.h"
#include "safe_action.h"
#include "state_holder.h"

#include <deque>
#include <memory>

namespace tavlin {

// Base of event-driven state holders: events are handled one at a time in the order they were
// added, each handler awaited before the next starts. Derived classes say how a failure of an
// action run through safeAction becomes a snapshot.
template <typename Event, StateSnapshot S>
class BaseBloc : public StateHolder<S> {
public:
    using StateHolder<S>::StateHolder;
    ~BaseBloc() override { *alive_ = false; }

    void add(Event event)
    {
        if (this->isClosed())
            throw StateError("Cannot add new events after calling close");
        queue_.push_back(std::move(event));
        if (!draining_)
            drain(alive_);
    }

    template <AsyncAction F>
    QCoro::Task<MaybeValue<ActionResult<F>>> safeAction(F action)
    {
        return runSafely(std::move(action), [this](const BaseException& e) { handleError(e); });
    }

    virtual void handleError(const BaseException& exception) = 0;

protected:
    virtual QCoro::Task<> onEvent(Event event) = 0;

    // Called when a handler fails outside safeAction; the queue goes on with the next event.
    virtual void onUnhandledError(std::exception_ptr) {}

private:
    // Runs detached; `alive` tells it whether this holder still exists after each wait.
    QCoro::Task<> drain(std::shared_ptr<bool> alive)
    {
        draining_ = true;
        while (*alive && !queue_.empty() && !this->isClosed()) {
            Event next = std::move(queue_.front());
            queue_.pop_front();
            std::exception_ptr failure;
            try {
                auto handling = onEvent(std::move(next));
                co_await std::move(handling);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!*alive)
                co_return;
            if (failure)
                onUnhandledError(failure);
        }
        draining_ = false;
    }

    std::deque<Event> queue_;
    bool draining_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlin
