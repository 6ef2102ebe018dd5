/*
 * Drives a WebSocket connection by hand over a plain QTcpSocket, so tests can send bytes a normal
 * client would not. The readyRead handler appends every byte read to received_. handshake takes
 * the HTTP response head off its front, nextFrame parses and removes one server frame at a time,
 * and takeRaw empties the rest. All waits pump the shared event loop through waitUntil, so the
 * server keeps running in the same thread.
 */
#include "raw_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <random>

namespace tavlin::testing {

RawClient::RawClient(quint16 port)
{
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_.append(socket_.readAll()); });
    socket_.connectToHost(QHostAddress::LocalHost, port);
    // A server may accept and drop at once: wait for the attempt to end either way.
    bool settled = false;
    // Destroying scope when the constructor returns disconnects both lambdas, which capture a
    // local by reference.
    QObject scope;
    QObject::connect(&socket_, &QTcpSocket::connected, &scope, [&settled] { settled = true; });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &scope, [&settled] { settled = true; });
    waitUntil([&settled] { return settled; });
}

QByteArray RawClient::handshake(const QByteArray& extraHeaders, const QByteArray& trailing)
{
    sendRaw("GET /some/path?q=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
            + extraHeaders + "\r\n" + trailing);
    waitUntil([this] { return received_.contains("\r\n\r\n"); });
    const qsizetype end = received_.indexOf("\r\n\r\n");
    // If no blank line arrived before waitUntil gave up, the head is empty. Bytes after a found
    // head stay in received_ for nextFrame.
    if (end < 0)
        return {};
    QByteArray head = received_.left(end + 4);
    received_.remove(0, end + 4);
    return head;
}

QByteArray RawClient::frame(ws::Opcode opcode, const QByteArray& payload, bool fin, bool rsv1, bool masked,
                            quint8 extraBits)
{
    QByteArray out;
    // First byte: FIN as 0x80, RSV1 as 0x40, any extra reserved bits, then the opcode in the low
    // four bits.
    out.append(static_cast<char>((fin ? 0x80 : 0) | (rsv1 ? 0x40 : 0) | extraBits | static_cast<quint8>(opcode)));
    const quint8 maskBit = masked ? 0x80 : 0;
    const auto size = static_cast<quint64>(payload.size());
    // Up to 125 fits in the second byte. Up to 65535 uses 126 plus two big-endian bytes, and
    // anything larger uses 127 plus eight. A 300-byte payload gives 126, 0x01, 0x2C.
    if (size < 126) {
        out.append(static_cast<char>(maskBit | size));
    } else if (size <= 0xFFFF) {
        out.append(static_cast<char>(maskBit | 126));
        out.append(static_cast<char>(size >> 8));
        out.append(static_cast<char>(size & 0xFF));
    } else {
        out.append(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(static_cast<char>((size >> shift) & 0xFF));
    }
    if (!masked)
        return out + payload;
    // A static generator with a fixed seed gives the same sequence of mask keys on every run,
    // continuing across calls.
    static std::mt19937 random(7);
    char key[4];
    for (char& k : key)
        k = static_cast<char>(random());
    out.append(key, 4);
    QByteArray body = payload;
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(body[i] ^ key[i % 4]);
    return out + body;
}

std::optional<RawClient::ServerFrame> RawClient::nextFrame(std::chrono::milliseconds timeout)
{
    std::optional<ServerFrame> frame;
    // Returns false and leaves received_ untouched until a whole frame is buffered. No mask is
    // read: the payload is taken right after the length.
    auto parse = [this, &frame] {
        if (received_.size() < 2)
            return false;
        const auto b0 = static_cast<quint8>(received_[0]);
        const auto b1 = static_cast<quint8>(received_[1]);
        quint64 length = b1 & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (received_.size() < 4)
                return false;
            length = (static_cast<quint8>(received_[2]) << 8) | static_cast<quint8>(received_[3]);
            header = 4;
        } else if (length == 127) {
            if (received_.size() < 10)
                return false;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = (length << 8) | static_cast<quint8>(received_[i]);
            header = 10;
        }
        if (received_.size() < header + static_cast<qsizetype>(length))
            return false;
        frame = ServerFrame{(b0 & 0x80) != 0, (b0 & 0x40) != 0, static_cast<ws::Opcode>(b0 & 0x0F),
                            received_.mid(header, static_cast<qsizetype>(length))};
        received_.remove(0, header + static_cast<qsizetype>(length));
        return true;
    };
    waitUntil(parse, timeout);
    return frame;
}

std::optional<quint16> RawClient::awaitClose(std::chrono::milliseconds timeout)
{
    // Frames other than close are consumed and dropped, and each wait gets the full timeout.
    while (auto f = nextFrame(timeout)) {
        if (f->opcode != ws::Opcode::close)
            continue;
        if (f->payload.size() < 2)
            return quint16{1005};
        // The status code is the first two payload bytes, big-endian.
        return static_cast<quint16>((static_cast<quint8>(f->payload[0]) << 8) | static_cast<quint8>(f->payload[1]));
    }
    return std::nullopt;
}

bool RawClient::waitForDisconnect(std::chrono::milliseconds timeout)
{
    return waitUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, timeout);
}

QByteArray RawClient::takeRaw()
{
    return std::exchange(received_, {});
}

} // namespace tavlin::testing
