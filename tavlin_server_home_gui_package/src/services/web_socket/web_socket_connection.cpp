/*
 * Runs one WebSocket session over a socket taken over after the handshake. Received bytes gather
 * in received_; FrameParser cuts them into frames, and MessageAssembler turns those into messages,
 * pings and close frames, which handle() answers or emits. State moves from connecting through
 * open and closing to closed, and start() must be called to leave connecting and connect to the
 * socket's signals. A protocol violation sends a close frame with the error's code, and a timer
 * aborts any close that does not complete.
 */
#include "web_socket_connection.h"

#include "frame_writer.h"
#include "protocol_error.h"

#include <stdexcept>

namespace tavlin::ws {

// received holds the bytes read past the handshake, and the socket becomes a child of this object.
// The assembler gets a raw pointer from compression_, so compression_ has to be initialised before
// assembler_.
WebSocketConnection::WebSocketConnection(QTcpSocket* socket, QByteArray received,
                                         std::optional<DeflateParameters> deflate, const WebSocketLimits& limits,
                                         QObject* parent)
    : QObject(parent),
      socket_(socket),
      received_(std::move(received)),
      limits_(limits),
      compression_(deflate ? std::make_unique<PerMessageDeflate>(*deflate) : nullptr),
      parser_(deflate.has_value(), limits.maxMessageBytes),
      assembler_(compression_.get(), limits.maxMessageBytes)
{
    socket_->setParent(this);
    closeTimer_.setSingleShot(true);
    // A close that has not completed within closeTimeout ends in abort.
    connect(&closeTimer_, &QTimer::timeout, this, &WebSocketConnection::abort);
}

WebSocketConnection::~WebSocketConnection()
{
    if (socket_) {
        // Disconnecting first keeps abort() from delivering socket signals into an object being
        // destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

QHostAddress WebSocketConnection::peerAddress() const { return socket_ ? socket_->peerAddress() : QHostAddress(); }

void WebSocketConnection::start()
{
    if (state_ != State::connecting)
        return;
    state_ = State::open;
    connect(socket_, &QTcpSocket::readyRead, this, &WebSocketConnection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &WebSocketConnection::finish);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer that closes TCP is the normal end, not an error.
        if (error != QAbstractSocket::RemoteHostClosedError)
            reportError(socket_->errorString());
        // errorOccurred can arrive without disconnected, so finishing here ensures done is
        // emitted. finish ignores repeated calls.
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
    // A socket that dropped before start ends the session at once.
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        finish();
        return;
    }
    // Bytes that arrived with the handshake, then whatever is already waiting.
    received_.append(socket_->readAll());
    processReceived();
}

void WebSocketConnection::onReadyRead()
{
    if (!socket_)
        return;
    received_.append(socket_->readAll());
    processReceived();
}

void WebSocketConnection::processReceived()
{
    // Signals emitted from handle may lead to this object's deletion; the guard stops the loop
    // from touching members after that.
    QPointer<WebSocketConnection> self(this);
    qsizetype position = 0;
    try {
        // Once the peer's close frame has arrived, further bytes are not parsed.
        while (self && state_ != State::closed && !peerClosed_) {
            qsizetype consumed = 0;
            // Frames are read from an offset, and consumed bytes are removed once after the loop.
            // Example: frames of 10 and 20 bytes plus 5 bytes of a third leave position at 30, and
            // the 5 bytes wait for the next read.
            std::optional<Frame> frame = parser_.next(QByteArrayView(received_).sliced(position), consumed);
            if (!frame)
                break;
            position += consumed;
            handle(assembler_.accept(std::move(*frame)));
        }
    } catch (const ProtocolError& e) {
        if (self) {
            // After a violation, nothing more is parsed, so buffered bytes are dropped.
            received_.clear();
            fail(e.closeCode(), QString::fromUtf8(e.what()));
        }
        return;
    }
    if (self) {
        received_.remove(0, position);
        // Most connections sit idle between small messages: keep no buffer while nothing waits.
        if (received_.isEmpty())
            received_ = QByteArray();
    }
}

void WebSocketConnection::handle(Incoming incoming)
{
    // Received pong frames fall through every branch and are ignored.
    if (auto* message = std::get_if<DataMessage>(&incoming)) {
        // Once closing, the session is gone: late messages are dropped.
        if (state_ != State::open)
            return;
        if (message->text)
            Q_EMIT textMessageReceived(QString::fromUtf8(message->payload));
        else
            Q_EMIT binaryMessageReceived(message->payload);
    } else if (auto* ping = std::get_if<PingFrame>(&incoming)) {
        // A pong echoes the ping payload, and is sent only while open.
        if (state_ == State::open)
            write(encodeFrame(Opcode::pong, ping->payload));
    } else if (auto* close = std::get_if<CloseFrame>(&incoming)) {
        // peerClosed_ stops processReceived from reading further frames.
        peerClosed_ = true;
        // If this side sent its close first, the peer's close completes the handshake, and no
        // second close frame is sent.
        if (state_ == State::open) {
            // Answer with the peer's own code, then end TCP: the server closes first.
            write(encodeClose(close->code));
            state_ = State::closing;
        }
        // Sending what is queued may stall on a peer that stopped reading.
        closeTimer_.start(limits_.closeTimeout);
        if (socket_)
            socket_->disconnectFromHost();
    }
}

void WebSocketConnection::fail(std::uint16_t closeCode, const QString& reason)
{
    // A close frame is sent only while open; in closing, one has already gone out.
    if (state_ == State::open) {
        write(encodeClose(closeCode, reason.toUtf8()));
        state_ = State::closing;
    }
    reportError(reason);
    closeTimer_.start(limits_.closeTimeout);
    if (socket_)
        socket_->disconnectFromHost(); // sends what is queued, the close frame included
}

void WebSocketConnection::reportError(const QString& error)
{
    // At most one error is emitted, and none after done.
    if (errorReported_ || doneReported_)
        return;
    errorReported_ = true;
    Q_EMIT errorOccurred(error);
}

void WebSocketConnection::sendText(const QByteArray& utf8) { sendData(true, utf8); }
void WebSocketConnection::sendBinary(const QByteArray& data) { sendData(false, data); }

void WebSocketConnection::sendData(bool text, const QByteArray& payload)
{
    // Sending outside open is a caller error and throws, rather than failing the connection.
    if (state_ != State::open)
        throw std::runtime_error("WebSocket connection is not open");
    const Opcode opcode = text ? Opcode::text : Opcode::binary;
    // Messages under 128 bytes, and every message when the agreed window is 8 bits, go
    // uncompressed with RSV1 clear.
    if (compression_ && compression_->shouldCompress(payload.size()))
        write(encodeFrame(opcode, compression_->compress(payload), true));
    else
        write(encodeFrame(opcode, payload));
}

void WebSocketConnection::ping(const QByteArray& payload)
{
    if (state_ != State::open)
        throw std::runtime_error("WebSocket connection is not open");
    // Control frames hold at most 125 bytes, so a longer payload is cut.
    write(encodeFrame(Opcode::ping, payload.first(std::min<qsizetype>(payload.size(), 125))));
}

void WebSocketConnection::write(const QByteArray& bytes)
{
    if (!socket_)
        return;
    // Example: with a 4 MiB limit and 3.9 MiB already pending, a 200 KiB frame aborts the
    // connection instead of being queued.
    if (socket_->bytesToWrite() + bytes.size() > limits_.maxPendingOutputBytes) {
        reportError(QStringLiteral("Client does not read: more than %1 bytes wait to be sent")
                        .arg(limits_.maxPendingOutputBytes));
        abort();
        return;
    }
    socket_->write(bytes);
}

void WebSocketConnection::close()
{
    // Before start, no close handshake is possible, so the socket is simply dropped.
    if (state_ == State::connecting) {
        abort();
        return;
    }
    if (state_ != State::open)
        return;
    write(encodeClose(std::nullopt));
    state_ = State::closing;
    // Unlike fail, TCP is left open so the peer's close reply can arrive; handle() then
    // disconnects.
    closeTimer_.start(limits_.closeTimeout);
}

void WebSocketConnection::abort()
{
    if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    finish();
}

// Ends the session exactly once on every path: state becomes closed, the timer stops and done is
// emitted a single time.
void WebSocketConnection::finish()
{
    if (doneReported_)
        return;
    state_ = State::closed;
    closeTimer_.stop();
    doneReported_ = true;
    Q_EMIT done();
}

} // namespace tavlin::ws
