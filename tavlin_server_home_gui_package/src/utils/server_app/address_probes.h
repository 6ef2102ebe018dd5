#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QString>

#include <optional>

namespace tavlin {

// Everything address selection asks of the network, so tests can stand in for it. The real
// probes talk to the outside world (8.8.8.8, broadcast): never use them outside a network
// namespace made for the purpose.
class AddressProbes {
public:
    struct Interface {
        QString name;
        QList<QHostAddress> addresses; // IPv4, without loopback and link-local
    };

    virtual ~AddressProbes() = default;
    // In the order the system reports them; may throw.
    virtual QList<Interface> interfaces() = 0;
    // The local address of a UDP socket that sent an empty datagram to 8.8.8.8:53.
    virtual QCoro::Task<std::optional<QHostAddress>> outboundProbe() = 0;
    virtual QString localHostName() = 0;
    // The output of the "hostname" program; throws when it cannot run.
    virtual QCoro::Task<QString> hostnameProgram() = 0;
    // IPv4 addresses of the name, in the resolver's order; throws when the lookup fails.
    virtual QCoro::Task<QList<QHostAddress>> resolve(QString name) = 0;
    // Sends one byte to 255.255.255.255 and gives the source of that byte coming back; throws
    // when nothing comes back within the silence limit.
    virtual QCoro::Task<QHostAddress> broadcastProbe() = 0;
};

// The system resolver's answer for a name, without blocking the event loop.
QCoro::Task<QHostInfo> lookupHost(QString name);

// The real network of this computer.
class SystemAddressProbes : public AddressProbes {
public:
    QList<Interface> interfaces() override;
    QCoro::Task<std::optional<QHostAddress>> outboundProbe() override;
    QString localHostName() override;
    QCoro::Task<QString> hostnameProgram() override;
    QCoro::Task<QList<QHostAddress>> resolve(QString name) override;
    QCoro::Task<QHostAddress> broadcastProbe() override;

    static constexpr std::chrono::milliseconds broadcastSilence{100};
};

} // namespace tavlin
