// Benchmark server: the real endpoint, whose sessions get a list of ROOM_SIZE records and a link
// at once. Prints "PORT <n>" when listening; writes the answer a client would get to ANSWER_FILE
// (the reference server sends the same bytes).
#include "common/src/di/service_registry.h"
#include "common/src/utils/logger/logger.h"
#include "tavlin_server_home_gui_package/src/services/web_socket_server/web_socket_server.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace tavlin;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int roomSize = argc > 1 ? std::atoi(argv[1]) : 1000;
    const QString answerFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // Per-connection log lines would measure the terminal, not the server.
    Logger::instance().setStandardOutput([](const QByteArray&) {});
    locatorServer.registerFactory<WebRtcService>([] { return std::make_shared<WebRtcService>(); });

    QList<VideoFileModel> files;
    for (int i = 0; i < roomSize; ++i)
        files.append(VideoFileModel{QStringLiteral("/srv/videos/Film number %1 (1080p).mp4").arg(i), 734003200LL + i, 0.0, QString()});
    const QString link = QStringLiteral("http://127.0.0.1:8080/00000000-0000-4000-8000-000000000000/video/");

    if (!answerFile.isEmpty()) {
        const MessageModel<RoomModel> answer{SocketAction::createRoom, true, "", "", RoomModel{"1718000000000", "bench", link, files, std::nullopt}};
        QFile out(answerFile);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray::fromStdString(toWire(answer.toJson([](const RoomModel& r) { return r.toJson(); }))));
    }

    WebSocketServer server;
    ws::WebSocketLimits limits;
    auto started = server.start(QHostAddress::LocalHost, 0, [&](const std::shared_ptr<ClientModule>& m) {
        m->setServerHandlers([files]() -> QCoro::Task<std::optional<QList<VideoFileModel>>> {
            std::optional<QList<VideoFileModel>> list = files;
            co_return list;
        }, [link]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> current = link;
            co_return current;
        }, [] {});
    }, {});
    std::printf("PORT %u\n", server.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
