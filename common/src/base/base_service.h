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
        std::exception_ptr failure;
        try {
            co_return co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        const QString text = errorText(failure);
        logger.e(text, failure);
        throw ApplicationException(text);
    }

    template <AsyncAction F>
    static QCoro::Task<MaybeValue<ActionResult<F>>> errorAbsorbParser(F action)
    {
        using T = ActionResult<F>;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await action();
                co_return true;
            } else {
                co_return std::optional<T>(co_await action());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            logger.e("Error Absorbed Parsed Call", failure);
        } catch (...) {
            // Absorbing means absorbing: not even a failing log line reaches the caller.
        }
        if constexpr (std::is_void_v<T>)
            co_return false;
        else
            co_return std::nullopt;
    }
};

} // namespace tavlin
