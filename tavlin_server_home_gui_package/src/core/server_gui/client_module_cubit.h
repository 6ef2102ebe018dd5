#pragma once

#include "client_module_state.h"
#include "common/src/base/base_cubit.h"

namespace tavlin {

// State holder for one client session's view; it has no operations of its own yet.
class ClientModuleCubit : public BaseCubit<ClientModuleState> {
public:
    ClientModuleCubit() : BaseCubit(ClientModuleState{}) {}
};

} // namespace tavlin
