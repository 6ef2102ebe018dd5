#pragma once

#include "common_models/src/models/json_read.h"
#include "tavlin_server_home_gui_package/src/core/server_gui/server_cubit.h"

namespace tavlin {

// One published snapshot as the headless runner prints it.
Json snapshotJson(const ServerState& state, const ServerCubit& cubit);

} // namespace tavlin
