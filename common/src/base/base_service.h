#pragma once

#include "base_exception.h"
#include "error_text.h"
#include "safe_action.h"
#include "common/src/utils/logger/logger.h"

namespace tavlin {

// Base of services. errorParser logs a failure and raises it as an ApplicationException;
// errorAbsorbParser logs it and yields no value.
class BaseService {
public:
    virtual ~BaseService() = default;

    template <AsyncAction F>
    static QCoro::Task<ActionResult<F>> errorParser(F action)
    {
        auto trying = attempt(std::move(action));
        Attempt<F> outcome = co_await std::move(trying);
        if (outcome.failure) {
            const QString text = errorText(outcome.failure);
            logger.e(text, outcome.failure);
            throw ApplicationException(text);
        }
        if constexpr (!std::is_void_v<ActionResult<F>>)
            co_return std::move(*outcome.value);
    }

    template <AsyncAction F>
    static QCoro::Task<MaybeValue<ActionResult<F>>> errorAbsorbParser(F action)
    {
        auto trying = attempt(std::move(action));
        Attempt<F> outcome = co_await std::move(trying);
        if (outcome.failure) {
            try {
                logger.e("Error Absorbed Parsed Call", outcome.failure);
            } catch (...) {
                // Absorbing means absorbing: not even a failing log line reaches the caller.
            }
        }
        co_return std::move(outcome.value);
    }
};

} // namespace tavlin
