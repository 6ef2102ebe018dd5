// The launcher with the real proxy: written out, started, serving, ended.
#include "common/testing/captured_log.h"
#include "common/testing/run_task.h"
#include "common/testing/test_environment.h"
#include "tavlin_server_home_gui_package/src/services/video/video_server.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::runTask;

// One GET through a plain socket; gives the whole response.
QByteArray fetch(const QString& url)
{
    // The host and port go straight to a raw socket, so the URL needs an explicit port: without
    // one u.port() is -1, which the cast turns into 65535.
    const QUrl u(url);
    QTcpSocket socket;
    socket.connectToHost(u.host(), static_cast<quint16>(u.port()));
    // A refused or timed-out connection gives an empty array, which the tests read as nothing
    // listening.
    if (!socket.waitForConnected(3000))
        return {};
    // The path is sent percent-encoded, so callers pass names already encoded. Connection: close
    // makes the server end the stream, and that ends the read loop below.
    socket.write("GET " + u.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray response;
    // Keeps reading until three seconds pass without new data or the peer closes, so a response
    // that arrives in pieces is gathered whole.
    while (socket.waitForReadyRead(3000))
        response += socket.readAll();
    return response;
}

TEST(ProxyArgumentsTest, ExactFormsWithOneSeparatorAppended)
{
    EXPECT_EQ(VideoServer::proxyArguments("/srv/my films", 4000, "abc"),
              (QStringList{"-port=4000", "-videoPath=/srv/my films\\", "-videoLocation=/abc/video/"}));
    EXPECT_EQ(VideoServer::proxyArguments("D:\\", 1, "id")[1], "-videoPath=D:\\\\");
}

class LauncherTest : public ::testing::Test {
protected:
    LauncherTest()
    {
        // Both folders hold a file with the same non-ASCII name but different contents, so a
        // response body shows which folder the proxy serves.
        for (QTemporaryDir* d : {&first, &second}) {
            QFile f(d->path() + "/Holiday – ü.mp4");
            f.open(QIODevice::WriteOnly);
            f.write(d == &first ? "first folder" : "second folder");
        }
    }

    // Joins the captured lines so a test can search them as one text.
    QString entries() const { return QString::fromUtf8(log.entries().join('\n')); }

    CapturedLog log;
    QTemporaryDir temp;
    QTemporaryDir first;
    QTemporaryDir second;
    // ScriptService gets a callable that returns temp.path(); the start test expects the proxy
    // executable to be written into that directory.
    VideoServer server{std::make_shared<ScriptService>([this] { return temp.path(); })};
    QString link;
};

TEST_F(LauncherTest, StartLogsInOrderServesTheFolderAndStopEndsTheProxy)
{
    // The handler stores the link the launcher reports. Writing out and starting the proxy may
    // take up to twenty seconds.
    runTask(server.start(first.path(), "127.0.0.1", VideoServer::defaultPort, "4c1d", [this](const QString& l) { link = l; }),
            std::chrono::seconds(20));
    ASSERT_TRUE(link.startsWith("http://127.0.0.1:")) << link.toStdString();
    EXPECT_TRUE(link.endsWith("/4c1d/video/"));
    EXPECT_TRUE(QFileInfo(temp.path() + "/proxy_qorm_win.exe").isExecutable());
    // The proxy's own stdout line is the sign that it serves; waiting for it avoids fetching
    // before anything listens.
    ASSERT_TRUE(testing::waitUntil([&] { return entries().contains("Server stdout: Video proxy serving"); }));

    const QList<QByteArray> lines = log.entries();
    // Gives the index of the first captured line that contains the text, or -1.
    const auto at = [&](const char* start) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(start))
                return i;
        return qsizetype(-1);
    };
    // The first captured entry is a stopped message that names the new link, and it comes before
    // the build command is logged.
    EXPECT_TRUE(lines[0].endsWith("Video server (" + link.toUtf8() + ") stopped."));
    EXPECT_LT(at("Video server ("), at("Running build with command: "));
    EXPECT_LT(at("Running build with command: "), at("Server started in background with PID: "));
    EXPECT_LT(at("Server started in background with PID: "), at("Server stdout: "));
    // The logged command holds the chosen folder, then the single appended backslash, then the
    // id-based location.
    EXPECT_TRUE(entries().contains("-videoPath=" + first.path() + "\\ -videoLocation=/4c1d/video/"));

    // Only the file name is encoded, and it is appended to the link, which already ends in a
    // slash.
    const QByteArray response = fetch(link + QUrl::toPercentEncoding("Holiday – ü.mp4"));
    EXPECT_TRUE(response.startsWith("HTTP/1.1 200")) << response.toStdString();
    EXPECT_TRUE(response.endsWith("first folder"));

    // After stop, the proxy is reported as not running and a fresh fetch gets no answer, so stop
    // ends the process itself.
    runTask(server.stop());
    EXPECT_FALSE(server.proxyRunning());
    EXPECT_TRUE(fetch(link + "x.mp4").isEmpty()); // nothing listens any more
}

TEST_F(LauncherTest, RelaunchEndsThePreviousProxyAndServesTheNewFolder)
{
    QString firstLink;
    // Both launches ask for the same port, 8080.
    runTask(server.start(first.path(), "127.0.0.1", 8080, "a", [&](const QString& l) { firstLink = l; }),
            std::chrono::seconds(20));
    // A second launcher, as the controller gets a new one: the previous proxy is ended by the
    // kill-and-delete step, not by this launcher.
    VideoServer other(std::make_shared<ScriptService>([this] { return temp.path(); }));
    QString secondLink;
    runTask(other.start(second.path(), "127.0.0.1", 8080, "b", [&](const QString& l) { secondLink = l; }),
            std::chrono::seconds(20));
    // The first launcher notices that its proxy was ended from outside, and the killed process is
    // logged as a failed script.
    EXPECT_TRUE(testing::waitUntil([&] { return !server.proxyRunning(); }));
    EXPECT_TRUE(testing::waitUntil([&] { return entries().contains("Script failed - Code: "); }));
    // Waits until the new proxy reports its id-based location before fetching from it.
    ASSERT_TRUE(testing::waitUntil([&] { return entries().contains("under /b/video/"); })) << entries().toStdString();
    EXPECT_TRUE(fetch(secondLink + QUrl::toPercentEncoding("Holiday – ü.mp4")).endsWith("second folder"));
    // The first proxy's link no longer answers.
    EXPECT_TRUE(fetch(firstLink + "x.mp4").isEmpty());
    runTask(other.stop());
}

TEST_F(LauncherTest, BadProbeAddressFailsWithoutCallingTheHandler)
{
    bool called = false;
    // The address fails the launcher's probe, so start throws before any link is reported and the
    // handler is never called.
    EXPECT_THROW(runTask(server.start(first.path(), "203.0.113.77", 8080, "x", [&](const QString&) { called = true; })),
                 std::runtime_error);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace tavlin
