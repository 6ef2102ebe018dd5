/*
 * Gives each status the "StateStatus.<name>" text that snapshots print.
 */
#include "state_status.h"

namespace tavlin {

QString toString(StateStatus status)
{
    switch (status) {
    case StateStatus::initial: return QStringLiteral("StateStatus.initial");
    case StateStatus::loading: return QStringLiteral("StateStatus.loading");
    case StateStatus::loaded: return QStringLiteral("StateStatus.loaded");
    case StateStatus::refresh: return QStringLiteral("StateStatus.refresh");
    case StateStatus::error: return QStringLiteral("StateStatus.error");
    }
    // Reached only by a value outside the five enumerators, for example
    // static_cast<StateStatus>(7).
    return QStringLiteral("StateStatus.unknown");
}

} // namespace tavlin
