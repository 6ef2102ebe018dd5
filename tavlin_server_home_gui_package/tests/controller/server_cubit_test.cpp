// The controller's operations as sequences of published snapshots, with its real services; only
// the folder dialog, the address probes and the DNS-SD responder are stood in for.
#include "common/src/di/service_registry.h"
#include "common/src/services/device_info/device_info_service.h"
#include "common/testing/captured_log.h"
#include "common/testing/run_task.h"
#include "common/testing/test_environment.h"
#include "tavlin_server_home_gui_package/src/core/server_gui/server_cubit.h"
#include "tavlin_server_home_gui_package/src/hive/hive_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::runTask;
using testing::waitUntil;

// Registrar whose registerService succeeds with a fresh registration id unless refuse is set, in
// which case it throws.
class FakeRegistrar : public DnsSdRegistrar {
public:
    void setupLogging() override {}
    QCoro::Task<std::shared_ptr<DnsSdRegistration>> registerService(ServiceDescription) override
    {
        if (refuse)
            throw std::runtime_error("Avahi refused the advertisement");
        co_return std::make_shared<DnsSdRegistration>(newRegistrationId());
    }
    QCoro::Task<> unregister(std::shared_ptr<DnsSdRegistration>) override { co_return; }
    // Read on each registration, so a test can set it after the cubit is built and only the
    // advertisement step fails.
    bool refuse = false;
};

// What a snapshot says, in short, for comparing sequences.
struct Shot {
    // The status name after its first dot, e.g. "StateStatus.loaded" gives "loaded" through
    // section('.', 1).
    QString status;
    bool running;
    // The current folder, or "-" when there is none.
    QString folder;
    int files;
    int videos; // -1: none
    bool recognizing;
    bool link;
    int sessions;
    bool operator==(const Shot&) const = default;
};

// Lets gtest print Shot values readably when two sequences differ.
void PrintTo(const Shot& s, std::ostream* os)
{
    *os << "{" << s.status.toStdString() << " run=" << s.running << " dir=" << s.folder.toStdString()
        << " files=" << s.files << " videos=" << s.videos << " recog=" << s.recognizing << " link=" << s.link
        << " sessions=" << s.sessions << "}";
}

class ServerCubitTest : public ::testing::Test {
protected:
    // Each test starts from an empty locator and store, and initDB finishes before any cubit
    // touches storage; folderA holds two video names and one text file, folderB only a text file.
    ServerCubitTest()
    {
        locatorServer.reset();
        hive::HiveStore::instance().reset();
        locatorCommon.registerFactory<DeviceInfoService>([] { return std::make_shared<DeviceInfoService>(); });
        locatorServer.registerFactory<WebRtcService>([] { return std::make_shared<WebRtcService>(); });
        runTask(HiveManager().initDB());
        makeFolder(folderA, {"b.mkv", "a.mp4", "notes.txt"});
        makeFolder(folderB, {"only.txt"});
        cubit = makeCubit();
    }
    // The subscription is cancelled first so teardown appends no more shots; a running server is
    // stopped before the cubit and storage are released, and those go before the store and locator
    // they depend on are reset.
    ~ServerCubitTest() override
    {
        sub.cancel();
        if (cubit && cubit->state().serverRunning)
            runTask(cubit->stop());
        cubit.reset();
        storage.reset();
        hive::HiveStore::instance().reset();
        locatorServer.reset();
    }

