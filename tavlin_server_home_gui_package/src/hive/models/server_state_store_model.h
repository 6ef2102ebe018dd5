#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace tavlin {

// What the program remembers across runs: whether the server ran and the chosen folder.
struct ServerStateStoreModel {
    static constexpr const char* typeName = "ServerStateStoreModel";

    bool launched = false;
    std::optional<QString> currentDirectory;

    bool operator==(const ServerStateStoreModel&) const = default;

    QString toString() const;
    nlohmann::ordered_json toJson() const;
};

} // namespace tavlin
