/*
 * Converts ServerStateStoreModel to and from its field-indexed body. read first collects every
 * index and value pair through the value codec, then checks the two known indexes; write always
 * emits both fields.
 */
#include "server_state_store_model_adapter.h"

#include "tavlin_server_home_gui_package/src/hive/value_codec.h"

#include <map>

namespace tavlin {

std::any ServerStateStoreModelImplAdapter::read(hive::BinaryReader& reader, const hive::ValueCodec& codec) const
{
    std::map<std::uint8_t, hive::HiveValue> fields;
    const std::uint8_t count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t index = reader.readByte();
        // A repeated index keeps its last value. Indexes other than 0 and 1 are still read, so
        // their bytes are consumed, and are then ignored.
        fields.insert_or_assign(index, codec.read(reader));
    }

    ServerStateStoreModel model;
    const auto launched = fields.find(0);
    if (launched == fields.end() || !std::holds_alternative<bool>(launched->second))
        throw hive::HiveDecodeError("ServerStateStoreModel.launched is not a boolean");
    model.launched = std::get<bool>(launched->second);

    // An absent index 1 and a stored none both leave currentDirectory empty.
    const auto directory = fields.find(1);
    if (directory != fields.end()) {
        if (const QString* text = std::get_if<QString>(&directory->second))
            model.currentDirectory = *text;
        else if (!std::holds_alternative<std::nullptr_t>(directory->second))
            throw hive::HiveDecodeError("ServerStateStoreModel.currentDirectory is not a text");
    }
    return model;
}

void ServerStateStoreModelImplAdapter::write(hive::BinaryWriter& writer, const std::any& record,
                                             const hive::ValueCodec& codec) const
{
    const auto& model = std::any_cast<const ServerStateStoreModel&>(record);
    // The count 2 must match the two pairs written below, or read would consume the wrong number
    // of fields.
    writer.writeByte(2);
    writer.writeByte(0);
    codec.write(writer, model.launched);
    writer.writeByte(1);
    if (model.currentDirectory)
        codec.write(writer, *model.currentDirectory);
    else
        codec.write(writer, nullptr);
}

} // namespace tavlin
