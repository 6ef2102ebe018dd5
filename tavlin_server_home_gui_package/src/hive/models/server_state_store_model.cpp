/*
 * Renders the remembered server state as readable text and as JSON, writing a missing folder as
 * null in both forms.
 */
#include "server_state_store_model.h"

namespace tavlin {

QString ServerStateStoreModel::toString() const
{
    return QStringLiteral("ServerStateStoreModel(launched: %1, currentDirectory: %2)")
        .arg(launched ? QStringLiteral("true") : QStringLiteral("false"), currentDirectory.value_or(QStringLiteral("null")));
}

nlohmann::ordered_json ServerStateStoreModel::toJson() const
{
    nlohmann::ordered_json json;
    json["launched"] = launched;
    // Ordered JSON keeps the keys in insertion order, launched before currentDirectory.
    json["currentDirectory"] = currentDirectory ? nlohmann::ordered_json(currentDirectory->toStdString()) : nullptr;
    return json;
}

} // namespace tavlin
