#pragma once

#include "log_message_text.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

enum class LogLevel { info, warning, error };

// Whether this is a development build (runtime checks on): those also log to the console.
bool isDevelopmentBuild();

// The application logger. Every entry goes to the console channel (development builds only)
// and to the file channel: the log file once configured, standard output before that.
class Logger {
public:
    using OutputSink = std::function<void(const QByteArray&)>;

    Logger();
    Logger(bool consoleChannel, OutputSink standardOutput);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    static Logger& instance();

    template <typename M>
    void i(const M& message) { write(LogLevel::info, logMessageText(message), std::nullopt); }
    template <typename M>
    void w(const M& message) { write(LogLevel::warning, logMessageText(message), std::nullopt); }
    template <typename M>
    void e(const M& message) { write(LogLevel::error, logMessageText(message), std::nullopt); }
    template <typename M, typename E>
    void e(const M& message, const E& error)
    {
        write(LogLevel::error, logMessageText(message), logMessageText(error));
    }

    // From now on the file channel appends to this file (created when missing). Throws when
    // the file cannot be opened; the logger then keeps its previous output.
    void configureFileOutput(const QString& path);
    bool hasFileOutput() const { return file_ != nullptr; }
    QString fileOutputPath() const;

    // The default standard output: the process's own, flushed after every entry.
    static void writeToProcessStandardOutput(const QByteArray& bytes);
    // Replaces where standard-output text goes (tests capture it).
    void setStandardOutput(OutputSink sink);
    // Back to logging without a file (tests start each case from scratch).
    void clearFileOutput();

    // The line as both channels write it, without the line feed.
    static QByteArray formatLine(LogLevel level, const QString& message, const std::optional<QString>& error);

private:
    void write(LogLevel level, const QString& message, const std::optional<QString>& error);
    void writeToStandardOutput(const QByteArray& bytes);
    void appendToFile(const QByteArray& line);

    bool consoleChannel_;
    OutputSink standardOutput_;
    std::unique_ptr<QFile> file_;
};

// The process-wide logger, used as `logger.i(...)`, `logger.w(...)`, `logger.e(...)`.
struct LoggerHandle {
    template <typename M>
    void i(const M& message) const { Logger::instance().i(message); }
    template <typename M>
    void w(const M& message) const { Logger::instance().w(message); }
    template <typename M>
    void e(const M& message) const { Logger::instance().e(message); }
    template <typename M, typename E>
    void e(const M& message, const E& error) const { Logger::instance().e(message, error); }
    void configureFileOutput(const QString& path) const { Logger::instance().configureFileOutput(path); }
};
inline constexpr LoggerHandle logger{};

// Start-up step: find the application cache folder and log to "app_logs.txt" in it. Never
// throws; on failure the program goes on logging to standard output.
void configureFileOutput();

} // namespace tavlin
