#include "server_dependencies.h"

#include "tavlin_server_home_gui_package/src/core/example/example_bloc.h"
#include "tavlin_server_home_gui_package/src/core/example/example_cubit.h"

namespace tavlin {

QCoro::Task<ServiceRegistry*> configureServerDependencies()
{
    locatorServer.registerFactory<ExampleBloc>([] { return std::make_shared<ExampleBloc>(); });
    locatorServer.registerFactory<ExampleCubit>([] { return std::make_shared<ExampleCubit>(); });
    co_return &locatorServer;
}

} // namespace tavlin
