#pragma once

#include "web_socket_connection.h"
#include "web_socket_limits.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTcpServer>

namespace tavlin::ws {

// Accepts TCP connections, answers their HTTP upgrade request (any path) and hands over each
// upgraded connection. Requests that are no valid upgrade are answered 400 and closed.
class WebSocketListener : public QObject {
    Q_OBJECT

public:
    explicit WebSocketListener(WebSocketLimits limits = {}, QObject* parent = nullptr);
    ~WebSocketListener() override;

    // Throws std::runtime_error with the system's reason when the address cannot be bound.
    void listen(const QHostAddress& address, quint16 port);
    // Stops accepting and drops handshakes in progress; upgraded connections go on.
    void close();
    bool isListening() const { return server_.isListening(); }
    QHostAddress address() const { return server_.serverAddress(); }
    quint16 port() const { return server_.serverPort(); }
    const WebSocketLimits& limits() const { return limits_; }
    int openConnections() const { return connections_; }

Q_SIGNALS:
    // Every complete request head, before it is checked: its full URI.
    void requestReceived(const QString& uri);
    // An upgraded connection, not started yet. The receiver takes ownership and calls start().
    void connectionUpgraded(tavlin::ws::WebSocketConnection* connection);
    // A request turned away by a limit (431, 408, 503), with the reason.
    void requestRejected(const QString& reason);

private:
    void onNewConnection();
    void onHandshakeData(QTcpSocket* socket);
    void reject(QTcpSocket* socket, int status, QByteArrayView phrase, const QString& reason, bool report);
    void sendAndClose(QTcpSocket* socket, const QByteArray& response);
    void forget(QTcpSocket* socket);

    WebSocketLimits limits_;
    QTcpServer server_;
    QSet<QTcpSocket*> handshaking_;
    int connections_ = 0; // handshaking and upgraded ones still open
};

} // namespace tavlin::ws
