/*
 * Checks ServiceRegistry's kinds of entry per type: a factory run at every lookup, a given
 * singleton, a lazy singleton built at its first lookup, and a singleton awaited from a coroutine
 * at registration. It also checks that failures leave no entry and duplicates are refused, that a
 * failed lookup names the type, and that the process-wide registry is one object under every name.
 */
#include "common/src/di/service_registry.h"
#include "common/testing/run_task.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testing::runTask;

struct Widget {
    int id = 0;
};
struct Gadget {};
struct Missing {};

class ServiceRegistryTest : public ::testing::Test {
protected:
    ServiceRegistry registry;
    int constructed = 0;
    // Counts constructions and stamps each Widget with the count, so the first one built has id 1
    // and the second id 2.
    ServiceRegistry::Factory<Widget> makeWidget = [this] { return std::make_shared<Widget>(Widget{++constructed}); };
};

TEST_F(ServiceRegistryTest, FactoryGivesANewObjectAtEveryLookup)
{
    registry.registerFactory<Widget>(makeWidget);
    EXPECT_EQ(constructed, 0);
    const auto a = registry.get<Widget>();
    const auto b = registry.get<Widget>();
    EXPECT_NE(a, b);
    EXPECT_EQ(constructed, 2);
}

TEST_F(ServiceRegistryTest, SingletonGivesTheRegisteredObject)
{
    auto widget = std::make_shared<Widget>();
    registry.registerSingleton<Widget>(widget);
    EXPECT_EQ(registry.get<Widget>(), widget);
    EXPECT_EQ(registry.get<Widget>(), widget);
}

TEST_F(ServiceRegistryTest, LazySingletonIsBuiltAtTheFirstLookupOnly)
{
    registry.registerLazySingleton<Widget>(makeWidget);
    EXPECT_EQ(constructed, 0);
    EXPECT_FALSE(registry.isConstructed<Widget>());
    const auto a = registry.get<Widget>();
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(registry.get<Widget>(), a);
    EXPECT_EQ(constructed, 1);
}

// Suspends before yielding id 99, so registration has to really wait for the result.
QCoro::Task<std::shared_ptr<Widget>> slowWidget()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return std::make_shared<Widget>(Widget{99});
}

QCoro::Task<std::shared_ptr<Widget>> failingWidget()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("cannot load");
}

TEST_F(ServiceRegistryTest, PreResolvedEntryIsAwaitedOnceThenAlwaysTheSameObject)
{
    runTask(registry.registerSingletonAsync<Widget>(slowWidget));
    // Once runTask returns, the entry already holds id 99 and lookups do not wait.
    const auto a = registry.get<Widget>();
    EXPECT_EQ(a->id, 99);
    EXPECT_EQ(registry.get<Widget>(), a);
}

TEST_F(ServiceRegistryTest, FailingAsyncConstructorLeavesNoEntry)
{
    EXPECT_THROW(runTask(registry.registerSingletonAsync<Widget>(failingWidget)), std::runtime_error);
    // The constructor's exception passes through runTask, and no entry is left for Widget.
    EXPECT_FALSE(registry.isRegistered<Widget>());
}

TEST_F(ServiceRegistryTest, LookupWithoutEntryNamesTheType)
{
    try {
        registry.get<Missing>();
        FAIL() << "lookup succeeded";
    } catch (const RegistryError& e) {
        // The message carries the demangled type name, anonymous namespace included.
        EXPECT_NE(std::string(e.what()).find("tavlin::(anonymous namespace)::Missing"), std::string::npos) << e.what();
    }
}

TEST_F(ServiceRegistryTest, SecondEntryForATypeIsRefused)
{
    registry.registerFactory<Widget>(makeWidget);
    EXPECT_THROW(registry.registerSingleton<Widget>(std::make_shared<Widget>()), RegistryError);
    EXPECT_THROW(runTask(registry.registerSingletonAsync<Widget>(slowWidget)), RegistryError);
}

TEST_F(ServiceRegistryTest, FactoryLooksUpItsDependenciesWhenItRuns)
{
    registry.registerFactory<Widget>(makeWidget);
    // This factory looks up Widget each time it runs, so two Gadget lookups build two Widgets.
    registry.registerFactory<Gadget>([this] {
        registry.get<Widget>();
        return std::make_shared<Gadget>();
    });
    registry.get<Gadget>();
    registry.get<Gadget>();
    EXPECT_EQ(constructed, 2);
}

TEST(ProcessRegistryTest, BothNamesAreTheSameRegistry)
{
    EXPECT_EQ(&locatorCommon, &locatorServer);
    EXPECT_EQ(&locatorCommon, &ServiceRegistry::instance());
    // Cleared both before and after, since the process-wide registry outlives the test.
    locatorCommon.reset();
    locatorCommon.registerSingleton<Widget>(std::make_shared<Widget>());
    locatorServer.registerSingleton<Gadget>(std::make_shared<Gadget>());
    EXPECT_EQ(locatorServer.get<Widget>(), locatorCommon.get<Widget>());
    EXPECT_EQ(locatorCommon.get<Gadget>(), locatorServer.get<Gadget>());
    locatorCommon.reset();
}

} // namespace
} // namespace tavlin
