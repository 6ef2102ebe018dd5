/*
 * Runs a WebSocketListener that is replaced on each start(), and reaches its three signals through
 * stored connections so that stop() or a restart can cut them. Each upgraded connection becomes a
 * ClientModule under a generated id in sessions_. Its messages go to the module, and its error or
 * end goes to clientDisconnected(), which removes the entry, calls onDisconnect_ and disposes the
 * module. Handlers on a connection hold a weak_ptr to alive_, so connections outliving the server
 * do not call into it. A periodic job runs every cronPeriod once listening has started.
 */
#include "web_socket_server.h"

#include <algorithm>

namespace tavlin {

WebSocketServer::WebSocketServer(std::shared_ptr<TimerSource> timers, ClientIdGenerator ids, ws::WebSocketLimits limits)
    : timers_(std::move(timers)), ids_(std::move(ids)), limits_(limits)
{
}

// The subscriptions are cut so that listener signals no longer reach this object. Destroying
// alive_ with the object makes the weak_ptrs in connection handlers expire.
WebSocketServer::~WebSocketServer()
{
    *alive_ = false;
    for (auto& subscription : requestSubscription_)
        QObject::disconnect(subscription);
}

QCoro::Task<> WebSocketServer::start(QHostAddress address, int port, SessionCallback onConnect, SessionCallback onDisconnect)
{
    onConnect_ = std::move(onConnect);
    onDisconnect_ = std::move(onDisconnect);
    // Old subscriptions are cut first, so a failed restart leaves no handler tied to a previous
    // listener.
    auto starting = errorParser([this, address, port]() -> QCoro::Task<> {
        for (auto& subscription : requestSubscription_)
            QObject::disconnect(subscription);
        // Checked before the cast to quint16, where 70000 would wrap to 4464.
        if (port < 0 || port > 65535)
            throw std::invalid_argument("Port " + std::to_string(port) + " is out of range");
        // A listener from an earlier start would keep accepting connections nobody answers.
        if (listener_)
            listener_->close();
        // If listen() throws, listener_ still holds the old listener, which is already closed.
        auto listener = std::make_unique<ws::WebSocketListener>(limits_);
        listener->listen(address, static_cast<quint16>(port));
        listener_ = std::move(listener);
        // The bound port is logged, which is the one the system chose when port is 0.
        logger.i(QStringLiteral("WebSocket server %1 started on port %2.").arg(listener_->address().toString()).arg(listener_->port()));
        requestSubscription_[0] = QObject::connect(listener_.get(), &ws::WebSocketListener::requestReceived,
                                                   [this](const QString& uri) { handleRequest(uri); });
        requestSubscription_[1] = QObject::connect(listener_.get(), &ws::WebSocketListener::connectionUpgraded,
                                                   [this](ws::WebSocketConnection* c) { handleClient(c); });
        requestSubscription_[2] = QObject::connect(listener_.get(), &ws::WebSocketListener::requestRejected,
                                                   [](const QString& reason) { logger.w(QStringLiteral("Request refused: ") + reason); });
        startCronJobs();
        co_return;
    });
    co_await std::move(starting);
}

void WebSocketServer::handleRequest(const QString& uri) { logger.i(QStringLiteral("HttpRequest request.uri ") + uri); }

void WebSocketServer::handleClient(ws::WebSocketConnection* raw)
{
    // Ownership passes here, as the connectionUpgraded contract requires.
    std::unique_ptr<ws::WebSocketConnection> connection(raw);
    const QString clientId = ids_.next();
    logger.i(QStringLiteral("Client %1 connected.").arg(clientId));
    auto module = std::make_shared<ClientModule>(std::move(connection), clientId, timers_);
    // An id already in the table has its module replaced rather than getting a second entry.
    const auto existing = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& e) { return e.first == clientId; });
    if (existing != sessions_.end())
        existing->second = module;
    else
        sessions_.emplace_back(clientId, module);
    // onConnect runs before start(), so it sees the module before any message arrives.
    if (onConnect_)
        onConnect_(module);

    ws::WebSocketConnection* c = &module->connection();
    // The connection belongs to the module. A strong pointer held by one of its handlers would
    // keep both alive in a cycle.
    std::weak_ptr<ClientModule> weak = module;
    QObject::connect(c, &ws::WebSocketConnection::textMessageReceived, c, [weak](const QString& text) {
        if (auto m = weak.lock())
            m->handleMessage(SocketMessage{true, text.toUtf8()});
    });
    QObject::connect(c, &ws::WebSocketConnection::binaryMessageReceived, c, [weak](const QByteArray& data) {
        if (auto m = weak.lock())
            m->handleMessage(SocketMessage{false, data});
    });
    const std::weak_ptr<bool> alive = alive_;
    // Both error and done lead to clientDisconnected(). The second call finds no entry and
    // returns, so each session is removed once.
    QObject::connect(c, &ws::WebSocketConnection::errorOccurred, c, [this, alive, clientId](const QString& error) {
        if (alive.expired())
            return;
        logger.e(QStringLiteral("Error: ") + error);
        clientDisconnected(clientId);
    });
    QObject::connect(c, &ws::WebSocketConnection::done, c, [this, alive, clientId] {
        if (!alive.expired())
            clientDisconnected(clientId);
    });
    // Only now, with the handlers installed, is the first message read.
    c->start();
}

void WebSocketServer::clientDisconnected(const QString& clientId)
{
    const auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& e) { return e.first == clientId; });
    if (it == sessions_.end())
        return;
    // The copy keeps the module alive through onDisconnect_ and dispose() after the table entry is
    // erased.
    const std::shared_ptr<ClientModule> module = it->second;
    sessions_.erase(it);
    if (onDisconnect_)
        onDisconnect_(module);
    module->dispose();
    logger.i(QStringLiteral("Client %1 disconnected.").arg(clientId));
}

QCoro::Task<> WebSocketServer::stop()
{
    for (auto& subscription : requestSubscription_)
        QObject::disconnect(subscription);
    if (listener_)
        listener_->close();
    // Resetting the timer ends the periodic job.
    cron_.reset();
    // Disposing starts each closing handshake; sessions leave the table when their connection is done.
    const auto sessions = sessions_;
    for (const auto& [id, module] : sessions)
        module->dispose();
    logger.i(QStringLiteral("WebSocket server stopped."));
    co_return;
}

QList<std::shared_ptr<ClientModule>> WebSocketServer::clientModules() const
{
    QList<std::shared_ptr<ClientModule>> modules;
    modules.reserve(static_cast<qsizetype>(sessions_.size()));
    for (const auto& [id, module] : sessions_)
        modules.append(module);
    return modules;
}

void WebSocketServer::startCronJobs()
{
    // One job per endpoint: a restart replaces it instead of adding another.
    cron_ = timers_->periodic(cronPeriod, [this] {
        checkOnlineStatus();
        cleanUpModules();
    });
}

// Only logs each id; it does not change the table.
void WebSocketServer::checkOnlineStatus()
{
    for (const auto& [id, module] : sessions_)
        logger.i(QStringLiteral("Checking online status for client %1").arg(id));
}

// Only logs.
void WebSocketServer::cleanUpModules() { logger.i(QStringLiteral("Cleaning up module stack...")); }

} // namespace tavlin
