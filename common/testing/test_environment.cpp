#include "test_environment.h"

#include "run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tavlin::testing {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name_(name)
{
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

void processEventsFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace tavlin::testing
