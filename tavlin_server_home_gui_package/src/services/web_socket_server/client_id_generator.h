#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace tavlin {

// Client ids: the acceptance time in milliseconds since the Unix epoch, as decimal text. Two
// connections in the same millisecond would collide, so an id is never lower than or equal to
// the one before: the later connection gets the next millisecond.
class ClientIdGenerator {
public:
    using Clock = std::function<std::int64_t()>;

    explicit ClientIdGenerator(Clock nowMs = systemMilliseconds) : nowMs_(std::move(nowMs)) {}

    QString next();

    static std::int64_t systemMilliseconds();

private:
    Clock nowMs_;
    std::int64_t last_ = 0;
};

} // namespace tavlin
