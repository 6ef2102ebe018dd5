#pragma once

#include "common/src/base/base_service.h"

#include <QString>

#include <functional>
#include <optional>

namespace tavlin {

struct DeviceInfoModel {
    QString computerName;
    bool operator==(const DeviceInfoModel&) const = default;
};

// The computer's name as the platform reports it.
class DeviceInfoService : public BaseService {
public:
    // Where the name comes from; none when the platform reports no name.
    using NameSource = std::function<std::optional<QString>()>;

    explicit DeviceInfoService(NameSource source = systemComputerName) : source_(std::move(source)) {}

    // "No Device" when the platform has no name; none (logged) when asking fails.
    QCoro::Task<std::optional<DeviceInfoModel>> getInfo() const;

    // Windows: the computer name; elsewhere the host name.
    static std::optional<QString> systemComputerName();

private:
    NameSource source_;
};

} // namespace tavlin
