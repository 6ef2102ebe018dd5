#pragma once

#include "state_status.h"

#include <QString>

#include <concepts>
#include <optional>

namespace tavlin {

// Fields every snapshot has. Concrete snapshots embed these and offer copyWith(Changes),
// where Changes is a struct of optional fields that includes at least status and message.
struct BaseStateI {
    StateStatus status = StateStatus::initial;
    QString message;

    bool operator==(const BaseStateI&) const = default;
};

// What the state-holder wrappers need of a snapshot: value equality and a copy with a new
// status and message.
template <typename S>
concept StateSnapshot = std::equality_comparable<S> && std::copy_constructible<S>
    && requires(const S& s, typename S::Changes changes) {
           { s.status } -> std::convertible_to<StateStatus>;
           { s.message } -> std::convertible_to<QString>;
           changes.status = std::optional<StateStatus>{};
           changes.message = std::optional<QString>{};
           { s.copyWith(changes) } -> std::same_as<S>;
       };

} // namespace tavlin
