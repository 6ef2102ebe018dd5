#pragma once

#include "message_assembler.h"
#include "frame_parser.h"
#include "permessage_deflate.h"
#include "web_socket_limits.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tavlin::ws {

// One upgraded WebSocket connection (server side). Reports each message, then "error" at most
// once and "done" exactly once when the connection has ended.
class WebSocketConnection : public QObject {
    Q_OBJECT

public:
    enum class State { connecting, open, closing, closed };

    // Takes the socket; `received` holds bytes that came in behind the handshake.
    WebSocketConnection(QTcpSocket* socket, QByteArray received, std::optional<DeflateParameters> deflate,
                        const WebSocketLimits& limits, QObject* parent = nullptr);
    ~WebSocketConnection() override;

    // Starts reading, first the bytes that came with the handshake. Call it once the receiver
    // of the messages is connected.
    void start();

    State state() const { return state_; }
    bool compressionEnabled() const { return compression_ != nullptr; }
    QHostAddress peerAddress() const;

    // Throw std::runtime_error when the connection is not open.
    void sendText(const QByteArray& utf8);
    void sendText(const QString& text) { sendText(text.toUtf8()); }
    void sendBinary(const QByteArray& data);
    void ping(const QByteArray& payload = {});

    // Sends a close frame without status code and waits for the peer's close, at most the
    // close time-out, before dropping the connection.
    void close();
    // Drops the TCP connection at once.
    void abort();

Q_SIGNALS:
    void textMessageReceived(const QString& text);
    void binaryMessageReceived(const QByteArray& data);
    void errorOccurred(const QString& error);
    void done();

private:
    void onReadyRead();
    void processReceived();
    void handle(Incoming incoming);
    void fail(std::uint16_t closeCode, const QString& reason);
    void reportError(const QString& error);
    void sendData(bool text, const QByteArray& payload);
    void write(const QByteArray& bytes);
    void finish();

    QPointer<QTcpSocket> socket_;
    QByteArray received_;
    WebSocketLimits limits_;
    std::unique_ptr<PerMessageDeflate> compression_;
    FrameParser parser_;
    MessageAssembler assembler_;
    State state_ = State::connecting;
    bool errorReported_ = false;
    bool doneReported_ = false;
    bool peerClosed_ = false;
    QTimer closeTimer_;
};

} // namespace tavlin::ws
