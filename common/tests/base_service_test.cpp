/*
 * Tests BaseService's two wrappers against a captured log. errorParser logs one error line whose
 * message and error are both the failure's text, then rethrows it as an ApplicationException with
 * that text. errorAbsorbParser logs a fixed message with the error and gives an empty result
 * instead of throwing. Successful calls pass their value through and write nothing.
 */
#include "common/src/base/base_service.h"
#include "common/testing/captured_log.h"
#include "common/testing/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::runTask;

// Rebuilds what formatLine produces for an error entry, so expectations can compare whole lines.
QByteArray errorLine(const QByteArray& text) { return "\x1b[38;5;196m[E]\x1b[0m  " + text; }

QCoro::Task<QString> throwsText()
{
    throw QStringLiteral("boom");
    // The co_return makes the function a coroutine, so the throw is stored in the task and
    // surfaces when runTask awaits it.
    co_return QString();
}

QCoro::Task<QString> throwsRuntimeError()
{
    throw std::runtime_error("socket closed");
    co_return QString();
}

QCoro::Task<QString> throwsBaseException()
{
    throw BaseException("bad");
    co_return QString();
}

QCoro::Task<QString> succeeds() { co_return QStringLiteral("ok"); }

TEST(ErrorParserTest, FailureIsLoggedOnceAndRaisedAsApplicationException)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<QString>()> action;
        QString text;
    };
    const Case cases[] = {
        {"thrown text", throwsText, "boom"},
        {"standard exception", throwsRuntimeError, "socket closed"},
        {"BaseException keeps its heading", throwsBaseException, "App Exception\nbad"},
    };
    for (const Case& c : cases) {
        // A fresh capture per case: each starts without a log file and with an empty record.
        CapturedLog log;
        try {
            runTask(BaseService::errorParser(c.action));
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const ApplicationException& e) {
            EXPECT_EQ(e.message(), c.text) << c.name;
            EXPECT_EQ(e.toString(), c.text) << c.name;
        }
        const QByteArray t = c.text.toUtf8();
        EXPECT_EQ(log.entries(), QList<QByteArray>{errorLine(t + "  ERROR: " + t)}) << c.name;
    }
}

TEST(ErrorParserTest, SuccessPassesTheValueAndLogsNothing)
{
    CapturedLog log;
    EXPECT_EQ(runTask(BaseService::errorParser(succeeds)), QStringLiteral("ok"));
    EXPECT_TRUE(log.writes().isEmpty());
}

TEST(ErrorAbsorbParserTest, FailureGivesNoValueAndOneErrorLine)
{
    CapturedLog log;
    std::optional<QString> value;
    EXPECT_NO_THROW(value = runTask(BaseService::errorAbsorbParser(throwsRuntimeError)));
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(log.entries(), QList<QByteArray>{errorLine("Error Absorbed Parsed Call  ERROR: socket closed")});
}

TEST(ErrorAbsorbParserTest, SuccessPassesTheValue)
{
    CapturedLog log;
    EXPECT_EQ(runTask(BaseService::errorAbsorbParser(succeeds)), QStringLiteral("ok"));
    auto done = []() -> QCoro::Task<> { co_return; };
    EXPECT_TRUE(runTask(BaseService::errorAbsorbParser(done)));
    EXPECT_TRUE(log.writes().isEmpty());
}

TEST(ErrorAbsorbParserTest, AFailingLogLineIsAbsorbedToo)
{
    CapturedLog log;
    // The sink's exception is caught inside Logger::writeToStandardOutput, so the failing log line
    // cannot escape the absorbing wrapper; CapturedLog's destructor restores the process sink.
    Logger::instance().setStandardOutput([](const QByteArray&) { throw std::runtime_error("stdout closed"); });
    EXPECT_NO_THROW(runTask(BaseService::errorAbsorbParser(throwsText)));
}

} // namespace
} // namespace tavlin
