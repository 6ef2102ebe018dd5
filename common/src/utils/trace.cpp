#include "trace.h"

namespace tavlin {

Q_LOGGING_CATEGORY(traceChannel, "tavlin.trace", QtWarningMsg)

void trace(const QString& name, const QString& text)
{
    qCDebug(traceChannel).noquote() << name << text;
}

} // namespace tavlin
