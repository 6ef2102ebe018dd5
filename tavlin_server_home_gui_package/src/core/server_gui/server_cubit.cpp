/*
 * Drives the server's lifecycle and publishes each change as a new ServerState. init restores the
 * saved folder and running flag; start opens the WebSocket endpoint and advertises it;
 * pickVideoDirectory lists a folder and rebuilds its video records; stop shuts down all three
 * services. The port, address and sleeps come through Environment, whose system() supplies the
 * real ones. Callbacks given to services and client sessions hold weak references, so a cubit
 * destroyed before they fire is skipped. Client handlers poll the state until the file list or
 * video link appears.
 */
#include "server_cubit.h"

#include "common_models/src/configs/constants/app_constants.h"
#include "common_models/src/configs/constants/video_media_types.h"
#include "tavlin_server_home_gui_package/src/utils/server_app/server_app.h"
#include "tavlin_server_home_gui_package/src/utils/video_file_extension/video_file_extension.h"

#include <QCoroTimer>

namespace tavlin {

ServerCubit::Environment ServerCubit::Environment::system()
{
    return Environment{[]() -> QCoro::Task<ServerAddress> {
                           auto retrieving = retrieveIPAddress();
                           co_return co_await std::move(retrieving);
                       },
                       &AppConstants::getRandomPort,
                       [](std::chrono::milliseconds pause) -> QCoro::Task<> { co_await QCoro::sleepFor(pause); }};
}

ServerCubit::ServerCubit(std::shared_ptr<FileService> files, std::shared_ptr<NetworkDiscovery> discovery,
                         std::shared_ptr<WebSocketServer> webSocketServer, std::shared_ptr<VideoServer> videoServer,
                         std::shared_ptr<ServerStateStorage> storage, Environment environment)
    : BaseCubit(ServerState{}),
      files_(std::move(files)),
      discovery_(std::move(discovery)),
      webSocketServer_(std::move(webSocketServer)),
      videoServer_(std::move(videoServer)),
      storage_(std::move(storage)),
      environment_(std::move(environment))
{
}

bool ServerCubit::isVideoFile(const QString& path) { return tavlin::isVideoFile(path); }

QCoro::Task<> ServerCubit::init(ErrorCallback onError)
{
    // Published before reading storage, so the status is loaded even when no record was saved.
    publish({.status = StateStatus::loaded});
    auto restoring = safeAction([this, onError]() -> QCoro::Task<> {
        auto reading = storage_->getState();
        const std::optional<ServerStateStoreModel> record = co_await std::move(reading);
        if (!record)
            co_return;
        publish({.currentDirectory = record->currentDirectory});
        // Reads the directory back from the published state; with no saved folder, neither the
        // picking nor the start happens.
        if (!state().currentDirectory)
            co_return;
        auto picking = pickVideoDirectory(state().currentDirectory);
        co_await std::move(picking);
        // The server is started only when the record says it was running when the state was saved.
        if (record->launched) {
            auto starting = start(onError);
            co_await std::move(starting);
        }
    });
    co_await std::move(restoring);
}

QCoro::Task<> ServerCubit::start(ErrorCallback onError)
{
    auto starting = safeAction([this, onError]() -> QCoro::Task<> {
        // Starting without a folder reports missingFolderMessage through onError and returns,
        // leaving the status and serverRunning unchanged.
        if (!state().currentDirectory) {
            if (onError)
                onError(QString::fromLatin1(missingFolderMessage));
            co_return;
        }
        publish({.status = StateStatus::refresh});
        // The port is chosen before the address is retrieved, and both go to the endpoint and to
        // the advertisement.
        const int port = environment_.randomPort();
        auto retrieving = environment_.retrieveAddress();
        serverAddress_ = co_await std::move(retrieving);
        // Callbacks capture a weak reference, so a connect or disconnect that arrives after the
        // cubit is destroyed does nothing.
        std::weak_ptr<ServerCubit> weak = weak_from_this();
        auto listening = webSocketServer_->start(
            serverAddress_->address, port,
            [weak](const std::shared_ptr<ClientModule>& m) {
                if (auto self = weak.lock())
                    self->clientConnect(m);
            },
            [weak](const std::shared_ptr<ClientModule>& m) {
                if (auto self = weak.lock())
                    self->clientDisconnect(m);
            });
        co_await std::move(listening);
        auto advertising = discovery_->startBroadcasting(*serverAddress_, port);
        co_await std::move(advertising);
        // serverRunning becomes true only after both listening and advertising have completed.
        publish({.status = StateStatus::loaded, .serverRunning = true});
    });
    co_await std::move(starting);
    // The store write and the video server launch run after the guarded action whatever path it
    // took; startVideoServer itself returns at once without a folder or a registration.
    updateStore();
    auto launching = startVideoServer(serverAddress_);
    co_await std::move(launching);
}

QCoro::Task<> ServerCubit::stop()
{
    publish({.status = StateStatus::refresh});
    // All three run at once; the first failure is passed on once all have finished.
    auto endpoint = webSocketServer_->stop();
    auto advertisement = discovery_->stopBroadcasting();
    auto proxy = videoServer_->stop();
    std::exception_ptr failure;
    // Awaited in list order, so "first" means first in this list: if the endpoint and the proxy
    // both fail, the endpoint's exception is the one rethrown.
    for (QCoro::Task<>* task : {&endpoint, &advertisement, &proxy}) {
        try {
            co_await std::move(*task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // On failure the state stays at refresh, and neither serverRunning nor the store is updated.
    if (failure)
        std::rethrow_exception(failure);
    publish({.status = StateStatus::loaded, .serverRunning = false});
    updateStore();
}

QCoro::Task<> ServerCubit::pickVideoDirectory(std::optional<QString> path)
{
    auto picking = safeAction([this, path]() -> QCoro::Task<> {
        publish({.status = StateStatus::refresh});
        // A given path skips asking files_; if asking yields no folder, only the status returns to
        // loaded.
        std::optional<QString> folder = path;
        if (!folder) {
            auto asking = files_->getDirectoryPath();
            folder = co_await std::move(asking);
        }
        publish({.status = StateStatus::loaded});
        if (!folder)
            co_return;
        publish({.currentDirectory = folder});
        auto listing = files_->getFilesByDirectory(*folder);
        const QList<FolderEntry> entries = co_await std::move(listing);
        QList<FolderEntry> videos;
        for (const FolderEntry& entry : entries) {
            if (isVideoFile(entry.path))
                videos.append(entry);
        }
        // videoFiles is reset to no list, so any getFiles caller waits until refreshVideoFiles
        // publishes the new one.
        publish({.files = videos, .videoFiles = std::optional<QList<VideoFileModel>>()});
    });
    co_await std::move(picking);
    // Runs after the guarded action regardless of its outcome, so refreshing uses whatever files
    // list the state now holds.
    updateStore();
    auto refreshing = refreshVideoFiles();
    co_await std::move(refreshing);
    auto launching = startVideoServer(serverAddress_);
    co_await std::move(launching);
}

QCoro::Task<> ServerCubit::refreshVideoFiles()
{
    QList<VideoFileModel> records;
    publish({.recognizeFiles = true});
    // Iterates over a copy, so publishes made while awaiting each entry cannot change the list
    // being walked.
    const QList<FolderEntry> entries = state().files;
    for (const FolderEntry& entry : entries) {
        auto building = safeAction([&records, entry]() -> QCoro::Task<> {
            // Entries for which no record can be built are skipped, so records may be shorter than
            // the file list.
            if (auto record = VideoFileExtension::videoFile(entry))
                records.append(*record);
            co_return;
        });
        co_await std::move(building);
    }
    // Records are published once, together with clearing recognizeFiles, so a reader never sees a
    // partly built list.
    publish({.videoFiles = std::optional<QList<VideoFileModel>>(records), .recognizeFiles = false});
}

QCoro::Task<> ServerCubit::startVideoServer(std::optional<ServerAddress> address)
{
    // Both a folder and a discovery registration are needed, since the registration's id is passed
    // to the video server.
    if (!state().currentDirectory || !discovery_->registration())
        co_return;
    std::weak_ptr<ServerCubit> weak = weak_from_this();
    auto launching = videoServer_->start(*state().currentDirectory,
                                         address ? address->dotted() : QStringLiteral("0.0.0.0"),
                                         VideoServer::defaultPort, discovery_->registration()->id(),
                                         [weak](const QString& link) {
                                             if (auto self = weak.lock())
                                                 self->linkHandler(link);
                                         });
    co_await std::move(launching);
}

void ServerCubit::linkHandler(const QString& link) { publish({.linkToVideo = std::optional<QString>(link)}); }

void ServerCubit::updateStore()
{
    // Not awaited: the write completes in the background and absorbs its own failures.
    storage_->saveState(ServerStateStoreModel{state().serverRunning, state().currentDirectory});
}

void ServerCubit::clientConnect(const std::shared_ptr<ClientModule>& module)
{
    // The whole session list is re-read from the endpoint on each connect rather than appending
    // module.
    publish({.clientModules = webSocketServer_->clientModules()});
    std::weak_ptr<ServerCubit> weak = weak_from_this();
    module->setServerHandlers(
        [weak]() -> QCoro::Task<std::optional<QList<VideoFileModel>>> {
            auto self = weak.lock();
            if (!self)
                co_return std::nullopt;
            auto waiting = self->getFiles();
            co_return co_await std::move(waiting);
        },
        [weak]() -> QCoro::Task<std::optional<QString>> {
            auto self = weak.lock();
            if (!self)
                co_return std::nullopt;
            auto waiting = self->setServerHandlers();
            co_return co_await std::move(waiting);
        },
        [weak] {
            if (auto self = weak.lock())
                self->moduleUpdated();
        });
}

void ServerCubit::clientDisconnect(const std::shared_ptr<ClientModule>&)
{
    // The session list is re-read after a disconnect, and uniqueKey is set to a freshly made token
    // in the same publish.
    publish({.clientModules = webSocketServer_->clientModules(), .uniqueKey = std::optional<IdentityToken>(IdentityToken())});
}

void ServerCubit::moduleUpdated() { publish({.uniqueKey = std::optional<IdentityToken>(IdentityToken())}); }

QCoro::Task<std::optional<QList<VideoFileModel>>> ServerCubit::getFiles()
{
    // Holds a strong reference for the whole wait, so the cubit outlives the loop even if its
    // other owners let go.
    const auto self = shared_from_this();
    // Polls every handlerPollInterval with no time limit; until a folder's files are recognized,
    // the caller keeps waiting.
    while (!state().videoFiles) {
        auto pausing = environment_.sleep(handlerPollInterval);
        co_await std::move(pausing);
    }
    std::optional<QList<VideoFileModel>> files = state().videoFiles;
    co_return files;
}

QCoro::Task<std::optional<QString>> ServerCubit::setServerHandlers()
{
    const auto self = shared_from_this();
    // Waits the same way for the link that linkHandler publishes once the video server reports it.
    while (!state().linkToVideo) {
        auto pausing = environment_.sleep(handlerPollInterval);
        co_await std::move(pausing);
    }
    std::optional<QString> link = state().linkToVideo;
    co_return link;
}

} // namespace tavlin
