#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace tavlin {

// What is announced: instance name, type, host, port and TXT entries in order.
struct ServiceDescription {
    QString instanceName;
    QString type;
    QString host;
    quint16 port = 0;
    QList<std::pair<QByteArray, QByteArray>> txt;
};

// A registration in place, with its random version-4 UUID.
class DnsSdRegistration {
public:
    explicit DnsSdRegistration(QString id) : id_(std::move(id)) {}
    virtual ~DnsSdRegistration() = default;
    const QString& id() const { return id_; }

private:
    QString id_;
};

// The platform's DNS-SD responder: registers a description (completing once the announcement is
// in place) and withdraws it again.
class DnsSdRegistrar {
public:
    virtual ~DnsSdRegistrar() = default;
    // Trace calls and failures on the diagnostic trace channel from now on.
    virtual void setupLogging() = 0;
    virtual QCoro::Task<std::shared_ptr<DnsSdRegistration>> registerService(ServiceDescription description) = 0;
    virtual QCoro::Task<> unregister(std::shared_ptr<DnsSdRegistration> registration) = 0;

    // Avahi over D-Bus on Linux, the DNS service API on Windows.
    static std::shared_ptr<DnsSdRegistrar> platform();
};

QString newRegistrationId();

} // namespace tavlin
