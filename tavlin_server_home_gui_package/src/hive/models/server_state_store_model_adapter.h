#pragma once

#include "server_state_store_model.h"
#include "tavlin_server_home_gui_package/src/hive/type_adapter.h"

namespace tavlin {

// Binary form of ServerStateStoreModel in the box: field count 2, then index 0 with
// `launched` (a boolean) and index 1 with `currentDirectory` (none or a text).
class ServerStateStoreModelImplAdapter : public hive::TypeAdapter {
public:
    std::uint8_t typeId() const override { return 0; }
    std::type_index recordType() const override { return typeid(ServerStateStoreModel); }
    std::any read(hive::BinaryReader& reader, const hive::ValueCodec& codec) const override;
    void write(hive::BinaryWriter& writer, const std::any& record, const hive::ValueCodec& codec) const override;
};

} // namespace tavlin
