/*
 * Checks the logger: the exact text of an entry, how values of many kinds become message text,
 * which outputs an entry reaches, and what happens when a log file cannot be opened or written.
 * Each Logger built here takes a console flag and a sink that receives every standard-output
 * write, and the file side is read back with readAll. The fixture points XDG_CACHE_HOME at a
 * temporary folder, so the process-wide configureFileOutput() can be checked there.
 */
#include "common/src/utils/logger/logger.h"
#include "common/testing/captured_log.h"
#include "common/testing/test_environment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::ScopedEnv;

// Empty when the file cannot be opened, so a log file that was never created matches an empty
// expectation.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TEST(LogLineTest, LabelsColoursAndErrorPartAreExact)
{
    // Expected form: a coloured bracketed label, two spaces, then the message untouched (newlines
    // kept, non-ASCII text as UTF-8). Only when an error is given come two spaces and "ERROR: "
    // with it. No trailing newline is added.
    struct Case {
        LogLevel level;
        QString message;
        std::optional<QString> error;
        QByteArray line;
    };
    const Case cases[] = {
        {LogLevel::info, "started", std::nullopt, "\x1b[38;5;12m[I]\x1b[0m  started"},
        {LogLevel::warning, "slow", std::nullopt, "\x1b[38;5;208m[W]\x1b[0m  slow"},
        {LogLevel::error, "Error Absorbed Parsed Call", QStringLiteral("E"),
         "\x1b[38;5;196m[E]\x1b[0m  Error Absorbed Parsed Call  ERROR: E"},
        {LogLevel::error, "two\nlines", std::nullopt, "\x1b[38;5;196m[E]\x1b[0m  two\nlines"},
        {LogLevel::info, QStringLiteral("Ordner: Überraschung"), std::nullopt,
         "\x1b[38;5;12m[I]\x1b[0m  Ordner: \xc3\x9c" "berraschung"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Logger::formatLine(c.level, c.message, c.error), c.line);
}

TEST(LogMessageTextTest, MessageForms)
{
    // ordered_json keeps keys in insertion order, non-ASCII text stays unescaped, and the double
    // 1.0 prints as 1.0, not 1.
    nlohmann::ordered_json object = {{"b", 1}, {"a", "ü"}, {"list", {1, 2.5, 1.0}}};
    EXPECT_EQ(logMessageText(object), QStringLiteral("{\"b\":1,\"a\":\"ü\",\"list\":[1,2.5,1.0]}"));
    EXPECT_EQ(logMessageText(std::vector<int>{1, 2}), QStringLiteral("[1,2]"));
    EXPECT_EQ(logMessageText(std::map<std::string, int>{{"k", 3}}), QStringLiteral("{\"k\":3}"));
    EXPECT_EQ(logMessageText(QVariantMap{{"k", "v"}}), QStringLiteral("{\"k\":\"v\"}"));
    EXPECT_EQ(logMessageText(QStringList{"a", "b"}), QStringLiteral("[\"a\",\"b\"]"));
    // A callable is called and its result is converted as if it had been passed directly, so {7}
    // gives [7].
    EXPECT_EQ(logMessageText([] { return QStringLiteral("lazy"); }), QStringLiteral("lazy"));
    EXPECT_EQ(logMessageText([] { return std::vector<int>{7}; }), QStringLiteral("[7]"));
    EXPECT_EQ(logMessageText("text"), QStringLiteral("text"));
    EXPECT_EQ(logMessageText(std::string("text")), QStringLiteral("text"));
    EXPECT_EQ(logMessageText(12), QStringLiteral("12"));
    EXPECT_EQ(logMessageText(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(logMessageText(true), QStringLiteral("true"));
    // A JSON string gives its bare text, without the quotes that dump() adds.
    EXPECT_EQ(logMessageText(nlohmann::ordered_json("plain")), QStringLiteral("plain"));
}

TEST(LogMessageTextTest, MessageThatCannotBeEncodedReachesTheCaller)
{
    const nlohmann::ordered_json broken = {{"k", std::string("\xff\xfe")}};
    // i() lets the exception from dumping invalid UTF-8 reach its caller.
    Logger quiet(false, [](const QByteArray&) {});
    EXPECT_THROW(quiet.i(broken), nlohmann::json::exception);
}

// console goes to the Logger constructor, file says whether a log file is set, and
// standardOutputWrites counts sink calls per entry.
struct ChannelCase {
    const char* name;
    bool console;
    bool file;
    int standardOutputWrites; // per entry
};

TEST(LoggerChannelsTest, EachEntryReachesTheRightChannels)
{
    // A configured file replaces one standard-output write. With console on there are two writes
    // without a file and one with a file. With console off there is one write without a file and
    // none with a file.
    const ChannelCase cases[] = {
        {"development, no file: stdout twice", true, false, 2},
        {"release, no file: stdout once", false, false, 1},
        {"development, file: console once", true, true, 1},
        {"release, file: nothing on stdout", false, true, 0},
    };
    for (const ChannelCase& c : cases) {
        // Each case gets a new folder. When no file is set, the path is never created and readAll
        // gives empty.
        QTemporaryDir dir;
        QList<QByteArray> out;
        Logger log(c.console, [&](const QByteArray& b) { out.append(b); });
        const QString path = dir.filePath("app_logs.txt");
        if (c.file)
            log.configureFileOutput(path);
        log.w("careful");
        const QByteArray line = "\x1b[38;5;208m[W]\x1b[0m  careful\n";
        EXPECT_EQ(out, QList<QByteArray>(c.standardOutputWrites, line)) << c.name;
        EXPECT_EQ(readAll(path), c.file ? line : QByteArray()) << c.name;
    }
}

TEST(LoggerFileTest, AppendsInOrderAndKeepsEarlierRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app_logs.txt");
    {
        // Closed at the end of the block, so the earlier run's line is on disk before the logger
        // appends to the file.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("from an earlier run\n");
    }
    Logger log(false, [](const QByteArray&) {});
    log.configureFileOutput(path);
    log.i(QVariantMap{{"port", 8080}});
    log.e("Error Absorbed Parsed Call", QStringLiteral("E"));
    log.i("multi\nline");
    EXPECT_EQ(readAll(path), QByteArray("from an earlier run\n"
                                        "\x1b[38;5;12m[I]\x1b[0m  {\"port\":8080}\n"
                                        "\x1b[38;5;196m[E]\x1b[0m  Error Absorbed Parsed Call  ERROR: E\n"
                                        "\x1b[38;5;12m[I]\x1b[0m  multi\nline\n"));
}

TEST(LoggerFileTest, FileThatCannotBeOpenedKeepsThePreviousOutput)
{
    QTemporaryDir dir;
    Logger log(false, [](const QByteArray&) {});
    EXPECT_THROW(log.configureFileOutput(dir.filePath("missing/folder/app_logs.txt")), std::runtime_error);
    EXPECT_FALSE(log.hasFileOutput());
}

TEST(LoggerFileTest, FailedWriteGoesToStandardOutputAndNotToTheCaller)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    QList<QByteArray> out;
    Logger log(false, [&](const QByteArray& b) { out.append(b); });
    log.configureFileOutput("/dev/full");
    EXPECT_NO_THROW(log.i("lost?"));
    // Writes to /dev/full fail while opening it succeeds, which is why the test is skipped where
    // the device is absent. With console off and a file set, the sink's only write is the failure
    // report: a prefix naming the file, the reason, then the entry line.
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].startsWith("Failed to write log entry to /dev/full: ")) << out[0].toStdString();
    EXPECT_TRUE(out[0].endsWith("\x1b[38;5;12m[I]\x1b[0m  lost?\n"));
}

