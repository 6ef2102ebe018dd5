/*
 * Tests the server-state repository against a real box file in the Documents folder. Each test
 * starts from a reset HiveStore, an emptied Documents folder and a finished HiveManager initDB,
 * and the destructor resets the store again so no test sees a box another test opened. The cases
 * cover the names derived from the record type, the order and persistence of saves, the handling
 * of a box that cannot be decoded, and how the repository is wired into the registries.
 */
#include "common/src/di/service_registry.h"
#include "common/testing/captured_log.h"
#include "common/testing/run_task.h"
#include "tavlin_server_home_gui_package/src/di/server_dependencies.h"
#include "tavlin_server_home_gui_package/src/hive/frame_codec.h"
#include "tavlin_server_home_gui_package/src/hive/hive_manager.h"
#include "tavlin_server_home_gui_package/src/hive/hive_store.h"
#include "tavlin_server_home_gui_package/src/hive/server_state_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::runTask;

// The repository as the program uses it: store in the (test) user's Documents folder.
class ServerStateStorageTest : public ::testing::Test {
protected:
    ServerStateStorageTest()
    {
        // The store is reset before the folder is deleted so that no box kept from an earlier test
        // survives the wipe; initDB then recreates the folder, which the first test checks.
        hive::HiveStore::instance().reset();
        QDir(documents()).removeRecursively();
        runTask(HiveManager().initDB());
    }
    ~ServerStateStorageTest() override { hive::HiveStore::instance().reset(); }

    static QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
    // The box file is the box name plus ".hive", and the undecodable-box test writes its frame
    // straight to this path.
    static QString boxPath() { return documents() + "/serverstatestoremodel.hive"; }
};

TEST_F(ServerStateStorageTest, InitCreatesTheDocumentsFolderAndNamesFollowTheRecordType)
{
    EXPECT_TRUE(QFileInfo(documents()).isDir());
    ServerStateStorage storage;
    EXPECT_EQ(storage.boxName(), "serverstatestoremodel");
    EXPECT_EQ(storage.key(), "key_serverstatestoremodel");
}

TEST_F(ServerStateStorageTest, FirstRunGivesNoneThenSavedRecordsInCallOrder)
{
    {
        ServerStateStorage storage;
        EXPECT_EQ(runTask(storage.getState()), std::nullopt);
        // Saves started before any is awaited still land in call order.
        auto first = storage.saveState({true, QStringLiteral("/v/ä")});
        auto second = storage.saveState({false, QStringLiteral("/v/ä")});
        auto third = storage.saveState({true, std::nullopt});
        runTask(std::move(third));
        runTask(std::move(first));
        runTask(std::move(second));
        EXPECT_EQ(runTask(storage.getState()), (ServerStateStoreModel{true, std::nullopt}));
    }
    // A fresh storage reads the same file, which shows the record outlived the first instance.
    ServerStateStorage nextRun;
    EXPECT_EQ(runTask(nextRun.getState()), (ServerStateStoreModel{true, std::nullopt}));
}

TEST_F(ServerStateStorageTest, UndecodableBoxLogsEveryCallAndIsNeverRewritten)
{
    // A frame with a correct checksum whose value kind this program does not know.
    const QByteArray body = QByteArray::fromHex("01196b65795f736572766572737461746573746f72656d6f64656c0500");
    hive::BinaryWriter frame;
    // The length field counts the whole frame: 4 bytes of length, the body, and 4 bytes of
    // checksum. The 29-byte body gives 37.
    frame.writeUint32(static_cast<std::uint32_t>(body.size() + 8));
    frame.writeBytes(body);
    // The checksum covers the length and the body written so far, so the frame passes the check
    // and fails only when its value is decoded.
    frame.writeUint32(hive::crc32Of(frame.bytes()));
    {
        QFile f(boxPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(frame.bytes());
    }

    // The log is captured before the storage exists, so every error from the three calls below is
    // counted.
    CapturedLog log;
    ServerStateStorage storage;
    EXPECT_EQ(runTask(storage.getState()), std::nullopt);
    EXPECT_EQ(runTask(storage.getState()), std::nullopt);
    runTask(storage.saveState({true, QStringLiteral("/x")}));
    const QList<QByteArray> entries = log.entries();
    // Two reads and one save make three entries, so the failure is reported on every call and not
    // just the first.
    ASSERT_EQ(entries.size(), 3);
    for (const QByteArray& entry : entries) {
        EXPECT_TRUE(entry.startsWith("\x1b[38;5;196m[E]\x1b[0m  Error Absorbed Parsed Call  ERROR: Cannot open box "
                                     "serverstatestoremodel"))
            << entry.toStdString();
        EXPECT_TRUE(entry.contains("Unknown value kind 5")) << entry.toStdString();
    }
    QFile f(boxPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file still holds exactly the hand-made frame, so the failed save neither overwrote nor
    // repaired it.
    EXPECT_EQ(f.readAll(), frame.bytes());
}

TEST_F(ServerStateStorageTest, RegistryHasOneLazilyBuiltRepositoryAndTheManager)
{
    // The registry is reset so the check for lazy construction sees a fresh registry, and it is
    // reset again at the end so later tests do not inherit it.
    locatorServer.reset();
    runTask(configureServerDependencies());
    EXPECT_FALSE(locatorServer.isConstructed<ServerStateStorage>());
    const auto storage = locatorServer.get<ServerStateStorage>();
    // locatorCommon hands back the same instance as locatorServer, so the two names share one
    // repository.
    EXPECT_EQ(locatorCommon.get<ServerStateStorage>(), storage);
    EXPECT_EQ(locatorServer.get<HiveManager>(), locatorServer.get<HiveManager>());
    locatorServer.reset();
}

} // namespace
} // namespace tavlin
