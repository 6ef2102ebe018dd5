#pragma once

#include "box.h"
#include "type_adapter.h"

#include <QString>

#include <memory>

namespace tavlin::hive {

// The box store of the process: where boxes live and which record types they can hold.
class HiveStore {
public:
    static HiveStore& instance();

    void init(const QString& folder) { folder_ = folder; }
    const QString& folder() const { return folder_; }
    bool isInitialized() const { return !folder_.isEmpty(); }

    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter) { adapters_.registerAdapter(std::move(adapter)); }
    bool isAdapterRegistered(std::uint8_t typeId) const { return adapters_.isRegistered(typeId); }

    std::unique_ptr<Box> openBox(const QString& name, NoticeSink notice = printNotice) const;

    // Forgets folder and adapters. Only tests start over; the program initialises once.
    void reset();

private:
    QString folder_;
    AdapterRegistry adapters_;
};

} // namespace tavlin::hive
