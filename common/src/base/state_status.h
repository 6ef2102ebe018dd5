#pragma once

#include <QString>

namespace tavlin {

// Status of every state snapshot.
enum class StateStatus { initial, loading, loaded, refresh, error };

// "StateStatus.<name>", the form snapshots print.
QString toString(StateStatus status);

} // namespace tavlin