    static void makeFolder(const QTemporaryDir& dir, const QStringList& names)
    {
        // Each file gets a few bytes; the tests tell videos from other files by name alone.
        for (const QString& name : names) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write("video bytes");
        }
    }

    std::shared_ptr<ServerCubit> makeCubit()
    {
        // Storage is created once per test, so a second cubit made later reads what the first one
        // saved.
        if (!storage)
            storage = std::make_shared<ServerStateStorage>();
        // The folder dialog counts how often it opens and answers with dialogAnswer, where none
        // means cancelled.
        auto files = std::make_shared<FileService>([this]() -> QCoro::Task<std::optional<QString>> {
            ++dialogs;
            std::optional<QString> chosen = dialogAnswer;
            co_return chosen;
        });
        auto discovery = std::make_shared<NetworkDiscovery>("_http._tcp", "My Qorm (Server)",
                                                            NetworkDiscovery::defaultServerCode, registrar);
        // The script service's folder is the temporary directory.
        auto video = std::make_shared<VideoServer>(std::make_shared<ScriptService>([this] { return temp.path(); }));
        ServerCubit::Environment environment = ServerCubit::Environment::system();
        // Address lookup always yields loopback with no host name, so starting never runs the real
        // network probes.
        environment.retrieveAddress = []() -> QCoro::Task<ServerAddress> {
            co_return ServerAddress{QHostAddress(QHostAddress::LocalHost), std::nullopt};
        };
        auto made = std::make_shared<ServerCubit>(files, discovery, std::make_shared<WebSocketServer>(), video, storage,
                                                  environment);
        // Every published state becomes one Shot; videos is -1 only when videoFiles is none, which
        // tells none apart from an empty list.
        sub = made->listen([this](const ServerState& s) {
            shots.append(Shot{toString(s.status).section('.', 1), s.serverRunning, s.currentDirectory.value_or("-"),
                              static_cast<int>(s.files.size()), s.videoFiles ? static_cast<int>(s.videoFiles->size()) : -1,
                              s.recognizeFiles, s.linkToVideo.has_value(), static_cast<int>(s.clientModules.size())});
        });
        return made;
    }

    std::optional<ServerStateStoreModel> stored()
    {
        // The store keeps its one box open; its in-memory record is what the file says.
        return runTask(storage->getState());
    }

    CapturedLog log;
    QTemporaryDir folderA;
    QTemporaryDir folderB;
    QTemporaryDir temp;
    std::shared_ptr<FakeRegistrar> registrar = std::make_shared<FakeRegistrar>();
    std::shared_ptr<ServerStateStorage> storage;
    std::shared_ptr<ServerCubit> cubit;
    Subscription sub;
    QList<Shot> shots;
    std::optional<QString> dialogAnswer;
    int dialogs = 0;
    QStringList errors;
    // Collects each message the cubit reports through its error callback.
    ServerCubit::ErrorCallback onError = [this](const QString& e) { errors.append(e); };
};

// With no folder, start publishes nothing at all, reports one message, and stores a record that
// says not launched with no folder.
TEST_F(ServerCubitTest, StartWithoutFolderOnlyReportsAndStoresStopped)
{
    runTask(cubit->start(onError));
    EXPECT_EQ(errors, QStringList{"Please select a video directory before starting the server."});
    EXPECT_TRUE(shots.isEmpty());
    EXPECT_EQ(stored(), (ServerStateStoreModel{false, std::nullopt}));
    EXPECT_FALSE(cubit->state().linkToVideo);
}

TEST_F(ServerCubitTest, InitWithoutRecordOrFolderPublishesLittle)
{
    runTask(cubit->init(onError));
    EXPECT_EQ(shots, (QList<Shot>{{"loaded", false, "-", 0, -1, false, false, 0}}));

    // A record saying launched but with no folder must not start a second cubit that reads it.
    runTask(storage->saveState({true, std::nullopt}));
    shots.clear();
    auto second = makeCubit();
    runTask(second->init(onError));
    // Loaded only: the record's folder (none) equals the current one, so nothing else changes.
    EXPECT_EQ(shots, (QList<Shot>{{"loaded", false, "-", 0, -1, false, false, 0}}));
    EXPECT_FALSE(second->state().serverRunning);
}

