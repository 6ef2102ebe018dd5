#pragma once

#include "safe_action.h"
#include "state_holder.h"

namespace tavlin {

// Base of the program's state holders: failures of an action become an error snapshot that
// carries the failure's text, at once followed by a loaded snapshot with an empty message.
template <StateSnapshot S>
class BaseCubit : public StateHolder<S> {
public:
    using StateHolder<S>::StateHolder;

    template <AsyncAction F>
    QCoro::Task<MaybeValue<ActionResult<F>>> safeAction(F action)
    {
        return runSafely(std::move(action), [this](const BaseException& e) { handleError(e); });
    }

    void handleError(const BaseException& exception)
    {
        const S current = this->state();
        const QString text = exception.toString();
        try {
            this->emit(current.copyWith(changes(StateStatus::error, text)));
            this->emit(current.copyWith(changes(StateStatus::loaded, QString())));
        } catch (...) {
            // A closed holder publishes nothing; the failure is dropped on purpose.
        }
    }

private:
    static typename S::Changes changes(StateStatus status, const QString& message)
    {
        typename S::Changes c{};
        c.status = status;
        c.message = message;
        return c;
    }
};

} // namespace tavlin
