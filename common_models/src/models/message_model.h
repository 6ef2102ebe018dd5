#pragma once

#include "json_read.h"
#include "socket_action.h"

#include <functional>

namespace tavlin {

// The envelope of the server's answers; only ever written.
template <typename T>
struct MessageModel {
    SocketAction action = SocketAction::createRoom;
    bool success = false;
    QString message;
    QString token;
    std::optional<T> data;

    bool operator==(const MessageModel&) const = default;

    Json toJson(const std::function<Json(const T&)>& toJsonT) const
    {
        Json json = Json::object();
        json["action"] = toJsonText(toWireText(action));
        json["success"] = success;
        json["message"] = toJsonText(message);
        json["token"] = toJsonText(token);
        json["data"] = data ? toJsonT(*data) : Json(nullptr);
        return json;
    }
};

// Compact JSON text as it goes on the wire.
inline std::string toWire(const Json& json) { return json.dump(); }

} // namespace tavlin
