#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tavlin::testing {

// Drives python-websockets clients (a separate process) from a test whose server runs in the
// test's own event loop.
class ClientDriver {
public:
    ClientDriver();
    ~ClientDriver();

    bool connect(const QString& id, quint16 port, const QString& path = QStringLiteral("/"));
    void send(const QString& id, const QString& text);
    void sendBinary(const QString& id, const QByteArray& data);
    void close(const QString& id, int code = 1000);

    // The next text message for the client, or none in time.
    std::optional<QString> nextMessage(const QString& id, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Messages for the client that have arrived and not been taken.
    QStringList pendingMessages(const QString& id);
    std::optional<int> waitClosed(const QString& id, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    QStringList errors() const { return errors_; }

private:
    void command(const QJsonObject& object);
    void onOutput();

    QProcess process_;
    QByteArray buffer_;
    QList<QJsonObject> events_;
    QStringList errors_;
};

} // namespace tavlin::testing
