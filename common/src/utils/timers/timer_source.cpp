/*
 * Supplies the program's real timers: system returns one shared QTimer-backed source, and each of
 * its periodic timers calls the given function on every timeout until cancelled.
 */
#include "timer_source.h"

#include <QTimer>

namespace tavlin {

namespace {

class QtPeriodicTimer : public PeriodicTimer {
public:
    QtPeriodicTimer(std::chrono::milliseconds period, std::function<void()> onTick)
    {
        QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
        timer_.start(period);
    }
    void cancel() override { timer_.stop(); }

private:
    // Held by value, so destroying the timer object also destroys the QTimer and its ticks stop.
    QTimer timer_;
};

class QtTimerSource : public TimerSource {
public:
    std::unique_ptr<PeriodicTimer> periodic(std::chrono::milliseconds period, std::function<void()> onTick) override
    {
        return std::make_unique<QtPeriodicTimer>(period, std::move(onTick));
    }
};

} // namespace

std::shared_ptr<TimerSource> TimerSource::system()
{
    static const auto source = std::make_shared<QtTimerSource>();
    return source;
}

} // namespace tavlin