TEST_F(ServerCubitTest, PickPublishesInOrderAndKeepsOnlyVideos)
{
    // Passing a path skips the dialog, which dialogs staying 0 confirms.
    runTask(cubit->pickVideoDirectory(folderA.path()));
    const QString a = folderA.path();
    // Order: refresh, loaded, folder set, two files listed (notes.txt dropped), recognizing on,
    // then two video records with recognizing off again.
    EXPECT_EQ(shots, (QList<Shot>{{"refresh", false, "-", 0, -1, false, false, 0},
                                  {"loaded", false, "-", 0, -1, false, false, 0},
                                  {"loaded", false, a, 0, -1, false, false, 0},
                                  {"loaded", false, a, 2, -1, false, false, 0},
                                  {"loaded", false, a, 2, -1, true, false, 0},
                                  {"loaded", false, a, 2, 2, false, false, 0}}));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(stored(), (ServerStateStoreModel{false, a}));
}

TEST_F(ServerCubitTest, CancelledDialogRebuildsTheRecordsOfTheSameFiles)
{
    runTask(cubit->pickVideoDirectory(folderA.path()));
    shots.clear();
    // None opens the dialog, whose answer here is also none; the current folder stays and its
    // video records are built again.
    runTask(cubit->pickVideoDirectory(std::nullopt)); // dialog cancelled
    EXPECT_EQ(dialogs, 1);
    const QString a = folderA.path();
    EXPECT_EQ(shots, (QList<Shot>{{"refresh", false, a, 2, 2, false, false, 0},
                                  {"loaded", false, a, 2, 2, false, false, 0},
                                  {"loaded", false, a, 2, 2, true, false, 0},
                                  {"loaded", false, a, 2, 2, false, false, 0}}));
}

TEST_F(ServerCubitTest, FolderWithoutVideosGivesAnEmptyListNotNone)
{
    // A folder with only text files yields an empty videoFiles list, not none, and an empty file
    // list.
    dialogAnswer = folderB.path();
    runTask(cubit->pickVideoDirectory(std::nullopt));
    ASSERT_TRUE(cubit->state().videoFiles.has_value());
    EXPECT_TRUE(cubit->state().videoFiles->isEmpty());
    EXPECT_TRUE(cubit->state().files.isEmpty());
}

TEST_F(ServerCubitTest, UnlistableFolderReportsAndKeepsThePreviousLists)
{
    runTask(cubit->pickVideoDirectory(folderA.path()));
    shots.clear();
    // A path that does not exist under folderA: the folder is switched, listing fails and
    // publishes an error, yet the previous two files stay and the status ends as loaded.
    const QString gone = folderA.path() + "/missing";
    runTask(cubit->pickVideoDirectory(gone));
    const auto state = cubit->state();
    EXPECT_EQ(state.currentDirectory, gone);
    EXPECT_EQ(state.files.size(), 2);
    EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [](const Shot& s) { return s.status == "error"; }));
    EXPECT_EQ(state.status, StateStatus::loaded);
}

TEST_F(ServerCubitTest, StartServesThenStopTearsDownAndRemembers)
{
    runTask(cubit->pickVideoDirectory(folderA.path()));
    shots.clear();
    runTask(cubit->start(onError), std::chrono::seconds(20));
    const QString a = folderA.path();
    // Start publishes refresh, then running, then the link, and stores a launched record with the
    // folder.
    EXPECT_EQ(shots, (QList<Shot>{{"refresh", false, a, 2, 2, false, false, 0},
                                  {"loaded", true, a, 2, 2, false, false, 0},
                                  {"loaded", true, a, 2, 2, false, true, 0}}));
    EXPECT_EQ(stored(), (ServerStateStoreModel{true, a}));
    EXPECT_TRUE(cubit->webSocketServer()->isListening());

    shots.clear();
    runTask(cubit->stop(), std::chrono::seconds(20));
    // Stop keeps the link set while running goes false, and the stored record keeps the folder but
    // says not launched.
    EXPECT_EQ(shots, (QList<Shot>{{"refresh", true, a, 2, 2, false, true, 0}, {"loaded", false, a, 2, 2, false, true, 0}}));
    EXPECT_FALSE(cubit->webSocketServer()->isListening());
    EXPECT_EQ(stored(), (ServerStateStoreModel{false, a}));
}

