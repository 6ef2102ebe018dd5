#pragma once

#include "client_id_generator.h"
#include "common/src/base/base_service.h"
#include "common/src/utils/timers/timer_source.h"
#include "tavlin_server_home_gui_package/src/services/client_module/client_module.h"
#include "tavlin_server_home_gui_package/src/services/web_socket/web_socket_listener.h"

#include <QHostAddress>

#include <memory>
#include <utility>
#include <vector>

namespace tavlin {

// The endpoint client devices connect to: every request on any path becomes a WebSocket
// connection with its own ClientModule, kept in a table in the order of acceptance.
class WebSocketServer : public BaseService {
public:
    using SessionCallback = std::function<void(const std::shared_ptr<ClientModule>&)>;

    static constexpr std::chrono::seconds cronPeriod{60};

    explicit WebSocketServer(std::shared_ptr<TimerSource> timers = TimerSource::system(),
                             ClientIdGenerator ids = ClientIdGenerator(), ws::WebSocketLimits limits = {});
    ~WebSocketServer() override;

    // Listens on the address and port; fails with an ApplicationException (logged) when it
    // cannot. The callbacks are kept even then.
    QCoro::Task<> start(QHostAddress address, int port, SessionCallback onConnect, SessionCallback onDisconnect);
    // Closes the listener and disposes every session; each leaves the table once its
    // connection has finished closing.
    QCoro::Task<> stop();

    // A new list of the sessions, in the order of acceptance.
    QList<std::shared_ptr<ClientModule>> clientModules() const;
    bool isListening() const { return listener_ && listener_->isListening(); }
    quint16 port() const { return listener_ ? listener_->port() : 0; }

private:
    void handleRequest(const QString& uri);
    void handleClient(ws::WebSocketConnection* connection);
    void clientDisconnected(const QString& clientId);
    void startCronJobs();
    void checkOnlineStatus();
    void cleanUpModules();

    std::shared_ptr<TimerSource> timers_;
    ClientIdGenerator ids_;
    ws::WebSocketLimits limits_;
    std::unique_ptr<ws::WebSocketListener> listener_;
    QMetaObject::Connection requestSubscription_[3];
    SessionCallback onConnect_;
    SessionCallback onDisconnect_;
    std::vector<std::pair<QString, std::shared_ptr<ClientModule>>> sessions_;
    std::unique_ptr<PeriodicTimer> cron_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavlin
