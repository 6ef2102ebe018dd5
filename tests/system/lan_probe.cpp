// Runs the server's address selection and advertisement for real, for the LAN system test. Only
// ever run it inside the test's network namespaces.
//   lan_probe address            prints "ADDRESS <dotted> <host name or ->" or "FAILED: <reason>"
//   lan_probe advertise          picks the address, listens there with the WebSocket endpoint
//                                on a random port, advertises it and prints
//                                "ADVERTISED <port> <registration id>"; the line "stop" on
//                                standard input withdraws it ("STOPPED"), end of input quits.
#include "common/src/di/service_registry.h"
#include "common/src/services/device_info/device_info_service.h"
#include "common/src/utils/logger/logger.h"
#include "common_models/src/configs/constants/app_constants.h"
#include "tavlin_server_home_gui_package/src/services/network_discovery/network_discovery.h"
#include "tavlin_server_home_gui_package/src/services/web_socket_server/web_socket_server.h"
#include "tavlin_server_home_gui_package/src/utils/server_app/server_app.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

using namespace tavlin;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QCoro::Task<int> address()
{
    try {
        auto retrieving = retrieveIPAddress();
        const ServerAddress found = co_await std::move(retrieving);
        say(QStringLiteral("ADDRESS %1 %2").arg(found.dotted(), found.hostName.value_or(QStringLiteral("-"))));
        co_return 0;
    } catch (const std::exception& e) {
        say(QStringLiteral("FAILED: %1").arg(QString::fromUtf8(e.what())));
        co_return 1;
    }
}

QCoro::Task<int> advertise()
{
    locatorCommon.registerFactory<DeviceInfoService>([] { return std::make_shared<DeviceInfoService>(); });
    locatorServer.registerFactory<WebRtcService>([] { return std::make_shared<WebRtcService>(); });
    // Live until the process ends; nothing is torn down on the way out.
    auto& endpoint = *new WebSocketServer();
    auto& discovery = *new NetworkDiscovery(QString::fromLatin1(NetworkDiscovery::defaultServiceType),
                                            QString::fromLatin1(NetworkDiscovery::defaultServiceName),
                                            QString::fromLatin1(NetworkDiscovery::defaultServerCode));
    try {
        auto retrieving = retrieveIPAddress();
        const ServerAddress found = co_await std::move(retrieving);
        const int port = AppConstants::getRandomPort();
        auto listening = endpoint.start(found.address, port, {}, {});
        co_await std::move(listening);
        auto advertising = discovery.startBroadcasting(found, port);
        co_await std::move(advertising);
        say(QStringLiteral("ADVERTISED %1 %2").arg(port).arg(discovery.registration()->id()));
    } catch (const std::exception& e) {
        say(QStringLiteral("FAILED: %1").arg(QString::fromUtf8(e.what())));
        co_return 1;
    }
    // Standard input is read without blocking the event loop: the endpoint keeps serving.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QByteArray pending;
    for (;;) {
        auto readable = qCoro(&input, &QSocketNotifier::activated);
        co_await std::move(readable);
        char buffer[256];
        const auto got = ::read(0, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            if (pending.left(end) == "stop") {
                auto stopping = discovery.stopBroadcasting();
                co_await std::move(stopping);
                say(QStringLiteral("STOPPED"));
            }
        }
    }
    co_return 0;
}

QCoro::Task<> runMode(QString mode)
{
    auto work = mode == QLatin1String("address") ? address() : advertise();
    const int code = co_await std::move(work);
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode != QLatin1String("address") && mode != QLatin1String("advertise")) {
        std::fprintf(stderr, "usage: lan_probe address|advertise\n");
        return 2;
    }
    QMetaObject::invokeMethod(&app, [mode] { runMode(mode); }, Qt::QueuedConnection);
    return QCoreApplication::exec();
}
