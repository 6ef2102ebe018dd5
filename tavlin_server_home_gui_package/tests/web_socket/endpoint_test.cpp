// The client-facing endpoint and its sessions, driven by a real python-websockets client.
#include "client_driver.h"
#include "raw_client.h"

#include "common/src/di/service_registry.h"
#include "common/testing/captured_log.h"
#include "common/testing/manual_timer_source.h"
#include "common/testing/run_task.h"
#include "tavlin_server_home_gui_package/src/services/web_socket_server/web_socket_server.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::ClientDriver;
using testing::ManualTimerSource;
using testing::runTask;
using testing::waitUntil;

// Shared fixtures: every room answer in these tests is compared against these exact values.
const VideoFileModel fileA{"/films/a.mp4", 100, 0.0, ""};
const VideoFileModel fileB{"/films/b.mkv", 200, 0.0, ""};
// Every expected room answer carries this link, because roomAnswer always puts it into the
// RoomModel.
const QString link = "http://10.0.0.2:4000/1234/video/";

// Builds one whole captured line, prefix included, so tests can compare or count entire entries
// rather than substrings.
QByteArray entry(const QString& message) { return "\x1b[38;5;12m[I]\x1b[0m  " + message.toUtf8(); }

// Each test starts with a fresh registry holding a WebRtcService factory and a server already
// listening on a free loopback port. Accept and disconnect callbacks are recorded in the lists
// below.
class EndpointTest : public ::testing::Test {
protected:
    EndpointTest()
    {
        // The registry is global, so it is reset first to drop registrations an earlier test left
        // behind before this fixture adds its own factory.
        locatorServer.reset();
        locatorServer.registerFactory<WebRtcService>([] { return std::make_shared<WebRtcService>(); });
        start();
    }
    ~EndpointTest() override
    {
        // The server is stopped before the registry is cleared, so the next test starts with
        // neither a listener nor leftover factories.
        runTask(server->stop());
        locatorServer.reset();
    }

    // A test also calls this to restart the same server object. Each accepted session is recorded
    // and given three handlers: the list and link handlers poll every 5 ms until files or
    // linkToVideos is set, and the third only counts calls in updates. A test can therefore hold
    // back a room answer by leaving either value unset.
    void start()
    {
        runTask(server->start(
            QHostAddress::LocalHost, 0,
            [this](const std::shared_ptr<ClientModule>& m) {
                connected.append(m);
                // As the controller does: list and link complete only once they exist.
                m->setServerHandlers(
                    [this]() -> QCoro::Task<std::optional<QList<VideoFileModel>>> {
                        while (!files)
                            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                        // A copy: g++ 12 moves from a member named in co_return.
                        std::optional<QList<VideoFileModel>> list = files;
                        co_return list;
                    },
                    [this]() -> QCoro::Task<std::optional<QString>> {
                        while (!linkToVideos)
                            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                        std::optional<QString> current = linkToVideos;
                        co_return current;
                    },
                    [this] { ++updates; });
            },
            [this](const std::shared_ptr<ClientModule>& m) { disconnected.append(m); }));
    }

    // The id is the driver's name for its client, not the session's clientId, which the server
    // assigns. The method waits for the accept callback to grow connected and returns the newest
    // session. If none arrived, it records a failure and returns null.
    std::shared_ptr<ClientModule> connectClient(const QString& id, const QString& path = "/")
    {
        const auto before = connected.size();
        EXPECT_TRUE(clients.connect(id, server->port(), path));
        EXPECT_TRUE(waitUntil([&] { return connected.size() > before; }));
        return connected.isEmpty() ? nullptr : connected.back();
    }

    // Gives the exact text a successful createRoom must produce: the room id is the session id and
    // the link is the fixed one, serialized through toWire.
    static QString roomAnswer(const QString& id, const QString& name, const QList<VideoFileModel>& list,
                              const std::optional<VideoFileModel>& video)
    {
        const MessageModel<RoomModel> answer{SocketAction::createRoom, true, "", "", RoomModel{id, name, link, list, video}};
        return QString::fromStdString(toWire(answer.toJson([](const RoomModel& r) { return r.toJson(); })));
    }

    // Pumps events for 100 ms so that messages in flight get handled. Tests use it where they
    // assert that nothing happened, because there is no event to wait for.
    void settle() { testing::processEventsFor(std::chrono::milliseconds(100)); }

