/*
 * Defines the trace category; its QtWarningMsg threshold leaves debug lines off by default.
 */
#include "trace.h"

namespace tavlin {

Q_LOGGING_CATEGORY(traceChannel, "tavlin.trace", QtWarningMsg)

} // namespace tavlin
