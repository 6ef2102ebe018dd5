/*
 * Advertises a service on the local network through the Avahi daemon over the D-Bus system bus.
 * publish creates an entry group, adds the service with its TXT entries, commits it, and waits on
 * the group's StateChanged signal until Avahi reports it established, taking Avahi's alternative
 * name after each collision. withdraw frees the group and marks the registration withdrawn, which
 * stops the service watcher from publishing again after a daemon restart. The registrar publishes
 * each new registration before returning it.
 */
#include "avahi_registrar.h"

#include "common/src/utils/trace.h"

#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QUuid>

#include <stdexcept>

namespace tavlin {

namespace {

const QString avahiService = QStringLiteral("org.freedesktop.Avahi");
const QString serverInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString groupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");

// These values follow Avahi's entry group states as StateChanged reports them.
enum GroupState { uncommitted = 0, registering = 1, established = 2, collision = 3, failure = 4 };
// With attempt running from 0 to 20, publish tries the original name plus up to 20 alternatives,
// 21 names in all.
constexpr int maxRenames = 20;

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

QString describeDBusError(const QDBusError& error)
{
    // Either error means that no process owns the Avahi name on the bus.
    if (error.type() == QDBusError::ServiceUnknown || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("The Avahi daemon (org.freedesktop.Avahi) is not running on the D-Bus system bus, "
                              "so the server cannot be advertised on the local network");
    return QStringLiteral("Avahi refused the advertisement: %1 (%2)").arg(error.message(), error.name());
}

} // namespace

QString newRegistrationId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

AvahiRegistration::AvahiRegistration(QDBusConnection bus, ServiceDescription description, bool tracing)
    : DnsSdRegistration(newRegistrationId()),
      bus_(std::move(bus)),
      description_(std::move(description)),
      tracing_(tracing),
      name_(description_.instanceName),
      watcher_(avahiService, bus_, QDBusServiceWatcher::WatchForRegistration)
{
    // A restarted daemon has forgotten every group: publish again under the same registration.
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // Once withdrawn, a daemon restart must not bring the advertisement back.
        if (withdrawn_)
            return;
        this->trace(QStringLiteral("Avahi restarted; publishing again"));
        // The old path is dropped because that group vanished with the daemon.
        groupPath_.clear();
        publish();
    });
}

AvahiRegistration::~AvahiRegistration()
{
    // A destructor cannot await, so Free is sent without waiting for its reply. After withdraw,
    // the path is already empty.
    if (!withdrawn_ && !groupPath_.isEmpty())
        bus_.asyncCall(QDBusMessage::createMethodCall(avahiService, groupPath_, groupInterface, QStringLiteral("Free")));
}

void AvahiRegistration::trace(const QString& text) const
{
    if (tracing_)
        tavlin::trace(QStringLiteral("dns-sd"), [&] { return text; });
}

void AvahiRegistration::onStateChanged(int state, const QString& error)
{
    // The state is stored before emitting, so publish's wait loop reads the new value when
    // stateUpdated wakes it.
    state_ = state;
    stateError_ = error;
    trace(QStringLiteral("group %1 state %2 %3").arg(groupPath_).arg(state).arg(error));
    Q_EMIT stateUpdated();
}

QCoro::Task<QString> AvahiRegistration::call(const QString& path, const QString& interface, const QString& method,
                                             QVariantList args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(avahiService, path, interface, method);
    message.setArguments(args);
    trace(QStringLiteral("call %1.%2").arg(interface, method));
    QDBusPendingCall pending = bus_.asyncCall(message);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(reply);
        trace(QStringLiteral("error %1: %2").arg(error.name(), error.message()));
        // fail throws, so an error reply never reaches the argument handling below.
        fail(describeDBusError(error));
    }
    // Methods such as Commit, Reset and Free return nothing, which gives an empty text.
    if (reply.arguments().isEmpty())
        co_return QString();
    const QVariant first = reply.arguments().constFirst();
    // EntryGroupNew answers with an object path and GetAlternativeServiceName with a string; both
    // come back as text.
    if (first.canConvert<QDBusObjectPath>())
        co_return first.value<QDBusObjectPath>().path();
    co_return first.toString();
}