    // Declared before the server and the clients: they call back into these until the end.
    CapturedLog log;
    // Sessions in the order the accept callback reported them.
    QList<std::shared_ptr<ClientModule>> connected;
    QList<std::shared_ptr<ClientModule>> disconnected;
    // While unset, the list handler keeps every pending room answer waiting; linkToVideos does the
    // same for the link.
    std::optional<QList<VideoFileModel>> files;
    std::optional<QString> linkToVideos;
    int updates = 0;
    // The server reads time from this source. Heartbeats and periodic jobs fire only when a test
    // calls advance.
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    // A second server built in a test reuses the same timers, so one advance drives both.
    std::shared_ptr<WebSocketServer> server = std::make_shared<WebSocketServer>(timers);
    ClientDriver clients;
};

TEST_F(EndpointTest, RoomIsAnsweredOnlyOnceListAndLinkExist)
{
    const auto session = connectClient("a");
    clients.send("a", R"({"action":"createRoom","data":{"room_name":"Living room","room_id":"mine","video_files":[]}})");
    // 200 ms is far above the 5 ms polling step, so no answer here means a handler is still
    // waiting, first for files and then for the link.
    EXPECT_FALSE(clients.nextMessage("a", std::chrono::milliseconds(200)));
    files = QList<VideoFileModel>{fileA, fileB};
    EXPECT_FALSE(clients.nextMessage("a", std::chrono::milliseconds(200)));
    linkToVideos = link;
    EXPECT_EQ(clients.nextMessage("a"), roomAnswer(session->clientId(), "Living room", {fileA, fileB}, std::nullopt));
    EXPECT_EQ(updates, 1);
    // The requested room_id "mine" is ignored: the room takes the session's id.
    EXPECT_EQ(session->room().roomId, session->clientId());
    settle();
    // Only one answer arrives, so the request that was waiting is not answered twice.
    EXPECT_TRUE(clients.pendingMessages("a").isEmpty());
}

TEST_F(EndpointTest, SecondRoomRequestReplacesTheRoomAndItsVideo)
{
    files = QList<VideoFileModel>{fileA, fileB};
    linkToVideos = link;
    const auto session = connectClient("a");
    // The requested video equals fileA by path and size, so the first answer already holds fileA.
    clients.send("a", R"({"action":"createRoom","data":{"room_name":"one","video":{"path":"/films/a.mp4","size":100}}})");
    EXPECT_EQ(clients.nextMessage("a"), roomAnswer(session->clientId(), "one", {fileA, fileB}, fileA));
    clients.send("a", R"({"action":"controlVideoFile","data":{"action":"play","file":{"path":"/films/b.mkv","size":200}}})");
    EXPECT_TRUE(waitUntil([&] { return session->room().videoFile == fileB; }));
    clients.send("a", R"({"action":"createRoom","data":{"room_name":"two"}})");
    // The second request names no video. The play of fileB is dropped along with the old name, and
    // each createRoom runs the update handler once, giving 2.
    EXPECT_EQ(clients.nextMessage("a"), roomAnswer(session->clientId(), "two", {fileA, fileB}, std::nullopt));
    EXPECT_EQ(session->room(), (RoomModel{session->clientId(), "two", link, {fileA, fileB}, std::nullopt}));
    EXPECT_EQ(updates, 2);
}

