/*
 * Saves and loads the single server state record under the repository's fixed key. Both run inside
 * the repository wrapper, which logs failures and absorbs them.
 */
#include "server_state_storage.h"

namespace tavlin {

QCoro::Task<> ServerStateStorage::saveState(ServerStateStoreModel model)
{
    auto saving = wrapper([this, model]() -> QCoro::Task<> {
        hive::Box& box = baseBox();
        box.put(key(), box.codec().record(model));
        co_return;
    });
    co_await std::move(saving);
}

QCoro::Task<std::optional<ServerStateStoreModel>> ServerStateStorage::getState()
{
    auto reading = wrapper([this]() -> QCoro::Task<std::optional<ServerStateStoreModel>> {
        const hive::HiveValue* value = baseBox().get(key());
        if (!value)
            co_return std::nullopt;
        if (const auto* record = std::get_if<hive::HiveRecord>(value)) {
            if (const auto* model = std::any_cast<ServerStateStoreModel>(&record->value))
                co_return *model;
        }
        // A stored none reads as no state. Any other kind, or a record of another type, throws so
        // that the wrapper logs it.
        if (std::holds_alternative<std::nullptr_t>(*value))
            co_return std::nullopt;
        throw std::runtime_error("The stored server state is not a ServerStateStoreModel");
    });
    const auto found = co_await std::move(reading);
    // The wrapper gives none on failure, so a failure and a missing record both end as none.
    co_return found ? *found : std::nullopt;
}

} // namespace tavlin
