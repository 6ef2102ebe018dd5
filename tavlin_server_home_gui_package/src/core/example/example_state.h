#pragma once

#include "common/src/base/base_state.h"

#include <optional>

namespace tavlin {

// Snapshot of the sample state holders: only the common fields.
struct ExampleState : BaseStateI {
    struct Changes {
        std::optional<StateStatus> status;
        std::optional<QString> message;
    };

    ExampleState copyWith(const Changes& c) const
    {
        ExampleState next = *this;
        next.status = c.status.value_or(status);
        next.message = c.message.value_or(message);
        return next;
    }

    bool operator==(const ExampleState&) const = default;
};

} // namespace tavlin
