// The server without a window: the same start-up (log file, registry, store) and one server
// controller, driven as the home page drives it. Prints every published snapshot as one line of
// JSON. SIGINT/SIGTERM stop the server and exit 0; a second signal exits at once.
#include "common/src/di/common_dependencies.h"
#include "common/src/utils/logger/logger.h"
#include "common_models/src/configs/constants/product_info.h"
#include "tavlin_server_home_gui_package/src/core/server_cli/snapshot_json.h"
#include "tavlin_server_home_gui_package/src/di/server_dependencies.h"
#include "tavlin_server_home_gui_package/src/hive/hive_manager.h"

#include <QCoroTimer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace tavlin;

namespace {

int signalPipe[2] = {-1, -1};
// Released before the application object goes: D-Bus objects must not outlive it.
std::shared_ptr<ServerCubit> cubit;
Subscription printing;

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Options {
    std::optional<QString> folder;
    bool start = false;
};

QCoro::Task<> run(Options options)
{
    auto commonGroup = configureCommonDependencies();
    co_await std::move(commonGroup);
    auto serverGroup = configureServerDependencies();
    co_await std::move(serverGroup);
    auto initialising = locatorServer.get<HiveManager>()->initDB();
    co_await std::move(initialising);

    // One runner or program per store: the box lock tells.
    const auto storage = locatorServer.get<ServerStateStorage>();
    try {
        storage->baseBox();
    } catch (const hive::BoxLockedError& e) {
        std::fprintf(stderr, "Another Tavlin Home server already uses this store: %s\n", e.what());
        QCoreApplication::exit(3);
        co_return;
    } catch (const std::exception&) {
        // An unreadable store is reported by the controller as usual and left untouched.
    }

    cubit = locatorServer.get<ServerCubit>();
    printing = cubit->listen([](const ServerState& s) {
        printLine(QByteArray::fromStdString(snapshotJson(s, *cubit).dump()));
    });
    const auto onError = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };

    static int signals = 0;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        if (++signals > 1)
            std::_Exit(130);
        auto stopping = [](std::shared_ptr<ServerCubit> c) -> QCoro::Task<> {
            const bool wasRunning = c->state().serverRunning;
            try {
                auto s = c->stop();
                co_await std::move(s);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Stopping failed: %s\n", e.what());
            }
            // A service being shut down is not the user stopping the server: a server that ran
            // starts again with the next run.
            if (wasRunning) {
                auto remembering = locatorServer.get<ServerStateStorage>()->saveState({true, c->state().currentDirectory});
                co_await std::move(remembering);
            }
            // Let the closing handshakes finish (at most their time-out).
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            QCoreApplication::exit(0);
        };
        stopping(cubit);
    });

    auto initialising2 = cubit->init(onError);
    co_await std::move(initialising2);
    if (options.folder) {
        auto picking = cubit->pickVideoDirectory(options.folder);
        co_await std::move(picking);
    }
    if (options.start && !cubit->state().serverRunning) {
        auto starting = cubit->start(onError);
        co_await std::move(starting);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(product::companyName));
    QCoreApplication::setApplicationName(QString::fromLatin1(product::productName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(product::version));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavlin Home server without a window"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("Serve the videos of DIR."), QStringLiteral("DIR"));
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("Start the server if it is not running."));
    parser.addOptions({help, version, folder, start});
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("tavlin_server_home_cli %s\n", product::version);
        return 0;
    }

    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    // Standard output carries the snapshots; log entries that go to the console go to standard error.
    Logger::instance().setStandardOutput([](const QByteArray& bytes) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    });
    configureFileOutput();
    Options options;
    if (parser.isSet(folder))
        options.folder = parser.value(folder);
    options.start = parser.isSet(start);
    QMetaObject::invokeMethod(&app, [options] { run(options); }, Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    printing.cancel();
    cubit.reset();
    locatorCommon.reset();
    return code;
}
