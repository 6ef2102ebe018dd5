/*
 * Field readers for the models' fromJson. A missing or null field reads as empty text, 0 or 0.0. A
 * value of the wrong type throws JsonReadError naming the record, the key, the expected type and
 * the actual type.
 */
#include "json_read.h"

#include <cmath>
#include <limits>

namespace tavlin::json_read {

namespace {

[[noreturn]] void wrongType(const char* record, const char* key, const char* expected, const Json& value)
{
    // For example: "RoomModel.room_id must be a string, not number".
    throw JsonReadError(std::string(record) + "." + key + " must be " + expected + ", not " + value.type_name());
}

} // namespace

const Json* field(const Json& object, const char* key)
{
    // nlohmann's find gives end() on a non-object, so a non-object also yields none.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

void requireObject(const Json& value, const char* what)
{
    if (!value.is_object())
        throw JsonReadError(std::string(what) + " must be an object, not " + value.type_name());
}

QString text(const Json& object, const char* key, const char* record)
{
    const Json* value = field(object, key);
    if (!value)
        return QString();
    if (!value->is_string())
        wrongType(record, key, "a string", *value);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

qint64 integer(const Json& object, const char* key, const char* record)
{
    const Json* value = field(object, key);
    if (!value)
        return 0;
    // nlohmann counts unsigned numbers as integers too, so they are left for the range check
    // below.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            throw JsonReadError(std::string(record) + "." + key + " is out of range");
        return static_cast<qint64>(number);
    }
    if (value->is_number_float()) {
        // Truncated toward zero: 12.9 gives 12.
        const double truncated = std::trunc(value->get<double>());
        // The bounds are -2^63, which qint64 holds, and 2^63, which it does not. So 1e19 is
        // refused and -3.7 gives -3.
        if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
            throw JsonReadError(std::string(record) + "." + key + " is out of range");
        return static_cast<qint64>(truncated);
    }
    wrongType(record, key, "a number", *value);
}

double real(const Json& object, const char* key, const char* record)
{
    const Json* value = field(object, key);
    if (!value)
        return 0.0;
    if (!value->is_number())
        wrongType(record, key, "a number", *value);
    return value->get<double>();
}

std::string describe(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    // Compact output, with invalid UTF-8 replaced rather than thrown on, so building an error text
    // cannot throw a second error.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace tavlin::json_read
