/*
 * Holds one client session's view snapshot: a shared session pointer and an optional key. The
 * defaulted equality compares the pointer, not the session's contents, and copyWith replaces only
 * the fields named in its changes.
 */
#pragma once

#include "common/src/base/base_state.h"
#include "common/src/base/identity_token.h"

#include <memory>
#include <optional>

namespace tavlin {

class ClientModule;

// Snapshot of one client session for a view: the session itself is compared by identity.
struct ClientModuleState : BaseStateI {
    // Two snapshots are equal here only when they point at the very same session object.
    std::shared_ptr<ClientModule> module;
    std::optional<IdentityToken> uniqueKey;

    struct Changes {
        std::optional<StateStatus> status;
        std::optional<QString> message;
        std::optional<std::shared_ptr<ClientModule>> module;
        // Doubly optional: an empty outer value keeps the current key, while an outer value
        // holding an empty inner one clears it.
        std::optional<std::optional<IdentityToken>> uniqueKey;
    };

    ClientModuleState copyWith(const Changes& c) const
    {
        ClientModuleState next = *this;
        next.status = c.status.value_or(status);
        next.message = c.message.value_or(message);
        next.module = c.module.value_or(module);
        next.uniqueKey = c.uniqueKey.value_or(uniqueKey);
        return next;
    }

    bool operator==(const ClientModuleState&) const = default;
};

} // namespace tavlin
