#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tavlin {

// A running periodic timer; it stops when cancelled or destroyed.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
    virtual void cancel() = 0;
};

// Where timers come from: the event loop's own in the program, a hand-driven clock in tests
// (so a test never shortens the program's periods to make time pass).
class TimerSource {
public:
    virtual ~TimerSource() = default;
    // First fires one period from now.
    virtual std::unique_ptr<PeriodicTimer> periodic(std::chrono::milliseconds period, std::function<void()> onTick) = 0;

    // The event loop's timers.
    static std::shared_ptr<TimerSource> system();
};

} // namespace tavlin