class ConfigureFileOutputTest : public ::testing::Test {
protected:
    QTemporaryDir cache;
    ScopedEnv cacheHome{"XDG_CACHE_HOME", cache.path().toUtf8()};
    CapturedLog log;
};

TEST_F(ConfigureFileOutputTest, LogsTheCacheFolderFileAndNeverWritesThatLineToIt)
{
    configureFileOutput();
    const QString expectedPath = cache.path() + "/com.zu.rk/tavlin_server_home_gui_tester/app_logs.txt";
    EXPECT_EQ(Logger::instance().fileOutputPath(), expectedPath);
    // The path entry is captured, while the file read below holds only the entry logged after it.
    EXPECT_EQ(log.entries(), QList<QByteArray>{"\x1b[38;5;12m[I]\x1b[0m  logFilePath: " + expectedPath.toUtf8()});

    logger.i("first entry in the file");
    EXPECT_EQ(readAll(expectedPath), QByteArray("\x1b[38;5;12m[I]\x1b[0m  first entry in the file\n"));
}

TEST_F(ConfigureFileOutputTest, UnusableCacheFolderIsLoggedAndTheProgramGoesOn)
{
    // A regular file where the cache folder should be: the folder cannot be created.
    QFile blocker(cache.filePath("com.zu.rk"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // A cache folder that cannot be created is reported as one error entry instead of an
    // exception, and logging still works afterwards.
    EXPECT_NO_THROW(configureFileOutput());
    EXPECT_FALSE(Logger::instance().hasFileOutput());
    EXPECT_EQ(log.entries(),
              QList<QByteArray>{"\x1b[38;5;196m[E]\x1b[0m  Unable to get application cache directory"});

    log.clear();
    logger.i("still logging");
    EXPECT_EQ(log.entries(), QList<QByteArray>{"\x1b[38;5;12m[I]\x1b[0m  still logging"});
}

} // namespace
} // namespace tavlin
