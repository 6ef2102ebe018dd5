/*
 * Holds the single box store of the process. Opening a box throws until init has set a non-empty
 * folder, and reset empties both the folder and the adapters.
 */
#include "hive_store.h"

#include <stdexcept>

namespace tavlin::hive {

HiveStore& HiveStore::instance()
{
    static HiveStore store;
    return store;
}

std::unique_ptr<Box> HiveStore::openBox(const QString& name, NoticeSink notice) const
{
    if (!isInitialized())
        throw std::logic_error("The box store is used before its initialisation");
    return Box::open(folder_, name, adapters_, std::move(notice));
}

void HiveStore::reset()
{
    folder_.clear();
    adapters_ = AdapterRegistry();
}

} // namespace tavlin::hive
