/*
 * Builds the ordered list of named start-up steps and runs them one after another as coroutines.
 * The first failure is logged with the step's name and rethrown, so later steps never run. The two
 * dependency-registration steps come before the store step, which fetches HiveManager from
 * locatorServer, and that order must hold. Several steps currently complete at once.
 */
#include "startup_sequence.h"

#include "common/src/base/error_text.h"
#include "common/src/di/common_dependencies.h"
#include "common/src/utils/logger/logger.h"
#include "tavlin_server_home_gui_package/src/di/server_dependencies.h"
#include "tavlin_server_home_gui_package/src/hive/hive_manager.h"

#include <QCoreApplication>

#include <stdexcept>

namespace tavlin {

namespace {

QCoro::Task<> ensureToolkitInitialized()
{
    // Throwing here stops the sequence at its first step, before logging or dependencies are
    // configured.
    if (!QCoreApplication::instance())
        throw std::logic_error("The application object must exist before start-up");
    co_return;
}

// Steps whose facilities arrive with later work; each keeps its place in the order.
QCoro::Task<> checkAppRunningInstance() { co_return; }
QCoro::Task<> initWindowManager() { co_return; }
QCoro::Task<> initSystemTray() { co_return; }
QCoro::Task<> initCloseToHide() { co_return; }
QCoro::Task<> initLaunchAtStartup() { co_return; }

QCoro::Task<> configureLogFile()
{
    configureFileOutput();
    co_return;
}

QCoro::Task<> registerCommonGroup() { co_await configureCommonDependencies(); }
QCoro::Task<> registerServerGroup() { co_await configureServerDependencies(); }

// Depends on the server group registered two steps earlier, which is why it follows
// configureServerDependencies in the list.
QCoro::Task<> initBoxStore() { co_await locatorServer.get<HiveManager>()->initDB(); }

} // namespace

std::vector<StartupStep> defaultStartupSteps()
{
    // These names are what the failure log shows, and some differ from the function they run; for
    // example, configureLogFile runs under "configureFileOutput".
    return {
        {QStringLiteral("ensureToolkitInitialized"), ensureToolkitInitialized},
        {QStringLiteral("checkAppRunningInstance"), checkAppRunningInstance},
        {QStringLiteral("configureFileOutput"), configureLogFile},
        {QStringLiteral("configureCommonDependencies"), registerCommonGroup},
        {QStringLiteral("configureServerDependencies"), registerServerGroup},
        {QStringLiteral("HiveManager.initDB"), initBoxStore},
        {QStringLiteral("windowManager.ensureInitialized"), initWindowManager},
        {QStringLiteral("SystemTrayService.init"), initSystemTray},
        {QStringLiteral("WindowManagerService.init"), initCloseToHide},
        {QStringLiteral("LaunchAtStartupService.init"), initLaunchAtStartup},
    };
}

QCoro::Task<> runStartupSequence(std::vector<StartupStep> steps)
{
    for (const StartupStep& step : steps) {
        // Capturing the exception lets the logging and rethrow happen after the handler has ended,
        // and the same exception object still reaches the caller.
        std::exception_ptr failure;
        try {
            co_await step.run();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logger.e(QStringLiteral("Start-up stopped at step %1").arg(step.name), failure);
            std::rethrow_exception(failure);
        }
    }
}

QCoro::Task<> simulateLoading()
{
    // Start-up is just the default steps run through the sequence, so any step failure propagates
    // out of here.
    auto sequence = runStartupSequence(defaultStartupSteps());
    co_await std::move(sequence);
}

} // namespace tavlin
