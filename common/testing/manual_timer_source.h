/*
 * A test clock for code that takes a TimerSource: periodic registers a callback in a shared table
 * keyed by id, and advance walks simulated time, firing due callbacks earliest first. Handles
 * refer to the table weakly. Cancelling or destroying a handle erases its entry, and a handle that
 * outlives the source does nothing.
 */
#pragma once

#include "common/src/utils/timers/timer_source.h"

#include <map>
#include <memory>

namespace tavlin::testing {

// Timers driven by hand: advance() moves this clock and fires what became due, in order.
class ManualTimerSource : public TimerSource {
public:
    std::unique_ptr<PeriodicTimer> periodic(std::chrono::milliseconds period, std::function<void()> onTick) override
    {
        const int id = nextId_++;
        (*timers_)[id] = Entry{period, now_ + period, std::move(onTick)};
        return std::make_unique<Handle>(timers_, id);
    }

    void advance(std::chrono::milliseconds by)
    {
        const auto until = now_ + by;
        for (;;) {
            int due = -1;
            for (const auto& [id, entry] : *timers_) {
                // Picks the earliest due entry; on equal times the lower id wins, because the map
                // iterates in id order and the comparison is strict.
                if (entry.next <= until && (due < 0 || entry.next < (*timers_)[due].next))
                    due = id;
            }
            if (due < 0)
                break;
            Entry& entry = (*timers_)[due];
            now_ = entry.next;
            // Rescheduled before the call. The callback is copied because it may cancel its own
            // timer, which erases the entry and its function. Example: period 100 and advance(250)
            // fire at 100 and 200, and now_ ends at 250.
            entry.next += entry.period;
            auto tick = entry.onTick;
            tick();
        }
        now_ = until;
    }

    int activeTimers() const { return static_cast<int>(timers_->size()); }

private:
    struct Entry {
        std::chrono::milliseconds period{};
        std::chrono::milliseconds next{};
        std::function<void()> onTick;
    };
    using Table = std::map<int, Entry>;

    class Handle : public PeriodicTimer {
    public:
        Handle(std::shared_ptr<Table> table, int id) : table_(std::move(table)), id_(id) {}
        ~Handle() override { cancel(); }
        void cancel() override
        {
            if (auto t = table_.lock())
                t->erase(id_);
        }

    private:
        std::weak_ptr<Table> table_;
        int id_;
    };

    std::shared_ptr<Table> timers_ = std::make_shared<Table>();
    std::chrono::milliseconds now_{0};
    int nextId_ = 0;
};

} // namespace tavlin::testing
