#pragma once

#include <QtGlobal>

#include <chrono>

namespace tavlin::ws {

// What one peer can make the server hold.
struct WebSocketLimits {
    // Client messages are small JSON objects (room requests, playback reports); 1 MiB leaves
    // room for any of them many times over while a hostile client cannot exhaust memory.
    qint64 maxMessageBytes = 1024 * 1024;
    // Request heads beyond this are answered 431.
    qsizetype maxRequestHeadBytes = 16 * 1024;
    // A client that has not completed its handshake by then is dropped (408).
    std::chrono::milliseconds handshakeTimeout{10000};
    // Open and pending connections together; more are answered 503.
    int maxConnections = 4096;
    // Unsent bytes towards a client that does not read; beyond this the connection ends.
    qint64 maxPendingOutputBytes = 16 * 1024 * 1024;
    // How long a closing connection waits for the peer's close frame.
    std::chrono::milliseconds closeTimeout{5000};
};

} // namespace tavlin::ws
