#pragma once

#include "dns_sd_registrar.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace tavlin {

// One service published through the Avahi daemon's D-Bus API: an entry group that holds it,
// renamed as Avahi suggests on a name collision and published again when the daemon restarts.
class AvahiRegistration : public QObject, public DnsSdRegistration {
    Q_OBJECT

public:
    AvahiRegistration(QDBusConnection bus, ServiceDescription description, bool tracing);
    ~AvahiRegistration() override;

    // Completes once Avahi reports the group established; throws with a clear message otherwise.
    QCoro::Task<> publish();
    // Frees the group: Avahi sends the goodbye records.
    QCoro::Task<> withdraw();

    // The name in use (Avahi's alternative after a collision).
    const QString& publishedName() const { return name_; }

    static constexpr std::chrono::seconds establishTimeout{10};

public Q_SLOTS:
    void onStateChanged(int state, const QString& error);

Q_SIGNALS:
    void stateUpdated();

private:
    QCoro::Task<QString> call(const QString& path, const QString& interface, const QString& method, QVariantList args);
    void trace(const QString& text) const;

    QDBusConnection bus_;
    ServiceDescription description_;
    bool tracing_;
    QString name_;
    QString groupPath_;
    int state_ = -1;
    QString stateError_;
    bool withdrawn_ = false;
    QDBusServiceWatcher watcher_;
};

class AvahiRegistrar : public DnsSdRegistrar {
public:
    void setupLogging() override { tracing_ = true; }
    QCoro::Task<std::shared_ptr<DnsSdRegistration>> registerService(ServiceDescription description) override;
    QCoro::Task<> unregister(std::shared_ptr<DnsSdRegistration> registration) override;

private:
    bool tracing_ = false;
};

} // namespace tavlin
