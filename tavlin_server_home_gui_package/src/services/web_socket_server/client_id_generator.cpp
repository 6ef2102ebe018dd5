/*
 * Hands out strictly increasing millisecond ids: the clock value, unless it is not above the last
 * id.
 */
#include "client_id_generator.h"

#include <QDateTime>

#include <algorithm>

namespace tavlin {

QString ClientIdGenerator::next()
{
    // Clock at 500 with last 500 gives 501.
    last_ = std::max(nowMs_(), last_ + 1);
    return QString::number(last_);
}

std::int64_t ClientIdGenerator::systemMilliseconds() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace tavlin
