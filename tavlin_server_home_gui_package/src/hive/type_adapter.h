#pragma once

#include "binary_io.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>

namespace tavlin::hive {

class ValueCodec;

// Encodes and decodes the body of one record type, stored under kind typeId + 32.
class TypeAdapter {
public:
    virtual ~TypeAdapter() = default;
    virtual std::uint8_t typeId() const = 0;
    virtual std::type_index recordType() const = 0;
    virtual std::any read(BinaryReader& reader, const ValueCodec& codec) const = 0;
    virtual void write(BinaryWriter& writer, const std::any& record, const ValueCodec& codec) const = 0;
};

// Type numbers 0 to 223 can be registered, each once.
class AdapterRegistry {
public:
    static constexpr int maxTypeId = 223;

    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
    bool isRegistered(std::uint8_t typeId) const { return byId_.contains(typeId); }
    const TypeAdapter* byTypeId(std::uint8_t typeId) const;
    const TypeAdapter* byRecordType(std::type_index type) const;

private:
    std::map<std::uint8_t, std::shared_ptr<const TypeAdapter>> byId_;
};

} // namespace tavlin::hive
