#pragma once

#include "common/src/base/base_service.h"
#include "dns_sd_registrar.h"
#include "tavlin_server_home_gui_package/src/utils/server_app/server_address.h"

#include <memory>

namespace tavlin {

// Advertises the running server on the local network by DNS-SD.
class NetworkDiscovery : public BaseService {
public:
    static constexpr const char* defaultServiceType = "_http._tcp";
    static constexpr const char* defaultServiceName = "My Qorm (Server)";
    // Tells client devices that the server is one of theirs; they expect exactly this value.
    static constexpr const char* defaultServerCode = "tavlin-Q7mK2xR9vT4bN8cL1zW6hJ3pF5dS0gYa";

    NetworkDiscovery(QString serviceType, QString serviceName, QString serverCode,
                     std::shared_ptr<DnsSdRegistrar> registrar = DnsSdRegistrar::platform());

    // Completes once the service is announced; fails with an ApplicationException (logged).
    QCoro::Task<> startBroadcasting(ServerAddress address, int port);
    // Withdraws the current registration, if any.
    QCoro::Task<> stopBroadcasting();

    // The latest successful registration; kept after a stop.
    const std::shared_ptr<DnsSdRegistration>& registration() const { return registration_; }

    // "<service name> - <computer name>"; the name is "null" when it could not be found out.
    static QString instanceName(const QString& serviceName, const std::optional<QString>& computerName);

private:
    QString serviceType_;
    QString serviceName_;
    QString serverCode_;
    std::shared_ptr<DnsSdRegistrar> registrar_;
    std::shared_ptr<DnsSdRegistration> registration_;
};

} // namespace tavlin
