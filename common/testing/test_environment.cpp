/*
 * Test helpers: an environment override that restores the earlier state, and loops that run Qt
 * events until a condition holds or a time has passed.
 */
#include "test_environment.h"

#include "run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tavlin::testing {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name_(name)
{
    // Remembering whether the variable was set at all lets the destructor unset it instead of
    // leaving an empty value.
    if (qEnvironmentVariableIsSet(name))
        previous_ = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (previous_)
        qputenv(name_, *previous_);
    else
        qunsetenv(name_);
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeout.count())
            return false;
        // Each pass processes events for at most 5 ms, so the deadline is checked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void processEventsFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace tavlin::testing
