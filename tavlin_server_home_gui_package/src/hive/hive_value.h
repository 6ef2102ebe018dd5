#pragma once

#include <QString>

#include <any>
#include <cstdint>
#include <variant>

namespace tavlin::hive {

// A key of a box: an unsigned integer or a text of at most 255 UTF-8 bytes.
using HiveKey = std::variant<std::uint32_t, QString>;

// A record of a registered type, kept as the adapter decoded it.
struct HiveRecord {
    std::uint8_t typeId = 0;
    std::any value;
};

// The values a box holds: none, a boolean, a text, or a record.
using HiveValue = std::variant<std::nullptr_t, bool, QString, HiveRecord>;

QString describeKey(const HiveKey& key);

} // namespace tavlin::hive
