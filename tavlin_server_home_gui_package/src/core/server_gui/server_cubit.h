/*
 * Declares the server controller, which owns the file, discovery, WebSocket, video-proxy and
 * storage services, all passed in as shared pointers, plus an Environment for address lookup, port
 * choice and waiting. Its long-running operations (init, start, stop, pickVideoDirectory,
 * getFiles, setServerHandlers) are QCoro coroutines that callers must await. Client sessions are
 * reported to it through clientConnect, clientDisconnect and moduleUpdated. The private publish
 * helper builds the next ServerState from a Changes set and emits it, so fields left out of a
 * change keep their current values.
 */
#pragma once

#include "common/src/base/base_cubit.h"
#include "server_state.h"
#include "tavlin_server_home_gui_package/src/hive/server_state_storage.h"
#include "tavlin_server_home_gui_package/src/services/file_service/file_service.h"
#include "tavlin_server_home_gui_package/src/services/network_discovery/network_discovery.h"
#include "tavlin_server_home_gui_package/src/services/video/video_server.h"
#include "tavlin_server_home_gui_package/src/services/web_socket_server/web_socket_server.h"
#include "tavlin_server_home_gui_package/src/utils/server_app/server_address.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tavlin {

// The heart of the server: picks the folder, starts and stops the endpoint, the advertisement
// and the video proxy in their order, remembers the state, and answers client sessions.
class ServerCubit : public BaseCubit<ServerState>, public std::enable_shared_from_this<ServerCubit> {
public:
    using ErrorCallback = std::function<void(const QString&)>;

    // What the controller asks of the outside world besides its services.
    struct Environment {
        // The address lookup is a coroutine, so the controller has to await it instead of blocking
        // the event loop.
        std::function<QCoro::Task<ServerAddress>()> retrieveAddress;
        std::function<int()> randomPort;
        // Waiting is injected as well, so the delays this controller awaits come from whichever
        // sleep the environment supplies.
        std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
        static Environment system();
    };

    // Typed as std::chrono::milliseconds, so it can be handed straight to Environment::sleep.
    static constexpr std::chrono::milliseconds handlerPollInterval{600};
    static constexpr const char* missingFolderMessage = "Please select a video directory before starting the server.";

    // The environment defaults to Environment::system(); passing another one replaces the address
    // lookup, the port choice and the waiting.
    ServerCubit(std::shared_ptr<FileService> files, std::shared_ptr<NetworkDiscovery> discovery,
                std::shared_ptr<WebSocketServer> webSocketServer, std::shared_ptr<VideoServer> videoServer,
                std::shared_ptr<ServerStateStorage> storage, Environment environment = Environment::system());

    QCoro::Task<> init(ErrorCallback onError);
    QCoro::Task<> start(ErrorCallback onError);
    QCoro::Task<> stop();
    QCoro::Task<> pickVideoDirectory(std::optional<QString> path);

    // Sessions are held as shared pointers and compared by identity in the state, so connect and
    // disconnect must be given the same ClientModule object.
    void clientConnect(const std::shared_ptr<ClientModule>& module);
    void clientDisconnect(const std::shared_ptr<ClientModule>& module);
    void moduleUpdated();
    QCoro::Task<std::optional<QList<VideoFileModel>>> getFiles();
    QCoro::Task<std::optional<QString>> setServerHandlers();
    void linkHandler(const QString& link);
    static bool isVideoFile(const QString& path);

    const std::optional<ServerAddress>& serverAddress() const { return serverAddress_; }
    const std::shared_ptr<WebSocketServer>& webSocketServer() const { return webSocketServer_; }

private:
    QCoro::Task<> refreshVideoFiles();
    QCoro::Task<> startVideoServer(std::optional<ServerAddress> address);
    void updateStore();
    // Only fields set in changes are replaced; for example, Changes{.serverRunning = true} keeps
    // the directory, the files and the sessions as they were.
    void publish(const ServerState::Changes& changes) { emit(state().copyWith(changes)); }

    std::shared_ptr<FileService> files_;
    std::shared_ptr<NetworkDiscovery> discovery_;
    std::shared_ptr<WebSocketServer> webSocketServer_;
    std::shared_ptr<VideoServer> videoServer_;
    std::shared_ptr<ServerStateStorage> storage_;
    Environment environment_;
    // Empty until it is assigned; the accessor returns a reference to this member, so it shows
    // later assignments to anyone who reads it again.
    std::optional<ServerAddress> serverAddress_;
};

} // namespace tavlin
