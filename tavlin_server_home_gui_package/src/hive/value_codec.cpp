/*
 * Converts box values to and from bytes: a kind byte, then a bool byte, a length-prefixed UTF-8
 * text, or a record body written by the adapter registered for its type number. Also holds the
 * adapter registry's lookups.
 */
#include "value_codec.h"

#include <stdexcept>

namespace tavlin::hive {

QString describeKey(const HiveKey& key)
{
    // Text keys are quoted so that the text "7" and the number 7 read differently in messages.
    if (const auto* text = std::get_if<QString>(&key))
        return QStringLiteral("\"%1\"").arg(*text);
    return QString::number(std::get<std::uint32_t>(key));
}

void AdapterRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter)
{
    const std::uint8_t id = adapter->typeId();
    // The limit keeps the record kind within one byte: 32 + 223 = 255.
    if (id > maxTypeId)
        throw std::invalid_argument("Record type numbers go from 0 to 223, not " + std::to_string(id));
    if (byId_.contains(id))
        throw std::invalid_argument("Record type number " + std::to_string(id) + " is already registered");
    byId_.emplace(id, std::move(adapter));
}

const TypeAdapter* AdapterRegistry::byTypeId(std::uint8_t typeId) const
{
    const auto it = byId_.find(typeId);
    return it == byId_.end() ? nullptr : it->second.get();
}

const TypeAdapter* AdapterRegistry::byRecordType(std::type_index type) const
{
    // Linear scan in type-number order; the first adapter whose record type matches wins.
    for (const auto& [id, adapter] : byId_) {
        if (adapter->recordType() == type)
            return adapter.get();
    }
    return nullptr;
}

const TypeAdapter& ValueCodec::adapterFor(std::type_index type) const
{
    const TypeAdapter* adapter = adapters_.byRecordType(type);
    if (!adapter)
        throw std::logic_error(std::string("No adapter registered for record type ") + type.name());
    return *adapter;
}

HiveValue ValueCodec::read(BinaryReader& reader) const
{
    const std::uint8_t kind = reader.readByte();
    switch (kind) {
    case kindNull:
        return nullptr;
    case kindBool:
        return reader.readByte() != 0;
    case kindString:
        // The uint32 length is read first, and readUtf8 then takes that many bytes.
        return reader.readUtf8(reader.readUint32());
    default:
        break;
    }
    // Kind 37, for example, gives type number 5. Kinds 1, 2 and 5 to 31 fall through to the
    // unknown-kind error.
    if (kind >= kindFirstRecord) {
        const auto typeId = static_cast<std::uint8_t>(kind - kindFirstRecord);
        if (const TypeAdapter* adapter = adapters_.byTypeId(typeId)) {
            // nesting_ counts records currently being read, since adapters call back into read for
            // their fields.
            if (nesting_ >= maxNesting)
                throw HiveDecodeError("Records nested too deeply");
            ++nesting_;
            // The guard lowers the depth even when the adapter throws, so a failed decode leaves
            // the counter where it was.
            struct Leave {
                int& depth;
                ~Leave() { --depth; }
            } leave{nesting_};
            return HiveRecord{typeId, adapter->read(reader, *this)};
        }
        throw HiveDecodeError("Record type " + std::to_string(typeId) + " has no adapter");
    }
    throw HiveDecodeError("Unknown value kind " + std::to_string(kind));
}

void ValueCodec::write(BinaryWriter& writer, const HiveValue& value) const
{
    if (std::holds_alternative<std::nullptr_t>(value)) {
        writer.writeByte(kindNull);
    } else if (const bool* flag = std::get_if<bool>(&value)) {
        writer.writeByte(kindBool);
        writer.writeByte(*flag ? 1 : 0);
    } else if (const QString* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        writer.writeByte(kindString);
        writer.writeUint32(static_cast<std::uint32_t>(utf8.size()));
        writer.writeBytes(utf8);
    } else {
        // Any value that is not none, a bool or a text is a record.
        const HiveRecord& record = std::get<HiveRecord>(value);
        const TypeAdapter* adapter = adapters_.byTypeId(record.typeId);
        if (!adapter)
            throw std::logic_error("No adapter registered for record type " + std::to_string(record.typeId));
        // The kind byte comes before the body because read picks the adapter by it.
        writer.writeByte(static_cast<std::uint8_t>(kindFirstRecord + record.typeId));
        adapter->write(writer, record.value, *this);
    }
}

} // namespace tavlin::hive
