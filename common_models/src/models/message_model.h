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

    // The same envelope as compact JSON text, the payload written as text by writeT: large
    // payloads are written without building a JSON tree.
    std::string toWire(const std::function<std::string(const T&)>& writeT) const
    {
        std::string out = "{\"action\":" + toJsonText(toWireText(action)).dump();
        out += success ? ",\"success\":true" : ",\"success\":false";
        out += ",\"message\":" + toJsonText(message).dump();
        out += ",\"token\":" + toJsonText(token).dump();
        out += ",\"data\":" + (data ? writeT(*data) : std::string("null"));
        out += '}';
        return out;
    }
};

// Compact JSON text as it goes on the wire.
inline std::string toWire(const Json& json) { return json.dump(); }

} // namespace tavlin
