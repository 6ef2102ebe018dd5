/*
 * Picks the address the server serves on by trying four sources in order: interface addresses, an
 * outbound probe, a host-name lookup, then a returned broadcast. Every source goes through
 * AddressProbes, and the no-argument overload uses SystemAddressProbes. The outbound probe and the
 * host-name lookup catch their own exceptions and yield none, so only an exception from listing
 * interfaces or from the broadcast step fails the whole task.
 */
#include "server_app.h"

namespace tavlin {

namespace {

std::optional<ServerAddress> fromInterfaces(AddressProbes& probes)
{
    const auto interfaces = probes.interfaces();
    for (const auto& interface : interfaces) {
        for (const QHostAddress& address : interface.addresses) {
            // The first private address wins, in the order the interfaces and their addresses are
            // listed; listing errors are not caught here.
            if (isPrivateAddress(address.toString()))
                return ServerAddress{address, std::nullopt};
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<ServerAddress>> fromOutboundProbe(AddressProbes& probes)
{
    try {
        auto probing = probes.outboundProbe();
        const std::optional<QHostAddress> local = co_await std::move(probing);
        if (local && local->toString() != QLatin1String("0.0.0.0"))
            co_return ServerAddress{*local, std::nullopt};
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QString> validHostname(AddressProbes& probes)
{
    // The system host name is preferred; only when it is empty is the hostname program run, with
    // surrounding whitespace such as its trailing newline trimmed.
    const QString name = probes.localHostName();
    if (!name.isEmpty())
        co_return name;
    auto running = probes.hostnameProgram();
    const QString output = co_await std::move(running);
    co_return output.trimmed();
}

QCoro::Task<std::optional<ServerAddress>> fromHostname(AddressProbes& probes)
{
    try {
        auto naming = validHostname(probes);
        const QString name = co_await std::move(naming);
        auto resolving = probes.resolve(name);
        const QList<QHostAddress> addresses = co_await std::move(resolving);
        // Returns the first resolved address that is private, together with the name it was
        // resolved under.
        for (const QHostAddress& address : addresses) {
            const QString dotted = address.toString();
            if (dotted != QLatin1String("127.0.0.1") && isPrivateAddress(dotted))
                co_return ServerAddress{address, name};
        }
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<ServerAddress> retrieveIPAddress(AddressProbes& probes)
{
    if (auto address = fromInterfaces(probes))
        co_return *address;
    auto probing = fromOutboundProbe(probes);
    if (auto address = co_await std::move(probing))
        co_return *address;
    auto naming = fromHostname(probes);
    if (auto address = co_await std::move(naming))
        co_return *address;
    // The broadcast source is taken as is, with no private-range check, and its failure propagates
    // to the caller.
    auto broadcasting = probes.broadcastProbe();
    const QHostAddress source = co_await std::move(broadcasting);
    co_return ServerAddress{source, std::nullopt};
}

QCoro::Task<ServerAddress> retrieveIPAddress()
{
    // The probes live in this coroutine frame, so they stay alive until the awaited inner task
    // finishes.
    SystemAddressProbes probes;
    auto retrieving = retrieveIPAddress(probes);
    co_return co_await std::move(retrieving);
}

} // namespace tavlin
