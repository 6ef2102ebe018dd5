#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace tavlin {

using Json = nlohmann::ordered_json;

// A JSON value that cannot be read as the record asks.
class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_read {

// The value under `key`, or none when the key is missing or null.
const Json* field(const Json& object, const char* key);

// Requires an object; `what` names the record for the error text.
void requireObject(const Json& value, const char* what);

QString text(const Json& object, const char* key, const char* record);
qint64 integer(const Json& object, const char* key, const char* record);
double real(const Json& object, const char* key, const char* record);

// The text form of a JSON value as error messages show it: a string as itself, others as JSON.
std::string describe(const Json& value);

} // namespace json_read

// Text as JSON: nlohmann keeps UTF-8 as it is and escapes only what JSON requires.
inline Json toJsonText(const QString& text) { return text.toStdString(); }

} // namespace tavlin
