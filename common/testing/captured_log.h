#pragma once

#include "common/src/utils/logger/logger.h"

#include <QByteArray>
#include <QList>

namespace tavlin::testing {

// Captures what the process-wide logger writes to standard output and starts it without a
// log file; restores the process's standard output afterwards.
class CapturedLog {
public:
    CapturedLog()
    {
        Logger::instance().clearFileOutput();
        Logger::instance().setStandardOutput([this](const QByteArray& bytes) { writes_.append(bytes); });
    }
    ~CapturedLog()
    {
        Logger::instance().setStandardOutput(Logger::writeToProcessStandardOutput);
        Logger::instance().clearFileOutput();
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Each write to standard output, as written.
    const QList<QByteArray>& writes() const { return writes_; }

    // One line per entry (without its line feed), whatever the build: development builds
    // write each entry twice, console channel first.
    QList<QByteArray> entries() const
    {
        QList<QByteArray> once;
        const qsizetype step = isDevelopmentBuild() ? 2 : 1;
        for (qsizetype i = 0; i < writes_.size(); i += step)
            once.append(writes_[i].chopped(1));
        return once;
    }
    void clear() { writes_.clear(); }

private:
    QList<QByteArray> writes_;
};

} // namespace tavlin::testing
