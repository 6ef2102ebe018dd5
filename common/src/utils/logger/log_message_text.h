#pragma once

#include "common/src/base/error_text.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <concepts>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tavlin {

namespace detail {

template <typename T>
concept NlohmannJson = std::same_as<T, nlohmann::json> || std::same_as<T, nlohmann::ordered_json>;

template <typename T>
concept HasToString = requires(const T& v) {
    { v.toString() } -> std::convertible_to<QString>;
};

// Standard containers of things nlohmann can encode (maps and lists), but no text.
template <typename T>
concept JsonContainer = !std::convertible_to<T, std::string_view> && requires(const T& v) {
    v.begin();
    v.end();
    nlohmann::ordered_json(v);
};

inline QString compactJson(const nlohmann::ordered_json& json)
{
    // Strict UTF-8: a message that cannot be encoded is the caller's fault and reaches it.
    return QString::fromStdString(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict));
}

} // namespace detail

// The text a log entry shows for a message: a callable is called and its result used, maps and
// lists are encoded as compact JSON, anything else gives its text form.
template <typename T>
QString logMessageText(const T& message)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_invocable_v<const V&> && !std::convertible_to<V, QString>) {
        return logMessageText(std::invoke(message));
    } else if constexpr (std::same_as<V, QString>) {
        return message;
    } else if constexpr (std::convertible_to<V, std::string_view>) {
        return QString::fromUtf8(std::string_view(message));
    } else if constexpr (std::convertible_to<V, QString>) {
        return QString(message);
    } else if constexpr (std::same_as<V, QByteArray>) {
        return QString::fromUtf8(message);
    } else if constexpr (std::same_as<V, bool>) {
        return message ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<V>) {
        // Same number forms as JSON: 3 and 1.5, and 1.0 keeps its fractional part.
        return QString::fromStdString(nlohmann::json(message).dump());
    } else if constexpr (std::same_as<V, std::exception_ptr>) {
        return errorText(message);
    } else if constexpr (detail::NlohmannJson<V>) {
        if (message.is_string())
            return QString::fromStdString(message.template get<std::string>());
        return detail::compactJson(message);
    } else if constexpr (std::same_as<V, QVariantMap> || std::same_as<V, QVariantHash>) {
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(QVariantMap(message))).toJson(QJsonDocument::Compact));
    } else if constexpr (std::same_as<V, QVariantList> || std::same_as<V, QStringList>) {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(QVariant(message).toList())).toJson(QJsonDocument::Compact));
    } else if constexpr (std::same_as<V, QJsonObject>) {
        return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    } else if constexpr (std::same_as<V, QJsonArray>) {
        return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    } else if constexpr (detail::HasToString<V>) {
        return message.toString();
    } else if constexpr (detail::JsonContainer<V>) {
        return detail::compactJson(nlohmann::ordered_json(message));
    } else {
        static_assert(sizeof(V) == 0, "this message type has no text form for the log");
    }
}

} // namespace tavlin
