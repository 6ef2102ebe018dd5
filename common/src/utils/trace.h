#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tavlin {

// The diagnostic trace channel: named lines that are not part of the application log. Off by
// default; QT_LOGGING_RULES="tavlin.trace.debug=true" shows them on standard error.
Q_DECLARE_LOGGING_CATEGORY(traceChannel)

// The text is built only when the channel is on: traced messages can be large.
template <typename MakeText>
void trace(const QString& name, MakeText&& makeText)
{
    if (traceChannel().isDebugEnabled())
        qCDebug(traceChannel).noquote() << name << makeText();
}

} // namespace tavlin