TEST_F(EndpointTest, PlaybackReportsCountOnlyForFilesEqualToAListedOne)
{
    const auto session = connectClient("a");
    auto report = [&](const char* action, const VideoFileModel& file) {
        const Json json = {{"action", "controlVideoFile"},
                           {"data", {{"action", action}, {"file", file.toJson()}}}};
        clients.send("a", QString::fromStdString(json.dump()));
        settle();
    };
    report("play", fileA); // before any room: the list is empty
    EXPECT_EQ(session->room(), RoomModel{});

    files = QList<VideoFileModel>{fileA, fileB};
    linkToVideos = link;
    clients.send("a", R"({"action":"createRoom","data":{}})");
    ASSERT_TRUE(clients.nextMessage("a"));

    struct Step {
        const char* name;
        const char* action;
        VideoFileModel file;
        std::optional<VideoFileModel> expected;
    };
    // Rows run in order, each starting from the previous row's video. A play sets the video only
    // to a file equal to a listed one, so a different size or letter case keeps fileA. Pause and
    // seek change nothing. A stop clears the video only when its file is listed, even if that file
    // is not the current video.
    const Step steps[] = {
        {"play a listed file", "play", fileA, fileA},
        {"play with another size", "play", fileB.copyWith({.size = 201}), fileA},
        {"play with other letter case", "play", fileB.copyWith({.path = "/FILMS/b.mkv"}), fileA},
        {"pause changes nothing", "pause", fileB, fileA},
        {"seek changes nothing", "seek", fileB, fileA},
        {"stop of another listed file clears", "stop", fileB, std::nullopt},
        {"play again", "play", fileB, fileB},
        {"stop of an unlisted file", "stop", VideoFileModel{}, fileB},
    };
    for (const Step& s : steps) {
        report(s.action, s.file);
        EXPECT_EQ(session->room().videoFile, s.expected) << s.name;
    }
    clients.send("a", R"({"action":"controlVideoFile","data":{"action":"stop"}})"); // file missing: all defaults
    settle();
    // A stop with default fields matches no listed file, so fileB stays.
    EXPECT_EQ(session->room().videoFile, fileB);
    EXPECT_TRUE(clients.pendingMessages("a").isEmpty()); // reports are never answered
}

TEST_F(EndpointTest, MessagesThatAreNotRequestsAreIgnoredOrLoggedAndTheSessionGoesOn)
{
    files = QList<VideoFileModel>{fileA};
    linkToVideos = link;
    const auto session = connectClient("a");
    log.clear();
    // This group must vanish without reply or log entry: a lower-case action, a message without an
    // action, an array, an empty text, a binary frame, an updateServerState request and a
    // non-object data field.
    clients.send("a", R"({"action":"createroom","data":{}})");
    clients.send("a", R"({"type":"ping"})");
    clients.send("a", R"([1,2,3])");
    clients.send("a", "");
    clients.sendBinary("a", R"({"action":"createRoom","data":{}})");
    clients.send("a", R"({"action":"updateServerState","data":{}})");
    clients.send("a", R"({"action":"createRoom","data":"not an object"})");
    settle();
    EXPECT_TRUE(clients.pendingMessages("a").isEmpty());
    EXPECT_TRUE(log.entries().isEmpty()) << log.entries().join('\n').toStdString();

    struct Case {
        const char* message;
        const char* logged;
    };
    // Each case logs exactly one entry. The signalling actions log their data, an object as
    // compact JSON and a string as it stands, while parse and validation failures log an error.
    // Only the start is compared, because the parser text goes on.
    const Case cases[] = {
        {R"({"action":"iceCandidate","data":{"candidate":"x","n":1}})", "\x1b[38;5;12m[I]\x1b[0m  {\"candidate\":\"x\",\"n\":1}"},
        {R"({"action":"sessionDescription","data":"sdp text"})", "\x1b[38;5;12m[I]\x1b[0m  sdp text"},
        {"not json", "\x1b[38;5;196m[E]\x1b[0m  Error Absorbed Parsed Call  ERROR: [json.exception.parse_error.101]"},
        {R"({"action":"createRoom","data":{"video_files":[1]}})",
         "\x1b[38;5;196m[E]\x1b[0m  Error Absorbed Parsed Call  ERROR: VideoFileModel must be an object, not number"},
        {R"({"action":"controlVideoFile","data":{"action":"jump"}})",
         "\x1b[38;5;196m[E]\x1b[0m  Error Absorbed Parsed Call  ERROR: `jump` is not one of the supported values: play, pause, seek, stop"},
    };
    for (const Case& c : cases) {
        // The log is cleared per case, so the first entry after the send belongs to this message
        // alone.
        log.clear();
        clients.send("a", c.message);
        ASSERT_TRUE(waitUntil([&] { return !log.entries().isEmpty(); })) << c.message;
        EXPECT_TRUE(log.entries().front().startsWith(c.logged)) << log.entries().front().toStdString();
    }
    // None of the messages above reached the update handler, yet the session still serves a valid
    // request.
    EXPECT_EQ(updates, 0);
    clients.send("a", R"({"action":"createRoom","data":{}})");
    EXPECT_TRUE(clients.nextMessage("a")); // still served
}

