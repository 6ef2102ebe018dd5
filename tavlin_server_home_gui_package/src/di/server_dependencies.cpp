/*
 * Fills the package's service locator and returns it from a coroutine that awaits nothing. Most
 * types are registered as factories, so every get builds a fresh instance. HiveManager is a single
 * instance built while this function runs, and ServerStateStorage is built on first request.
 * Factories look up their own dependencies only when they are called, so the order of registration
 * within this function does not matter.
 */
#include "server_dependencies.h"

#include "tavlin_server_home_gui_package/src/core/example/example_bloc.h"
#include "tavlin_server_home_gui_package/src/core/server_cli/server_service.h"
#include "tavlin_server_home_gui_package/src/core/server_gui/client_module_cubit.h"
#include "tavlin_server_home_gui_package/src/core/server_gui/server_cubit.h"
#include "tavlin_server_home_gui_package/src/core/example/example_cubit.h"
#include "tavlin_server_home_gui_package/src/hive/hive_manager.h"
#include "tavlin_server_home_gui_package/src/hive/server_state_storage.h"
#include "tavlin_server_home_gui_package/src/services/file_service/file_service.h"
#include "tavlin_server_home_gui_package/src/services/network_discovery/network_discovery.h"
#include "tavlin_server_home_gui_package/src/services/scripts/script_service.h"
#include "tavlin_server_home_gui_package/src/services/video/video_server.h"
#include "tavlin_server_home_gui_package/src/services/web_rtc/web_rtc_service.h"
#include "tavlin_server_home_gui_package/src/services/web_socket_server/web_socket_server.h"

namespace tavlin {

QCoro::Task<ServiceRegistry*> configureServerDependencies()
{
    locatorServer.registerFactory<ExampleBloc>([] { return std::make_shared<ExampleBloc>(); });
    locatorServer.registerFactory<ExampleCubit>([] { return std::make_shared<ExampleCubit>(); });
    locatorServer.registerFactory<ClientModuleCubit>([] { return std::make_shared<ClientModuleCubit>(); });
    locatorServer.registerFactory<FileService>([] { return std::make_shared<FileService>(); });
    locatorServer.registerFactory<NetworkDiscovery>([] {
        return std::make_shared<NetworkDiscovery>(QString::fromLatin1(NetworkDiscovery::defaultServiceType),
                                                  QString::fromLatin1(NetworkDiscovery::defaultServiceName),
                                                  QString::fromLatin1(NetworkDiscovery::defaultServerCode));
    });
    locatorServer.registerFactory<ScriptService>([] { return std::make_shared<ScriptService>(); });
    locatorServer.registerFactory<WebRtcService>([] { return std::make_shared<WebRtcService>(); });
    locatorServer.registerFactory<WebSocketServer>([] { return std::make_shared<WebSocketServer>(); });
    // Built here at registration time rather than on first use, unlike every other entry in this
    // function.
    locatorServer.registerSingleton<HiveManager>(std::make_shared<HiveManager>());
    // Created by the first get and handed out again afterwards, which is how several controllers
    // end up sharing one store.
    locatorServer.registerLazySingleton<ServerStateStorage>([] { return std::make_shared<ServerStateStorage>(); });
    locatorServer.registerFactory<ServerService>([] {
        locatorServer.get<NetworkDiscovery>();
        return std::make_shared<ServerService>();
    });
    // ScriptService is a factory, so each video proxy receives its own new script service.
    locatorServer.registerFactory<VideoServer>([] { return std::make_shared<VideoServer>(locatorServer.get<ScriptService>()); });
    // Each controller gets new services of its own and the one shared store.
    locatorServer.registerFactory<ServerCubit>([] {
        // C++ leaves the order in which these arguments are evaluated unspecified; each lookup
        // builds or returns its instance independently, so that order has no effect.
        return std::make_shared<ServerCubit>(locatorServer.get<FileService>(), locatorServer.get<NetworkDiscovery>(),
                                             locatorServer.get<WebSocketServer>(), locatorServer.get<VideoServer>(),
                                             locatorServer.get<ServerStateStorage>());
    });
    // The pointer refers to the same locatorServer that the factories resolve through when they
    // are called later.
    co_return &locatorServer;
}

} // namespace tavlin