QCoro::Task<> AvahiRegistration::publish()
{
    if (!bus_.isConnected())
        fail(QStringLiteral("Cannot reach the D-Bus system bus (%1), so the Avahi daemon (org.freedesktop.Avahi) "
                            "cannot advertise the server")
                 .arg(bus_.lastError().message()));
    auto creating = call(QStringLiteral("/"), serverInterface, QStringLiteral("EntryGroupNew"), {});
    groupPath_ = co_await std::move(creating);
    // Reset before subscribing, so a state left from an earlier group cannot end the wait early.
    state_ = uncommitted;
    // The subscription is made before Commit so that no state change is missed.
    bus_.connect(avahiService, groupPath_, groupInterface, QStringLiteral("StateChanged"), this,
                 SLOT(onStateChanged(int, QString)));

    // TXT entries travel as "aay".
    static const QMetaType registered = qDBusRegisterMetaType<QByteArrayList>();
    Q_UNUSED(registered);
    QByteArrayList txt;
    for (const auto& [key, value] : description_.txt)
        txt.append(key + '=' + value);

    for (int attempt = 0; attempt <= maxRenames; ++attempt) {
        // Interface and protocol unspecified; the daemon's own host name, whose address records
        // carry this computer's addresses (the dotted address also travels in the TXT entries).
        const QVariantList service{QVariant::fromValue(qint32(-1)), QVariant::fromValue(qint32(-1)),
                                   QVariant::fromValue(quint32(0)), name_, description_.type, QString(), QString(),
                                   QVariant::fromValue(description_.port), QVariant::fromValue(txt)};
        auto adding = call(groupPath_, groupInterface, QStringLiteral("AddService"), service);
        co_await std::move(adding);
        auto committing = call(groupPath_, groupInterface, QStringLiteral("Commit"), {});
        co_await std::move(committing);

        // Registering is not final: the loop waits for one of the three end states, and each wait
        // is limited by establishTimeout.
        while (state_ != established && state_ != collision && state_ != failure) {
            auto waiting = qCoro(this, &AvahiRegistration::stateUpdated, establishTimeout);
            // The timed wait yields no value when the timeout passes first.
            if (!co_await std::move(waiting))
                fail(QStringLiteral("Avahi did not confirm the advertisement within %1 s").arg(establishTimeout.count()));
        }
        if (state_ == established)
            co_return;
        if (state_ == failure)
            fail(QStringLiteral("Avahi could not advertise the server: %1").arg(stateError_));

        // Another host uses the name: take Avahi's alternative ("... #2"), as its own clients do.
        auto renaming = call(QStringLiteral("/"), serverInterface, QStringLiteral("GetAlternativeServiceName"), {name_});
        name_ = co_await std::move(renaming);
        trace(QStringLiteral("name collision; now %1").arg(name_));
        // Reset empties the group, so the renamed service can be added under the same group path.
        auto resetting = call(groupPath_, groupInterface, QStringLiteral("Reset"), {});
        co_await std::move(resetting);
        // Set by hand so that the next wait does not stop at once on the old collision state.
        state_ = uncommitted;
    }
    // Reached only when all 21 names collided.
    fail(QStringLiteral("Avahi found every alternative name for the server taken"));
}

QCoro::Task<> AvahiRegistration::withdraw()
{
    // Set before any await, so a daemon restart during withdrawal does not publish again.
    withdrawn_ = true;
    if (groupPath_.isEmpty())
        co_return;
    // The path is cleared before the call, so the destructor does not free the group again and a
    // second withdraw returns at once.
    const QString path = std::exchange(groupPath_, QString());
    // Disconnecting first stops state updates from a group that is being freed.
    bus_.disconnect(avahiService, path, groupInterface, QStringLiteral("StateChanged"), this,
                    SLOT(onStateChanged(int, QString)));
    auto freeing = call(path, groupInterface, QStringLiteral("Free"), {});
    co_await std::move(freeing);
}

QCoro::Task<std::shared_ptr<DnsSdRegistration>> AvahiRegistrar::registerService(ServiceDescription description)
{
    auto registration = std::make_shared<AvahiRegistration>(QDBusConnection::systemBus(), std::move(description), tracing_);
    auto publishing = registration->publish();
    // If publish throws, the exception propagates and the new registration is released here rather
    // than returned.
    co_await std::move(publishing);
    co_return registration;
}

QCoro::Task<> AvahiRegistrar::unregister(std::shared_ptr<DnsSdRegistration> registration)
{
    // Only registrations that this registrar created can be withdrawn.
    auto* avahi = dynamic_cast<AvahiRegistration*>(registration.get());
    if (!avahi)
        throw std::invalid_argument("Not an Avahi registration");
    auto withdrawing = avahi->withdraw();
    co_await std::move(withdrawing);
}

#ifndef Q_OS_WIN
std::shared_ptr<DnsSdRegistrar> DnsSdRegistrar::platform() { return std::make_shared<AvahiRegistrar>(); }
#endif

} // namespace tavlin