TEST_F(EndpointTest, SessionsAreKeptInAcceptanceOrderWithUniqueIds)
{
    const auto a = connectClient("a", "/");
    const auto b = connectClient("b", "/any/other/path?x=1");
    const auto first = server->clientModules();
    // Two reads must give equal lists: reading the table neither reorders nor changes it.
    const auto second = server->clientModules();
    EXPECT_EQ(first, (QList<std::shared_ptr<ClientModule>>{a, b}));
    EXPECT_EQ(first, second);
    // Ids are millisecond texts from ClientIdGenerator, so a later accept gets a larger number,
    // and a value such as 1718000000000 has 13 digits.
    EXPECT_LT(a->clientId().toLongLong(), b->clientId().toLongLong());
    EXPECT_EQ(a->clientId().size(), 13);
    const auto entries = log.entries();
    // The logged URI keeps b's whole path and query, with the listening port filled in.
    EXPECT_TRUE(entries.contains(entry(QStringLiteral("HttpRequest request.uri http://127.0.0.1:%1/any/other/path?x=1").arg(server->port()))));
    EXPECT_TRUE(entries.contains(entry(QStringLiteral("Client %1 connected.").arg(b->clientId()))));
}

TEST_F(EndpointTest, DisconnectLeavesTheTableWithOneCallback)
{
    const auto a = connectClient("a");
    const auto b = connectClient("b");
    clients.close("a");
    EXPECT_EQ(clients.waitClosed("a"), 1000);
    ASSERT_TRUE(waitUntil([&] { return server->clientModules().size() == 1; }));
    settle();
    EXPECT_EQ(disconnected, QList<std::shared_ptr<ClientModule>>{a});
    EXPECT_EQ(server->clientModules(), QList<std::shared_ptr<ClientModule>>{b});
    // Exactly one disconnected entry for a and a callback list holding only a: b is untouched.
    EXPECT_EQ(log.entries().count(entry(QStringLiteral("Client %1 disconnected.").arg(a->clientId()))), 1);
}

TEST_F(EndpointTest, ErrorThenCloseRunsDisconnectOnceInEffect)
{
    testing::RawClient raw(server->port());
    ASSERT_TRUE(raw.handshake().startsWith("HTTP/1.1 101"));
    ASSERT_TRUE(waitUntil([&] { return connected.size() == 1; }));
    const QString id = connected.front()->clientId();
    // The unmasked text frame must be rejected. The server closes with 1002, logs the masking
    // error once and runs the disconnect path once, although both an error and a close happen.
    raw.sendRaw(testing::RawClient::frame(ws::Opcode::text, "unmasked", true, false, false));
    EXPECT_EQ(raw.awaitClose(), 1002);
    EXPECT_TRUE(raw.waitForDisconnect());
    settle();
    EXPECT_EQ(disconnected.size(), 1);
    EXPECT_TRUE(server->clientModules().isEmpty());
    const auto entries = log.entries();
    EXPECT_EQ(entries.count(entry(QStringLiteral("Client %1 disconnected.").arg(id))), 1);
    EXPECT_EQ(entries.count("\x1b[38;5;196m[E]\x1b[0m  Error: Client frame is not masked"), 1);
}

TEST_F(EndpointTest, StopClosesEverySessionAndEachLeavesThroughDisconnect)
{
    const auto a = connectClient("a");
    const auto b = connectClient("b");
    runTask(server->stop());
    // Still listed until their connections have finished closing.
    EXPECT_EQ(server->clientModules().size(), 2);
    EXPECT_FALSE(server->isListening());
    // Both clients receive a close without a status code.
    EXPECT_EQ(clients.waitClosed("a"), 1005);
    EXPECT_EQ(clients.waitClosed("b"), 1005);
    ASSERT_TRUE(waitUntil([&] { return server->clientModules().isEmpty(); }));
    EXPECT_EQ(disconnected, (QList<std::shared_ptr<ClientModule>>{a, b}));
    const auto entries = log.entries();
    EXPECT_TRUE(entries.contains(entry("WebSocket server stopped.")));
    EXPECT_EQ(entries.count(entry(QStringLiteral("Client %1 disconnected and resources released.").arg(a->clientId()))), 2);
}

