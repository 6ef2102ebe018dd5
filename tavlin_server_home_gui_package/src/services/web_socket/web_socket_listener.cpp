/*
 * Accepts TCP sockets, keeps each one in handshaking_ with a single-shot timer as its child, and
 * gathers its bytes until a full request head parses. A complete head is first reported through
 * requestReceived, then answered: refused heads get an HTTP response and are closed, and accepted
 * ones are stripped of the listener's handlers and wrapped in a WebSocketConnection. connections_
 * counts handshaking sockets and upgraded connections that are not done yet, and it is checked
 * against maxConnections. forget() is the only step that removes a socket from handshaking_ and
 * lowers the count.
 */
#include "web_socket_listener.h"

#include "http_handshake.h"

#include <QMetaMethod>
#include <QTimer>

#include <stdexcept>

namespace tavlin::ws {

namespace {
// Dynamic property that keeps the partial request bytes on the socket itself between readyRead
// calls, so no side map is needed. It is cleared on upgrade.
const char* const receivedProperty = "tavlin.handshake.received";
}

WebSocketListener::WebSocketListener(WebSocketLimits limits, QObject* parent) : QObject(parent), limits_(limits)
{
    connect(&server_, &QTcpServer::newConnection, this, &WebSocketListener::onNewConnection);
}

WebSocketListener::~WebSocketListener() { close(); }

void WebSocketListener::listen(const QHostAddress& address, quint16 port)
{
    if (!server_.listen(address, port)) {
        throw std::runtime_error(QStringLiteral("Cannot listen on %1:%2: %3")
                                     .arg(address.toString())
                                     .arg(port)
                                     .arg(server_.errorString())
                                     .toStdString());
    }
}

void WebSocketListener::close()
{
    server_.close();
    // Iterate over a copy, because forget() removes entries from handshaking_.
    const QSet<QTcpSocket*> pending = handshaking_;
    for (QTcpSocket* socket : pending) {
        forget(socket);
        socket->abort();
        socket->deleteLater();
    }
}

void WebSocketListener::onNewConnection()
{
    // One newConnection signal may stand for several sockets, so all pending ones are drained.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // For example, with a limit of 4096 and 4096 counted, the next socket is answered 503. It
        // never enters handshaking_, so the forget() inside reject() leaves the count alone.
        if (connections_ >= limits_.maxConnections) {
            socket->setParent(this);
            reject(socket, 503, "Service Unavailable",
                   QStringLiteral("Connection limit of %1 reached").arg(limits_.maxConnections), true);
            continue;
        }
        ++connections_;
        handshaking_.insert(socket);
        socket->setParent(this);
        // The timer is a child of the socket, so it dies with the socket. sendAndClose() and the
        // upgrade delete it early so it cannot fire later.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, socket] {
            reject(socket, 408, "Request Timeout", QStringLiteral("Handshake not completed in time"), true);
        });
        timer->start(limits_.handshakeTimeout);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onHandshakeData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (handshaking_.contains(socket)) {
                forget(socket);
                socket->deleteLater();
            }
        });
        // Bytes may have arrived before readyRead was connected.
        if (socket->bytesAvailable() > 0)
            onHandshakeData(socket);
    }
}

void WebSocketListener::onHandshakeData(QTcpSocket* socket)
{
    if (!handshaking_.contains(socket))
        return;
    // Earlier partial bytes plus the new ones. The whole buffer is parsed again on every call.
    QByteArray received = socket->property(receivedProperty).toByteArray() + socket->readAll();
    const HeadParse parsed = parseRequestHead(received, limits_.maxRequestHeadBytes);
    switch (parsed.status) {
    case HeadParse::Status::incomplete:
        socket->setProperty(receivedProperty, received);
        return;
    case HeadParse::Status::tooLarge:
        reject(socket, 431, "Request Header Fields Too Large",
               QStringLiteral("Request head above %1 bytes").arg(limits_.maxRequestHeadBytes), true);
        return;
    case HeadParse::Status::malformed:
        // Malformed requests are answered but not reported, because requestRejected covers only
        // limits.
        reject(socket, 400, "Bad Request", QStringLiteral("Malformed request"), false);
        return;
    case HeadParse::Status::complete:
        break;
    }

    const QString fallbackHost = socket->localAddress().toString() + QLatin1Char(':') + QString::number(socket->localPort());
    // The requestReceived receiver may close the listener or delete the socket, so both are
    // checked before going on.
    QPointer<QTcpSocket> guard(socket);
    Q_EMIT requestReceived(parsed.head.uri(fallbackHost));
    if (!guard || !handshaking_.contains(socket))
        return;

    const Handshake handshake = answerUpgrade(parsed.head);
    if (!handshake.accepted) {
        forget(socket);
        sendAndClose(socket, handshake.response);
        return;
    }

    // Removed without forget(), so the upgraded connection stays counted until it is done. The
    // listener's handlers, timer and buffer go before the 101 response is written.
    handshaking_.remove(socket);
    socket->disconnect(this);
    qDeleteAll(socket->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly));
    socket->setProperty(receivedProperty, QVariant());
    socket->write(handshake.response);

    // Bytes behind the head already belong to the WebSocket stream.
    auto* connection = new WebSocketConnection(socket, received.mid(parsed.consumed), handshake.deflate, limits_);
    connect(connection, &WebSocketConnection::done, this, [this] { --connections_; });
    // Without a receiver, nobody would take ownership or call start(), so the connection is
    // destroyed and uncounted here.
    if (isSignalConnected(QMetaMethod::fromSignal(&WebSocketListener::connectionUpgraded))) {
        Q_EMIT connectionUpgraded(connection);
    } else {
        delete connection;
        --connections_;
    }
}

void WebSocketListener::reject(QTcpSocket* socket, int status, QByteArrayView phrase, const QString& reason, bool report)
{
    forget(socket);
    sendAndClose(socket, errorResponse(status, phrase, reason));
    if (report)
        Q_EMIT requestRejected(reason);
}

void WebSocketListener::sendAndClose(QTcpSocket* socket, const QByteArray& response)
{
    // Cuts the handshake lambdas and the timer so neither a timeout nor new data acts on a socket
    // that is already answered.
    socket->disconnect(this);
    qDeleteAll(socket->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly));
    socket->write(response);
    socket->disconnectFromHost();
    // A socket already unconnected cannot rely on a later disconnected signal, so it is deleted
    // now.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // The timer uses the socket as its context, so it is dropped if the socket is deleted first.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that does not read its answer is not waited for long.
    QTimer::singleShot(limits_.closeTimeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

void WebSocketListener::forget(QTcpSocket* socket)
{
    // The count drops only if the socket was still in the set, so repeated calls or calls on
    // upgraded sockets cannot lower it twice.
    if (handshaking_.remove(socket))
        --connections_;
}

} // namespace tavlin::ws
