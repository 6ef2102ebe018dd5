#pragma once

#include "hive_value.h"
#include "type_adapter.h"

namespace tavlin::hive {

// Value kinds as they appear in a box file.
enum ValueKind : std::uint8_t {
    kindNull = 0,
    kindBool = 3,
    kindString = 4,
    kindFirstRecord = 32,
};

// Reads and writes one value (kind byte and its bytes), records through their adapters.
class ValueCodec {
public:
    explicit ValueCodec(const AdapterRegistry& adapters) : adapters_(adapters) {}

    HiveValue read(BinaryReader& reader) const;
    void write(BinaryWriter& writer, const HiveValue& value) const;

    // A record of type T wrapped for storage.
    template <typename T>
    HiveRecord record(T value) const
    {
        return HiveRecord{adapterFor(typeid(T)).typeId(), std::move(value)};
    }

private:
    const TypeAdapter& adapterFor(std::type_index type) const;
    const AdapterRegistry& adapters_;
    // Records may hold records; a limit keeps hostile files from exhausting the stack.
    static constexpr int maxNesting = 32;
    mutable int nesting_ = 0;
};

} // namespace tavlin::hive