TEST_F(EndpointTest, BusyPortFailsStartAndLeavesTheTableAlone)
{
    const auto a = connectClient("a");
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    auto other = std::make_shared<WebSocketServer>(timers);
    log.clear();
    // A second server on the same timers tries a port that a plain QTcpServer holds. Start throws,
    // logs a single error, and leaves that server and the fixture's server as they were.
    EXPECT_THROW(runTask(other->start(QHostAddress::LocalHost, occupant.serverPort(), {}, {})), ApplicationException);
    EXPECT_FALSE(other->isListening());
    EXPECT_TRUE(other->clientModules().isEmpty());
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries().front().startsWith("\x1b[38;5;196m[E]\x1b[0m  Cannot listen on 127.0.0.1:"));
    EXPECT_EQ(server->clientModules(), QList<std::shared_ptr<ClientModule>>{a});
}

TEST_F(EndpointTest, HeartbeatEveryTenSecondsWhileOpenOnly)
{
    const auto a = connectClient("a");
    // Nine seconds fire nothing. The tenth sends the first ping, and 20 more seconds fire twice,
    // giving two further pings.
    timers->advance(std::chrono::seconds(9));
    settle();
    EXPECT_TRUE(clients.pendingMessages("a").isEmpty());
    timers->advance(std::chrono::seconds(1));
    EXPECT_EQ(clients.nextMessage("a"), R"({"type":"ping"})");
    timers->advance(std::chrono::seconds(20));
    EXPECT_EQ(clients.nextMessage("a"), R"({"type":"ping"})");
    EXPECT_EQ(clients.nextMessage("a"), R"({"type":"ping"})");
    a->connection().close(); // closing: firings send nothing
    timers->advance(std::chrono::seconds(10));
    settle();
    EXPECT_TRUE(clients.pendingMessages("a").isEmpty());
}

TEST_F(EndpointTest, PeriodicJobLogsEachSessionAndRestartsDoNotPileUp)
{
    connectClient("a");
    // Stopping must end the first start's periodic job. After the restart, one 60 s advance logs a
    // check for each live session in acceptance order and then one clean-up line, with nothing for
    // a.
    runTask(server->stop());
    ASSERT_TRUE(waitUntil([&] { return server->clientModules().isEmpty(); }));
    start(); // a restart of the same endpoint
    const auto b = connectClient("b");
    const auto c = connectClient("c");
    log.clear();
    timers->advance(std::chrono::seconds(60));
    EXPECT_EQ(log.entries(), (QList<QByteArray>{entry(QStringLiteral("Checking online status for client %1").arg(b->clientId())),
                                                entry(QStringLiteral("Checking online status for client %1").arg(c->clientId())),
                                                entry("Cleaning up module stack...")}));
    runTask(server->stop());
    log.clear();
    // After stop, even 120 s of time fire no job.
    timers->advance(std::chrono::seconds(120));
    EXPECT_FALSE(log.entries().contains(entry("Cleaning up module stack...")));
}

TEST_F(EndpointTest, PlainGetIsLoggedAnswered400AndChangesNothing)
{
    log.clear();
    testing::RawClient raw(server->port());
    // A GET without upgrade headers is logged with its URI, answered with 400 and closed. No
    // session or callback results.
    raw.sendRaw("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(raw.waitForDisconnect());
    EXPECT_TRUE(raw.takeRaw().startsWith("HTTP/1.1 400 Bad Request"));
    EXPECT_EQ(log.entries(), QList<QByteArray>{entry("HttpRequest request.uri http://127.0.0.1/index.html")});
    EXPECT_TRUE(server->clientModules().isEmpty());
    EXPECT_TRUE(connected.isEmpty());
}

TEST(ClientIdGeneratorTest, IdsStayUniqueMillisecondTextsWithinOneMillisecond)
{
    std::int64_t now = 1718000000000;
    // The generator takes its clock as a function, so the test sets the time by hand.
    ClientIdGenerator ids([&] { return now; });
    EXPECT_EQ(ids.next(), "1718000000000");
    // Same millisecond: the last id plus one.
    EXPECT_EQ(ids.next(), "1718000000001");
    now = 1718000000005;
    EXPECT_EQ(ids.next(), "1718000000005");
    now = 1718000000004; // the clock went back
    // Ids never repeat or go back. When the clock is behind the last id, the next is the last plus
    // one, so 5 is followed by 6 while the clock reads 4.
    EXPECT_EQ(ids.next(), "1718000000006");
}

} // namespace
} // namespace tavlin