TEST_F(ServerCubitTest, InitRestoresTheFolderAndStartsAgain)
{
    // A launched record with a folder makes init list that folder and start the server without
    // opening the dialog.
    runTask(storage->saveState({true, folderA.path()}));
    runTask(cubit->init(onError), std::chrono::seconds(20));
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(cubit->state().serverRunning);
    EXPECT_EQ(cubit->state().videoFiles->size(), 2);
    EXPECT_TRUE(cubit->state().linkToVideo.has_value());
}

TEST_F(ServerCubitTest, RefusedAdvertisementLeavesTheServerStopped)
{
    runTask(cubit->pickVideoDirectory(folderA.path()));
    // Refusal is set only after picking, so listing succeeds and the advertisement fails; the
    // expected order is an error snapshot, then loaded with the message cleared.
    registrar->refuse = true;
    shots.clear();
    runTask(cubit->start(onError), std::chrono::seconds(20));
    EXPECT_FALSE(cubit->state().serverRunning);
    ASSERT_GE(shots.size(), 3);
    EXPECT_EQ(shots[1].status, "error");
    EXPECT_EQ(shots[2].status, "loaded");
    EXPECT_EQ(cubit->state().message, "");
    EXPECT_FALSE(cubit->state().linkToVideo); // no registration, so no proxy
}

// Sets the flag once getFiles completes, so the test can see when the wait ends; the flag must
// outlive the task.
QCoro::Task<> awaitFiles(std::shared_ptr<ServerCubit> cubit, bool* done)
{
    auto waiting = cubit->getFiles();
    co_await std::move(waiting);
    *done = true;
}

// Sets the flag once setServerHandlers completes, under the same lifetime rule as awaitFiles.
QCoro::Task<> awaitLink(std::shared_ptr<ServerCubit> cubit, bool* done)
{
    auto waiting = cubit->setServerHandlers();
    co_await std::move(waiting);
    *done = true;
}

TEST_F(ServerCubitTest, HandlersWaitForTheListAndTheLink)
{
    bool gotFiles = false;
    bool gotLink = false;
    auto files = awaitFiles(cubit, &gotFiles);
    auto link = awaitLink(cubit, &gotLink);
    // 100 ms of event processing with no folder shows that getFiles is still pending.
    testing::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(gotFiles);
    runTask(cubit->pickVideoDirectory(folderA.path()));
    EXPECT_TRUE(waitUntil([&] { return gotFiles; }, std::chrono::seconds(3)));
    EXPECT_FALSE(gotLink);
    // setServerHandlers completes only after start has produced a link.
    runTask(cubit->start(onError), std::chrono::seconds(20));
    EXPECT_TRUE(waitUntil([&] { return gotLink; }, std::chrono::seconds(3)));

    const auto key = cubit->state().uniqueKey;
    // moduleUpdated replaces uniqueKey with a new token, which compares unequal to the old one.
    cubit->moduleUpdated();
    EXPECT_NE(cubit->state().uniqueKey, key);
}

TEST_F(ServerCubitTest, StateTextFormAndEquality)
{
    ServerState a;
    // Optionals with no value print as null, and the status prints with its type prefix.
    EXPECT_EQ(a.toString(), "ServerState(status: StateStatus.initial, message: , currentDirectory: null, serverRunning: false, "
                            "files: [], clientModules: [], videoFiles: null, uniqueKey: null, recognizeFiles: false, "
                            "linkToVideo: null)");
    ServerState b = a.copyWith({.uniqueKey = std::optional<IdentityToken>(IdentityToken())});
    ServerState c = a.copyWith({.uniqueKey = std::optional<IdentityToken>(IdentityToken())});
    EXPECT_NE(b, c); // tokens compare by identity
    // copyWith with no fields keeps the same token, so the copy equals the original.
    EXPECT_EQ(b, b.copyWith({}));
    // An explicitly empty optional clears the key, unlike a field left out, which keeps it.
    EXPECT_EQ(b.copyWith({.uniqueKey = std::optional<IdentityToken>()}).uniqueKey, std::nullopt);
}

} // namespace
} // namespace tavlin
