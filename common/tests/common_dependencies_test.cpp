/*
 * Tests the preference store and the common dependency setup. PreferenceStore::loadFile reads an
 * INI file once and gives nullopt for absent keys. configureCommonDependencies loads the
 * application settings from the XDG config folder into a store registered with locatorCommon,
 * alongside a TokenService that yields a new object per lookup. A settings path that cannot be
 * read fails the setup and leaves nothing registered.
 */
#include "common/src/di/common_dependencies.h"
#include "common/src/services/preferences/preference_store.h"
#include "common/src/services/token_service.h"
#include "common/testing/run_task.h"
#include "common/testing/test_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testing::runTask;
using testing::ScopedEnv;

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_TRUE in a void helper ends only this function, so the calling test carries on after a
    // failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

TEST(PreferenceStoreTest, ReadsTheThreeKeysAsStoredAndNothingForMissingOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.conf");
    writeFile(path, "[General]\ntheme=dark\nlocale=xx\n");
    const auto store = runTask(PreferenceStore::loadFile(path));
    EXPECT_EQ(store->getString("theme"), QStringLiteral("dark"));
    EXPECT_EQ(store->getString("locale"), QStringLiteral("xx"));
    EXPECT_EQ(store->getString("fonts"), std::nullopt);
}

TEST(PreferenceStoreTest, ValuesAreReadOnceAtLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.conf");
    writeFile(path, "[General]\ntheme=dark\n");
    const auto store = runTask(PreferenceStore::loadFile(path));
    writeFile(path, "[General]\ntheme=light\n");
    EXPECT_EQ(store->getString("theme"), QStringLiteral("dark"));
}

class CommonDependenciesTest : public ::testing::Test {
protected:
    // Resetting before and after keeps one test's registrations out of the next.
    CommonDependenciesTest() { locatorCommon.reset(); }
    ~CommonDependenciesTest() override { locatorCommon.reset(); }

    QTemporaryDir config;
    // Declared after config, so the folder exists before XDG_CONFIG_HOME points at it, and the
    // variable is restored before the folder is deleted.
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().toUtf8()};
    QString settingsPath() const { return config.path() + "/com.zu.rk/tavlin_server_home_gui_tester.conf"; }
};

TEST_F(CommonDependenciesTest, RegistersThePreferenceStoreFromTheApplicationSettings)
{
    writeFile(settingsPath(), "[General]\nfonts=Inter\n");
    ServiceRegistry* registry = runTask(configureCommonDependencies());
    EXPECT_EQ(registry, &locatorCommon);
    const auto store = locatorServer.get<PreferenceStore>();
    EXPECT_EQ(store->getString("fonts"), QStringLiteral("Inter"));
    EXPECT_EQ(locatorCommon.get<PreferenceStore>(), store);
    // Two lookups give different objects, so the registration hands out a new TokenService each
    // time.
    EXPECT_NE(locatorCommon.get<TokenService>(), locatorCommon.get<TokenService>());
}

TEST_F(CommonDependenciesTest, EmptyStoreWhenNoSettingsExist)
{
    runTask(configureCommonDependencies());
    EXPECT_EQ(locatorCommon.get<PreferenceStore>()->getString("theme"), std::nullopt);
}

TEST_F(CommonDependenciesTest, UnreadableSettingsFailAndRegisterNothing)
{
    // A folder where the settings file should be cannot be read as settings.
    QDir().mkpath(settingsPath());
    EXPECT_THROW(runTask(configureCommonDependencies()), std::runtime_error);
    EXPECT_FALSE(locatorCommon.isRegistered<PreferenceStore>());
    EXPECT_FALSE(locatorCommon.isRegistered<TokenService>());
}

} // namespace
} // namespace tavlin
