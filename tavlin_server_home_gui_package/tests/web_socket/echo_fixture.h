/*
 * Test base that starts a WebSocket listener on a loopback port chosen by the system and makes
 * every upgraded connection echo its text and binary messages. The one exception is the text
 * "please close", which makes the server close the connection instead. The listener's request,
 * rejection and upgrade signals, and each connection's error and done signals, feed the lists and
 * counters that tests inspect. Connections are recorded in upgrade order and parented to the
 * listener, so they live as long as the fixture.
 */
#pragma once

#include "raw_client.h"
#include "tavlin_server_home_gui_package/src/services/web_socket/web_socket_listener.h"

#include <gtest/gtest.h>

namespace tavlin::testing {

// A listener on loopback that echoes every message, with short time-outs, counting what each
// connection reported.
class EchoFixture : public ::testing::Test {
protected:
    // All signals are connected before listen, so no request or upgrade can be missed.
    explicit EchoFixture(ws::WebSocketLimits limits = shortLimits()) : listener(limits)
    {
        QObject::connect(&listener, &ws::WebSocketListener::requestReceived,
                         [this](const QString& uri) { requests.append(uri); });
        QObject::connect(&listener, &ws::WebSocketListener::requestRejected,
                         [this](const QString& reason) { rejections.append(reason); });
        QObject::connect(&listener, &ws::WebSocketListener::connectionUpgraded, [this](ws::WebSocketConnection* c) {
            connections.append(c);
            c->setParent(&listener);
            // Each handler uses the connection as its context, so it is disconnected when that
            // connection is destroyed.
            QObject::connect(c, &ws::WebSocketConnection::textMessageReceived, c, [c](const QString& t) {
                if (t == QLatin1String("please close"))
                    c->close();
                else
                    c->sendText(t);
            });
            QObject::connect(c, &ws::WebSocketConnection::binaryMessageReceived, c,
                             [c](const QByteArray& d) { c->sendBinary(d); });
            QObject::connect(c, &ws::WebSocketConnection::errorOccurred, c, [this, c](const QString& e) {
                errors.append(e);
                ++errorsOf[c];
            });
            QObject::connect(c, &ws::WebSocketConnection::done, c, [this, c] {
                ++dones;
                ++donesOf[c];
            });
            // start comes only after every handler is connected, so no message, error or done is
            // lost.
            c->start();
        });
        // Port 0 lets the system pick a free port, which port() reads back.
        listener.listen(QHostAddress::LocalHost, 0);
    }

    static ws::WebSocketLimits shortLimits()
    {
        ws::WebSocketLimits limits;
        // Short time-outs let tests that wait on silent or unanswering peers finish within a few
        // seconds.
        limits.handshakeTimeout = std::chrono::milliseconds(300);
        limits.closeTimeout = std::chrono::milliseconds(300);
        return limits;
    }

    quint16 port() const { return listener.port(); }

    // A fresh client still gets its messages echoed.
    void expectStillServing()
    {
        RawClient other(port());
        ASSERT_TRUE(other.handshake().startsWith("HTTP/1.1 101"));
        other.send(ws::Opcode::text, "still here");
        const auto echo = other.nextFrame();
        ASSERT_TRUE(echo.has_value());
        EXPECT_EQ(echo->payload, "still here");
    }

    ws::WebSocketListener listener;
    QList<ws::WebSocketConnection*> connections;
    QStringList requests;
    QStringList rejections;
    QStringList errors;
    int dones = 0;
    QHash<ws::WebSocketConnection*, int> errorsOf;
    QHash<ws::WebSocketConnection*, int> donesOf;
};

} // namespace tavlin::testing
