/*
 * Prepares the process-wide box store before any box is opened. It points the store at the user's
 * Documents folder, creating that folder if needed, and registers the server state adapter.
 */
#include "hive_manager.h"

#include "hive_store.h"
#include "models/server_state_store_model_adapter.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace tavlin {

QCoro::Task<> HiveManager::initDB()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir().mkpath(documents))
        throw std::runtime_error("Unable to get the documents folder for the box store");
    auto& store = hive::HiveStore::instance();
    store.init(documents);
    const auto adapter = std::make_shared<ServerStateStoreModelImplAdapter>();
    // Checked first because registering the same type number twice throws.
    if (!store.isAdapterRegistered(adapter->typeId()))
        store.registerAdapter(adapter);
    co_return;
}

} // namespace tavlin
