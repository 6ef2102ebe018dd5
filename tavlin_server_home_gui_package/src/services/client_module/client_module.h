#pragma once

#include "common/src/base/base_service.h"
#include "common/src/utils/timers/timer_source.h"
#include "common_models/src/models/file_control.h"
#include "common_models/src/models/message_model.h"
#include "common_models/src/models/room_model.h"
#include "tavlin_server_home_gui_package/src/services/web_rtc/web_rtc_service.h"
#include "tavlin_server_home_gui_package/src/services/web_socket/web_socket_connection.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

// How a payload is written as JSON text, with a name for the trace.
template <typename T>
struct JsonWriter {
    QString description;
    std::function<std::string(const T&)> write;
};

// An incoming WebSocket message: text or binary.
struct SocketMessage {
    bool text = true;
    QByteArray data;
};

// One connected client device: answers its room request with the server's files and link,
// follows what it reports playing, and sends a heartbeat.
class ClientModule : public BaseService, public std::enable_shared_from_this<ClientModule> {
public:
    using FilesHandler = std::function<QCoro::Task<std::optional<QList<VideoFileModel>>>()>;
    using LinkHandler = std::function<QCoro::Task<std::optional<QString>>()>;
    using UpdatedHandler = std::function<void()>;

    static constexpr std::chrono::seconds heartbeatPeriod{10};

    ClientModule(std::unique_ptr<ws::WebSocketConnection> connection, QString clientId,
                 std::shared_ptr<TimerSource> timers = TimerSource::system());
    ~ClientModule() override;

    void setServerHandlers(FilesHandler getFiles, LinkHandler getLinkToVideos, UpdatedHandler moduleUpdated);

    // Handles one message; failures are logged and the session goes on.
    QCoro::Task<> handleMessage(SocketMessage message);

    template <typename T>
    QCoro::Task<> sendMessage(const MessageModel<T>& message, const JsonWriter<T>& toJsonT);

    // Stops the heartbeat and begins closing the connection.
    void dispose();

    const QString& clientId() const { return clientId_; }
    const RoomModel& room() const { return room_; }
    ws::WebSocketConnection& connection() const { return *connection_; }

private:
    QCoro::Task<> internalHandler(Json object);
    QCoro::Task<> createRoom(RoomModel request);
    void fileControl(const FileControl& control);
    void startHeartbeat();
    QCoro::Task<> sendText(QByteArray json);

    struct ConnectionDeleter {
        void operator()(ws::WebSocketConnection* c) const;
    };
    std::unique_ptr<ws::WebSocketConnection, ConnectionDeleter> connection_;
    QString clientId_;
    std::shared_ptr<WebRtcService> webRtcService_;
    std::shared_ptr<TimerSource> timers_;
    std::unique_ptr<PeriodicTimer> heartbeat_;
    FilesHandler getFiles_;
    LinkHandler getLinkToVideos_;
    UpdatedHandler moduleUpdated_;
    RoomModel room_;
};

void traceLine(const QString& name, const QString& text);

// Not a coroutine itself: g++ 12 destroys locals of coroutine templates twice.
template <typename T>
QCoro::Task<> ClientModule::sendMessage(const MessageModel<T>& message, const JsonWriter<T>& toJsonT)
{
    traceLine(QStringLiteral("--->"), QStringLiteral("toJsonT: ") + toJsonT.description);
    return sendText(QByteArray::fromStdString(message.toWire(toJsonT.write)));
}

} // namespace tavlin
