/*
 * Announces the server as a DNS-SD service. startBroadcasting gathers the computer name, checks
 * that localhost resolves, builds a ServiceDescription with two TXT entries and hands it to the
 * registrar, keeping the registration it returns. stopBroadcasting passes that same registration
 * back to the registrar. Both methods run their work inside errorParser, so a throw from any step
 * surfaces through it.
 */
#include "network_discovery.h"

#include "common/src/di/service_registry.h"
#include "common/src/services/device_info/device_info_service.h"
#include "tavlin_server_home_gui_package/src/utils/server_app/address_probes.h"

#include <QHostInfo>

#include <stdexcept>

namespace tavlin {

NetworkDiscovery::NetworkDiscovery(QString serviceType, QString serviceName, QString serverCode,
                                   std::shared_ptr<DnsSdRegistrar> registrar)
    : serviceType_(std::move(serviceType)),
      serviceName_(std::move(serviceName)),
      serverCode_(std::move(serverCode)),
      registrar_(std::move(registrar))
{
}

QString NetworkDiscovery::instanceName(const QString& serviceName, const std::optional<QString>& computerName)
{
    // For example, ("Srv", "PC1") gives "Srv - PC1", and ("Srv", nullopt) gives "Srv - null".
    return serviceName + QStringLiteral(" - ") + computerName.value_or(QStringLiteral("null"));
}

QCoro::Task<> NetworkDiscovery::startBroadcasting(ServerAddress address, int port)
{
    // This is called on every start, so the registrar traces from the first broadcast onward.
    registrar_->setupLogging();
    auto starting = errorParser([this, address, port]() -> QCoro::Task<> {
        auto asking = locatorCommon.get<DeviceInfoService>()->getInfo();
        // The device info may be absent; instanceName then falls back to "null" for the computer
        // name.
        const std::optional<DeviceInfoModel> device = co_await std::move(asking);

        auto resolving = lookupHost(QStringLiteral("localhost"));
        const QHostInfo localhost = co_await std::move(resolving);
        // If localhost does not resolve, the start fails before anything is registered.
        if (localhost.error() != QHostInfo::NoError)
            throw std::runtime_error("Cannot resolve localhost: " + localhost.errorString().toStdString());

        // The range is checked before the cast to quint16, so 70000 throws instead of wrapping to
        // 4464.
        if (port < 0 || port > 65535)
            throw std::invalid_argument("Port " + std::to_string(port) + " is out of range");
        ServiceDescription description;
        description.instanceName = instanceName(serviceName_, device ? std::optional(device->computerName) : std::nullopt);
        description.type = serviceType_;
        // The address's host name is used when it has one; otherwise its dotted form is used.
        description.host = address.hostName.value_or(address.dotted());
        description.port = static_cast<quint16>(port);
        // "addresses" is an empty value for a null address, and the TXT entries keep this order.
        description.txt = {{"addresses", address.address.isNull() ? QByteArray() : address.dotted().toUtf8()},
                           {"serverCodeNoised", serverCode_.toUtf8()}};

        auto registering = registrar_->registerService(description);
        // This is assigned only after registerService completes, so a failed start leaves the
        // previous registration in place.
        registration_ = co_await std::move(registering);
        logger.i(QStringLiteral("Network discovery broadcasting started."));
    });
    co_await std::move(starting);
}

QCoro::Task<> NetworkDiscovery::stopBroadcasting()
{
    auto stopping = errorParser([this]() -> QCoro::Task<> {
        // If nothing was ever registered, stopping does nothing and logs nothing.
        if (!registration_)
            co_return;
        auto withdrawing = registrar_->unregister(registration_);
        co_await std::move(withdrawing);
        logger.i(QStringLiteral("Network discovery broadcasting stopped."));
    });
    co_await std::move(stopping);
}

} // namespace tavlin
