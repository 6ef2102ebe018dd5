/*
 * Tests the start-up sequence, its default step list, the full start-up through simulateLoading,
 * and AppLoader. The fixture points the XDG cache and config homes into a temporary directory, so
 * the log file and preference file land there and tests can break them on purpose, and it resets
 * locatorCommon before and after each test. recording builds steps that add their name to a shared
 * vector, which lets a test see which steps ran and in what order.
 */
#include "common/src/di/service_registry.h"
#include "common/src/services/preferences/preference_store.h"
#include "common/src/utils/logger/logger.h"
#include "common/testing/captured_log.h"
#include "common/testing/run_task.h"
#include "common/testing/test_environment.h"
#include "tavlin_server_home_gui_package/src/app_loader/app_loader.h"
#include "tavlin_server_home_gui_package/src/app_loader/startup_sequence.h"
#include "tavlin_server_home_gui_package/src/core/example/example_bloc.h"
#include "tavlin_server_home_gui_package/src/core/example/example_cubit.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::runTask;
using testing::ScopedEnv;

class StartupSequenceTest : public ::testing::Test {
protected:
    StartupSequenceTest() { locatorCommon.reset(); }
    ~StartupSequenceTest() override { locatorCommon.reset(); }

    // home is declared first so that its path exists when the two ScopedEnv members are built from
    // it.
    QTemporaryDir home;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", (home.path() + "/cache").toUtf8()};
    ScopedEnv configHome{"XDG_CONFIG_HOME", (home.path() + "/config").toUtf8()};
    CapturedLog log;

    // order is captured by reference and must outlive the sequence; runTask finishes each sequence
    // before the test's vector goes out of scope.
    StartupStep recording(const QString& name, std::vector<QString>& order, bool fails = false)
    {
        return {name, [name, &order, fails]() -> QCoro::Task<> {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                    // The name is recorded before the throw, so a failing step still shows up in
                    // order.
                    order.push_back(name);
                    if (fails)
                        throw std::runtime_error("step broke");
                }};
    }
};

TEST_F(StartupSequenceTest, StepsRunOneAfterAnotherInOrder)
{
    std::vector<QString> order;
    runTask(runStartupSequence({recording("a", order), recording("b", order), recording("c", order)}));
    EXPECT_EQ(order, (std::vector<QString>{"a", "b", "c"}));
}

TEST_F(StartupSequenceTest, FailingStepStopsTheSequenceAndIsLogged)
{
    std::vector<QString> order;
    // Step c never runs, and the step's own runtime_error reaches the caller after one error entry
    // that names the step.
    EXPECT_THROW(runTask(runStartupSequence({recording("a", order), recording("b", order, true), recording("c", order)})),
                 std::runtime_error);
    EXPECT_EQ(order, (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(log.entries(), QList<QByteArray>{"\x1b[38;5;196m[E]\x1b[0m  Start-up stopped at step b  ERROR: step broke"});
}

TEST_F(StartupSequenceTest, DefaultStepsAreTheProgramsOrder)
{
    std::vector<QString> names;
    for (const StartupStep& step : defaultStartupSteps())
        names.push_back(step.name);
    // These names are compared as an ordered list, so reordering or renaming any default step
    // breaks this test.
    EXPECT_EQ(names, (std::vector<QString>{"ensureToolkitInitialized", "checkAppRunningInstance", "configureFileOutput",
                                           "configureCommonDependencies", "configureServerDependencies",
                                           "HiveManager.initDB", "windowManager.ensureInitialized",
                                           "SystemTrayService.init", "WindowManagerService.init",
                                           "LaunchAtStartupService.init"}));
}

TEST_F(StartupSequenceTest, FullStartUpConfiguresTheLogFileAndBothRegistryGroups)
{
    runTask(simulateLoading());
    EXPECT_EQ(Logger::instance().fileOutputPath(),
              home.path() + "/cache/com.zu.rk/tavlin_server_home_gui_tester/app_logs.txt");
    EXPECT_TRUE(locatorServer.isRegistered<PreferenceStore>());
    EXPECT_TRUE(locatorCommon.isRegistered<ExampleCubit>());
    EXPECT_TRUE(locatorCommon.isRegistered<ExampleBloc>());
}

TEST_F(StartupSequenceTest, UnusableLogFolderDoesNotStopStartUp)
{
    // A plain file where the cache folder should be makes the log folder impossible to create;
    // start-up still finishes without file output.
    QFile blocker(home.path() + "/cache");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runTask(simulateLoading());
    EXPECT_FALSE(Logger::instance().hasFileOutput());
    EXPECT_TRUE(locatorCommon.isRegistered<ExampleCubit>());
}

TEST_F(StartupSequenceTest, UnreadablePreferencesStopStartUpBeforeTheServerGroup)
{
    // A directory at the preference file's path makes the preferences unreadable, so start-up
    // throws and ExampleCubit is never registered.
    QDir().mkpath(home.path() + "/config/com.zu.rk/tavlin_server_home_gui_tester.conf");
    EXPECT_THROW(runTask(simulateLoading()), std::runtime_error);
    EXPECT_FALSE(locatorCommon.isRegistered<ExampleCubit>());
}

TEST_F(StartupSequenceTest, LoaderLeavesTheSplashOnceEvenWhenStartUpFails)
{
    QDir().mkpath(home.path() + "/config/com.zu.rk/tavlin_server_home_gui_tester.conf");
    AppLoader loader;
    QSignalSpy started(&loader, &AppLoader::startedChanged);
    loader.load();
    // The second load must not start another run, so startedChanged fires only once even though
    // start-up fails.
    loader.load(); // start-up runs once per process
    // The signal may already have fired during load(), so the test waits only when it has not.
    if (started.count() == 0) {
        ASSERT_TRUE(started.wait(5000));
    }
    EXPECT_TRUE(loader.started());
    // Events are processed for a while longer so that a late second emission from the repeated
    // load would show in the count.
    testing::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(started.count(), 1);
}

} // namespace
} // namespace tavlin
