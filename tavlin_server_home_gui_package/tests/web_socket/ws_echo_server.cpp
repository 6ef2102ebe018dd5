// Test peer for third-party clients: a WebSocket endpoint on loopback that echoes every message.
// The text "please close" makes the server start the closing handshake itself.
// Prints "PORT <n>" once listening and "REQUEST <uri>" for each request.
#include "tavlin_server_home_gui_package/src/services/web_socket/web_socket_listener.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    using namespace tavlin::ws;
    WebSocketListener listener;
    QObject::connect(&listener, &WebSocketListener::requestReceived, [](const QString& uri) {
        std::printf("REQUEST %s\n", qPrintable(uri));
        std::fflush(stdout);
    });
    QObject::connect(&listener, &WebSocketListener::connectionUpgraded, [](WebSocketConnection* connection) {
        QObject::connect(connection, &WebSocketConnection::textMessageReceived, connection, [connection](const QString& text) {
            if (text == QLatin1String("please close"))
                connection->close();
            else
                connection->sendText(text);
        });
        QObject::connect(connection, &WebSocketConnection::binaryMessageReceived, connection,
                         [connection](const QByteArray& data) { connection->sendBinary(data); });
        QObject::connect(connection, &WebSocketConnection::done, connection, &QObject::deleteLater);
        connection->start();
    });
    try {
        listener.listen(QHostAddress::LocalHost, 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("PORT %u\n", listener.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
