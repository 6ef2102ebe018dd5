/*
 * Implements AddressProbes against the real machine. It lists non-loopback, non-link-local IPv4
 * interface addresses and reads the source address the system picks for an outbound UDP datagram.
 * It reads the host name from Qt and from the hostname program, resolves names to IPv4 addresses,
 * and sends a one-byte broadcast to wait for it to come back. The coroutine methods wait on Qt
 * signals, futures or process events through QCoro, so the event loop keeps running during each
 * probe. lookupHost turns QHostInfo's callback into an awaitable future.
 */
#include "address_probes.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QPromise>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <memory>
#include <stdexcept>

namespace tavlin {

QList<AddressProbes::Interface> SystemAddressProbes::interfaces()
{
    QList<Interface> result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : all) {
        Interface entry{interface.name(), {}};
        const auto addresses = interface.addressEntries();
        for (const QNetworkAddressEntry& address : addresses) {
            const QHostAddress ip = address.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() && !ip.isLinkLocal())
                entry.addresses.append(ip);
        }
        // Interfaces with no usable address left are dropped.
        if (!entry.addresses.isEmpty())
            result.append(entry);
    }
    return result;
}

QCoro::Task<std::optional<QHostAddress>> SystemAddressProbes::outboundProbe()
{
    QUdpSocket socket;
    // Port 0 lets the system choose a free port.
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        co_return std::nullopt;
    // Sending makes the system choose a route, and with it a local source address. No answer is
    // awaited.
    if (socket.writeDatagram(QByteArray(), QHostAddress(QStringLiteral("8.8.8.8")), 53) < 0)
        co_return std::nullopt;
    // Waits up to 500 ms for the write. The result is not checked, so the local address is read
    // either way.
    auto written = qCoro(&socket, &QUdpSocket::bytesWritten, std::chrono::milliseconds(500));
    co_await std::move(written);
    const QHostAddress local = socket.localAddress();
    socket.close();
    // An unspecified local address means no source address could be determined.
    if (local.isNull() || local.toString() == QLatin1String("0.0.0.0"))
        co_return std::nullopt;
    co_return local;
}

QString SystemAddressProbes::localHostName() { return QHostInfo::localHostName(); }

QCoro::Task<QString> SystemAddressProbes::hostnameProgram()
{
    QProcess process;
    auto starting = qCoro(process).start(QStringLiteral("hostname"), QStringList());
    if (!co_await std::move(starting))
        throw std::runtime_error("Cannot run hostname");
    auto finishing = qCoro(process).waitForFinished(std::chrono::seconds(5));
    if (!co_await std::move(finishing))
        throw std::runtime_error("hostname did not finish");
    co_return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QCoro::Task<QHostInfo> lookupHost(QString name)
{
    // The promise is shared so the callback, which runs later, can still complete it. The
    // application object is the callback's context.
    auto promise = std::make_shared<QPromise<QHostInfo>>();
    QFuture<QHostInfo> future = promise->future();
    promise->start();
    QHostInfo::lookupHost(name, QCoreApplication::instance(), [promise](const QHostInfo& info) {
        promise->addResult(info);
        promise->finish();
    });
    // Suspends until the callback has added the single result and finished the promise.
    co_return co_await future;
}

QCoro::Task<QList<QHostAddress>> SystemAddressProbes::resolve(QString name)
{
    auto looking = lookupHost(name);
    const QHostInfo info = co_await std::move(looking);
    // Only a successful lookup reaches here. Its list is narrowed to IPv4 in the resolver's order.
    if (info.error() != QHostInfo::NoError)
        throw std::runtime_error(info.errorString().toStdString());
    QList<QHostAddress> addresses;
    const auto all = info.addresses();
    for (const QHostAddress& address : all) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            addresses.append(address);
    }
    co_return addresses;
}

QCoro::Task<QHostAddress> SystemAddressProbes::broadcastProbe()
{
    // A random value from 0 to 254 tags this probe, so its own echo can be told from other
    // datagrams on the port.
    const auto code = static_cast<char>(QRandomGenerator::securelySeeded().bounded(255));
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        throw std::runtime_error("Cannot open a UDP socket for the broadcast probe: " + socket.errorString().toStdString());
    // Sent to the broadcast address on the socket's own port, so the copy that comes back arrives
    // on this socket.
    if (socket.writeDatagram(QByteArray(1, code), QHostAddress::Broadcast, socket.localPort()) < 0)
        throw std::runtime_error("Broadcast probe failed: " + socket.errorString().toStdString());
    // Every event starts the silence window again; the probe ends after a silent window.
    for (;;) {
        // Ends on readyRead or after broadcastSilence (100 ms). A false result means the window
        // passed in silence.
        auto event = qCoro(&socket, &QUdpSocket::readyRead, broadcastSilence);
        if (!co_await std::move(event))
            break;
        while (socket.hasPendingDatagrams()) {
            // Reads at most 16 bytes. Only a one-byte datagram equal to the code, say 42 and 42,
            // counts; any other datagram is discarded.
            const QNetworkDatagram datagram = socket.receiveDatagram(16);
            if (datagram.data().size() == 1 && datagram.data().at(0) == code) {
                socket.close();
                co_return datagram.senderAddress();
            }
        }
    }
    // Reached only after a full silent window without the tagged byte.
    throw std::runtime_error("No element: the broadcast probe did not come back");
}

} // namespace tavlin
