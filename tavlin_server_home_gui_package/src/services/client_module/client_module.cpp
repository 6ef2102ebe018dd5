/*
 * Runs one client's WebSocket session. Incoming text is parsed as JSON and dispatched on its
 * action. A room request is answered with the files and link that the server's handlers supply,
 * and play or stop reports update the stored room. A periodic timer pings while the connection is
 * open. setServerHandlers must run before a room can be created, and dispose stops the timer and
 * closes the connection.
 */
#include "client_module.h"

#include "common/src/di/service_registry.h"
#include "common/src/utils/trace.h"

namespace tavlin {

void traceLine(const QString& name, const QString& text)
{
    // trace takes a producer of the text, so the text is wrapped in a lambda that is used within
    // this call.
    trace(name, [&] { return text; });
}

void ClientModule::ConnectionDeleter::operator()(ws::WebSocketConnection* c) const
{
    // Connections may be inside one of their own signals when their session goes away.
    c->deleteLater();
}

// Ownership moves into a pointer whose deleter uses deleteLater, so the connection is never
// deleted directly.
ClientModule::ClientModule(std::unique_ptr<ws::WebSocketConnection> connection, QString clientId,
                           std::shared_ptr<TimerSource> timers)
    : connection_(connection.release()),
      clientId_(std::move(clientId)),
      webRtcService_(locatorServer.get<WebRtcService>()),
      timers_(std::move(timers))
{
    startHeartbeat();
}

ClientModule::~ClientModule()
{
    if (heartbeat_)
        heartbeat_->cancel();
    // A connection that is not yet closed is aborted, so a module destroyed without dispose does
    // not leave it open.
    if (connection_ && connection_->state() != ws::WebSocketConnection::State::closed)
        connection_->abort();
}

void ClientModule::setServerHandlers(FilesHandler getFiles, LinkHandler getLinkToVideos, UpdatedHandler moduleUpdated)
{
    getFiles_ = std::move(getFiles);
    getLinkToVideos_ = std::move(getLinkToVideos);
    moduleUpdated_ = std::move(moduleUpdated);
}

void ClientModule::startHeartbeat()
{
    // The callback captures this; both the destructor and dispose cancel the timer, which stops
    // the pings for a module that is going away.
    heartbeat_ = timers_->periodic(heartbeatPeriod, [this] {
        if (connection_->state() == ws::WebSocketConnection::State::open)
            connection_->sendText(QByteArrayLiteral("{\"type\":\"ping\"}"));
    });
}

QCoro::Task<> ClientModule::handleMessage(SocketMessage message)
{
    // Keeps the session alive while this message waits for the server's list or link.
    const auto self = shared_from_this();
    // The raw data is traced as UTF-8 text, binary messages included.
    trace(QStringLiteral("<---"), [&] { return QStringLiteral("[%1]: %2").arg(clientId_, QString::fromUtf8(message.data)); });
    auto handling = errorAbsorbParser([this, message]() -> QCoro::Task<> {
        // Binary messages and empty texts are dropped without an error.
        if (!message.text || message.data.isEmpty())
            co_return;
        // Malformed JSON throws here and errorAbsorbParser absorbs it. Arrays and other non-object
        // values are ignored below.
        Json parsed = Json::parse(message.data.constData(), message.data.constData() + message.data.size());
        if (!parsed.is_object())
            co_return;
        auto dispatching = internalHandler(std::move(parsed));
        co_await std::move(dispatching);
    });
    co_await std::move(handling);
}

QCoro::Task<> ClientModule::internalHandler(Json object)
{
    auto dispatching = errorAbsorbParser([this, object]() -> QCoro::Task<> {
        const auto action = object.find("action");
        // A missing or non-text action, or a name that socketActionFromWire does not recognise,
        // ends the handling quietly.
        if (action == object.end() || !action->is_string())
            co_return;
        const std::optional<SocketAction> matched = socketActionFromWire(QString::fromStdString(action->get<std::string>()));
        if (!matched)
            co_return;
        const auto data = object.find("data");
        const bool dataIsObject = data != object.end() && data->is_object();
        switch (*matched) {
        case SocketAction::createRoom:
            if (dataIsObject) {
                auto creating = createRoom(RoomModel::fromJson(*data));
                co_await std::move(creating);
                // Runs once createRoom completes, even when createRoom returned early without
                // answering.
                if (moduleUpdated_)
                    moduleUpdated_();
            }
            break;
        case SocketAction::controlVideoFile:
            if (dataIsObject)
                fileControl(FileControl::fromJson(*data));
            break;
        case SocketAction::iceCandidate:
        case SocketAction::sessionDescription:
            // Signalling messages are only logged; a missing data field is logged as null.
            if (data == object.end())
                logger.i(QStringLiteral("null"));
            else
                logger.i(*data);
            break;
        case SocketAction::updateServerState:
            break;
        }
    });
    co_await std::move(dispatching);
}

QCoro::Task<> ClientModule::createRoom(RoomModel request)
{
    // The handlers are awaited in turn, files first. A missing handler or a none from either one
    // leaves the request unanswered.
    std::optional<QList<VideoFileModel>> files;
    if (getFiles_) {
        auto listing = getFiles_();
        files = co_await std::move(listing);
    }
    std::optional<QString> link;
    if (getLinkToVideos_) {
        auto linking = getLinkToVideos_();
        link = co_await std::move(linking);
    }
    if (!files || !link)
        co_return;

    // Replaces any earlier room with this client's id, the requested name and video file, and the
    // server's link and files.
    room_ = RoomModel{clientId_, request.roomName, *link, *files, request.videoFile};
    const MessageModel<RoomModel> answer{SocketAction::createRoom, true, QString(), QString(), room_};
    const JsonWriter<RoomModel> writer{QStringLiteral("RoomModel.toWire"), [](const RoomModel& room) { return room.toWire(); }};
    auto sending = sendMessage(answer, writer);
    co_await std::move(sending);
}

void ClientModule::fileControl(const FileControl& control)
{
    // Controls naming a file outside the room's list are ignored. Play sets the current file, stop
    // clears it, and any other action changes nothing.
    if (!room_.videoFiles.contains(control.file))
        return;
    if (control.action == FileControlType::play)
        room_ = room_.copyWith({.videoFile = std::optional<VideoFileModel>(control.file)});
    else if (control.action == FileControlType::stop)
        room_ = room_.copyWith({.videoFile = std::optional<VideoFileModel>()});
}

QCoro::Task<> ClientModule::sendText(QByteArray json)
{
    auto sending = errorParser([this, json]() -> QCoro::Task<> {
        connection_->sendText(json);
        // The trace follows the send, so a line appears only when sendText returned without
        // throwing.
        trace(QStringLiteral("--->"), [&] { return QStringLiteral("[%1]: %2").arg(clientId_, QString::fromUtf8(json)); });
        co_return;
    });
    co_await std::move(sending);
}

void ClientModule::dispose()
{
    if (heartbeat_)
        heartbeat_->cancel();
    // A failing close is only traced, so the disconnect is still logged.
    try {
        connection_->close();
    } catch (const std::exception& e) {
        trace(QStringLiteral("dispose"), [&] { return QString::fromUtf8(e.what()); });
    }
    logger.i(QStringLiteral("Client %1 disconnected and resources released.").arg(clientId_));
}

} // namespace tavlin
