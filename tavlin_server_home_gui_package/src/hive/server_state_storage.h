#pragma once

#include "hive_base_repository.h"
#include "models/server_state_store_model.h"

#include <optional>

namespace tavlin {

// The one repository of the remembered server state.
class ServerStateStorage : public HiveBaseRepository<ServerStateStoreModel> {
public:
    using HiveBaseRepository::HiveBaseRepository;

    // Appends the record; completes once its frame is written. Failures are logged.
    QCoro::Task<> saveState(ServerStateStoreModel model);
    // The remembered record, or none (also when the box cannot be read; that is logged).
    QCoro::Task<std::optional<ServerStateStoreModel>> getState();
};

} // namespace tavlin
