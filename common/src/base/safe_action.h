#pragma once

#include "base_exception.h"
#include "error_text.h"

#include <QCoroTask>

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>

namespace tavlin {

// g++ 12 destroys twice any argument object that is built inside a co_await expression
// (`co_await f(std::string(...))`). Everywhere in this code base a call with such arguments
// is made first and its task awaited after: `auto t = f(...); co_await std::move(t);`.
// It also moves from a data member named in `co_return member_;`: return a local copy.

// The value type of the task that an action returns.
template <typename F>
using ActionResult = typename std::invoke_result_t<F>::value_type;

// "The action's value, or no value": std::optional<T>, or for an action without a value a
// flag that says whether it completed.
template <typename T>
using MaybeValue = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

template <typename F>
concept AsyncAction = std::invocable<F> && requires { typename ActionResult<F>; };

// The outcome of running an action once: its value (or, for an action without one, whether it
// completed), or the failure it raised.
template <typename F>
struct Attempt {
    MaybeValue<ActionResult<F>> value{};
    std::exception_ptr failure;
};

template <AsyncAction F>
QCoro::Task<Attempt<F>> attempt(F action)
{
    using T = ActionResult<F>;
    Attempt<F> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            outcome.value = true;
        } else {
            outcome.value = std::optional<T>(co_await action());
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Runs the action; any failure becomes a BaseException handed to onError (a BaseException
// as it is, anything else wrapped with its text form) and the caller gets no value.
template <AsyncAction F, typename OnError>
QCoro::Task<MaybeValue<ActionResult<F>>> runSafely(F action, OnError onError)
{
    auto trying = attempt(std::move(action));
    Attempt<F> outcome = co_await std::move(trying);
    if (outcome.failure) {
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const BaseException& e) {
            onError(e);
        } catch (...) {
            onError(BaseException(errorText(outcome.failure)));
        }
    }
    co_return std::move(outcome.value);
}

} // namespace tavlin
