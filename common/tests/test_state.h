#pragma once

#include "common/src/base/base_state.h"

#include <optional>

namespace tavlin::testing {

// A snapshot with one field of its own, to show that the wrappers keep the other fields.
struct CounterState : BaseStateI {
    int count = 0;

    struct Changes {
        std::optional<StateStatus> status;
        std::optional<QString> message;
        std::optional<int> count;
    };

    CounterState copyWith(const Changes& c) const
    {
        CounterState next = *this;
        next.status = c.status.value_or(status);
        next.message = c.message.value_or(message);
        next.count = c.count.value_or(count);
        return next;
    }

    bool operator==(const CounterState&) const = default;
};

} // namespace tavlin::testing
