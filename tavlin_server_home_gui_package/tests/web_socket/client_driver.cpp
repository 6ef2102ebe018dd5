/*
 * Runs a Python helper script as a child process and talks to it in newline-delimited JSON. Each
 * public call writes one command line to the script's stdin, and each line the script prints
 * becomes an event. onOutput splits stdout into lines, putting error events into errors_ and all
 * others into events_. The waiting methods then poll events_ by client id inside waitUntil, which
 * keeps the event loop running so output keeps arriving. Commands and events for many clients
 * share one pipe and are told apart by their id field.
 */
#include "client_driver.h"

#include "raw_client.h"

#include <QJsonDocument>

namespace tavlin::testing {

ClientDriver::ClientDriver()
{
    // Output is read only through this signal, so events come in only while an event loop runs, as
    // it does inside waitUntil.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { onOutput(); });
    // The script's stderr goes to the test's own stderr instead of mixing into the JSON stream on
    // stdout.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAVLIN_CLIENT_DRIVER)});
    process_.waitForStarted(5000);
}

ClientDriver::~ClientDriver()
{
    // The clients close their connections on the way out: keep the server's loop running.
    process_.closeWriteChannel();
    // Closing stdin lets the script finish on its own; if it has not exited within five seconds,
    // it is killed.
    if (!waitUntil([this] { return process_.state() == QProcess::NotRunning; }, std::chrono::seconds(5)))
        process_.kill();
    process_.waitForFinished(2000);
}

void ClientDriver::command(const QJsonObject& object)
{
    process_.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void ClientDriver::onOutput()
{
    buffer_ += process_.readAllStandardOutput();
    qsizetype end;
    // A partial line stays in buffer_ until its newline comes in a later read.
    while ((end = buffer_.indexOf('\n')) >= 0) {
        // A line that is not a JSON object becomes an empty object, which has no event field and
        // so goes into events_.
        const QJsonObject event = QJsonDocument::fromJson(buffer_.left(end)).object();
        buffer_.remove(0, end + 1);
        if (event.value("event") == "error")
            errors_.append(event.value("text").toString());
        else
            events_.append(event);
    }
}

bool ClientDriver::connect(const QString& id, quint16 port, const QString& path)
{
    command({{"op", "connect"}, {"id", id}, {"url", QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)}});
    // Consumes the open event, so a later connect with the same id waits for a fresh one. Any
    // error, even from another client, ends the wait and makes connect return false.
    return waitUntil([&] {
        for (qsizetype i = 0; i < events_.size(); ++i) {
            if (events_[i].value("event") == "open" && events_[i].value("id") == id) {
                events_.removeAt(i);
                return true;
            }
        }
        return !errors_.isEmpty();
    }) && errors_.isEmpty();
}

void ClientDriver::send(const QString& id, const QString& text) { command({{"op", "send"}, {"id", id}, {"text", text}}); }

void ClientDriver::sendBinary(const QString& id, const QByteArray& data)
{
    // Binary data travels hex-encoded because the command is a JSON string.
    command({{"op", "send"}, {"id", id}, {"hex", QString::fromLatin1(data.toHex())}});
}

void ClientDriver::close(const QString& id, int code) { command({{"op", "close"}, {"id", id}, {"code", code}}); }

std::optional<QString> ClientDriver::nextMessage(const QString& id, std::chrono::milliseconds timeout)
{
    std::optional<QString> found;
    waitUntil(
        [&] {
            for (qsizetype i = 0; i < events_.size(); ++i) {
                if (events_[i].value("event") == "message" && events_[i].value("id") == id) {
                    // Taking a message removes it, so repeated calls return one client's messages
                    // in the order they came.
                    found = events_[i].value("text").toString();
                    events_.removeAt(i);
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

QStringList ClientDriver::pendingMessages(const QString& id)
{
    QStringList messages;
    // The index moves on only when nothing was removed, because a removal shifts the next event
    // into the current slot.
    for (qsizetype i = 0; i < events_.size();) {
        if (events_[i].value("event") == "message" && events_[i].value("id") == id) {
            messages.append(events_[i].value("text").toString());
            events_.removeAt(i);
        } else {
            ++i;
        }
    }
    return messages;
}

std::optional<int> ClientDriver::waitClosed(const QString& id, std::chrono::milliseconds timeout)
{
    std::optional<int> code;
    waitUntil(
        [&] {
            // The closed event stays in events_, so waiting again for the same id returns the same
            // code at once.
            for (const QJsonObject& e : events_) {
                if (e.value("event") == "closed" && e.value("id") == id) {
                    code = e.value("code").toInt();
                    return true;
                }
            }
            return false;
        },
        timeout);
    return code;
}

} // namespace tavlin::testing
