// Starts the real program (without a display) and checks that it runs its start-up.
#include "common/testing/test_environment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

TEST(ProgramStartTest, StartsItsLogFileAndKeepsRunning)
{
    // HOME and the XDG folders point into a fresh temporary folder, so the log is written in a
    // known place. The offscreen platform lets the window be built without a display.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString logFile = home.path() + "/cache/com.zu.rk/tavlin_server_home_gui_tester/app_logs.txt";

    QProcess program;
    program.setProcessEnvironment(env);
    // Both output streams are merged, so one read can be searched for the logged path.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TAVLIN_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000)) << program.errorString().toStdString();

    // Polls for up to ten seconds, stopping early once the log exists or the program has exited.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(logFile) && program.state() == QProcess::Running && !deadline.hasExpired())
        program.waitForReadyRead(100);
    // Read before kill, because afterwards the process is never running.
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished(5000);
    const QByteArray output = program.readAll();

    EXPECT_TRUE(running) << output.toStdString();
    EXPECT_TRUE(QFile::exists(logFile)) << output.toStdString();
    // The program prints "logFilePath: " followed by the same path the test expects.
    EXPECT_TRUE(output.contains("logFilePath: " + logFile.toUtf8())) << output.toStdString();
}

} // namespace
} // namespace tavlin
