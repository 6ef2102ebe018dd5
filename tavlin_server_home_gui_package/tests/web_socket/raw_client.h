#pragma once

#include "common/testing/test_environment.h"
#include "tavlin_server_home_gui_package/src/services/web_socket/frame.h"

#include <QByteArray>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <optional>

namespace tavlin::testing {

// A hand-driven WebSocket client for conformance tests: sends whatever bytes a test crafts,
// and reads the server's frames back. Works inside the event loop that also runs the server.
class RawClient {
public:
    struct ServerFrame {
        bool fin;
        bool rsv1;
        ws::Opcode opcode;
        QByteArray payload;
    };

    explicit RawClient(quint16 port);

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // Sends an upgrade request (extra header lines end with \r\n) plus `trailing` bytes in the
    // same write, and waits for the response head.
    QByteArray handshake(const QByteArray& extraHeaders = {}, const QByteArray& trailing = {});
    void sendRaw(const QByteArray& bytes) { socket_.write(bytes); socket_.flush(); }
    // A masked client frame.
    static QByteArray frame(ws::Opcode opcode, const QByteArray& payload, bool fin = true, bool rsv1 = false,
                            bool masked = true, quint8 extraBits = 0);
    void send(ws::Opcode opcode, const QByteArray& payload, bool fin = true, bool rsv1 = false)
    {
        sendRaw(frame(opcode, payload, fin, rsv1));
    }

    std::optional<ServerFrame> nextFrame(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The close code of the next close frame, skipping other frames; 1005 for an empty close.
    std::optional<quint16> awaitClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool waitForDisconnect(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Everything the server sent that is not a frame yet (HTTP responses).
    QByteArray takeRaw();

private:
    QTcpSocket socket_;
    QByteArray received_;
};

} // namespace tavlin::testing
