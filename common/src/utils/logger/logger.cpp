/*
 * Formats log entries into coloured one-line records and routes them to standard output and, once
 * configured, to a log file. Each level method goes through write, which builds the line with
 * formatLine. It sends the line to the console channel when that is on, then to the file channel:
 * the open QFile if one is set, standard output otherwise. Standard output is a replaceable sink
 * whose exceptions are swallowed, and failed file writes fall back to it. The start-up
 * configureFileOutput uses the single process-wide Logger and logs the chosen path before
 * switching to the file.
 */
#include "logger.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <stdexcept>

namespace tavlin {

namespace {

// Gives the bracketed tag shown after the colour escape; the final return covers values outside
// the three enumerators.
const char* label(LogLevel level)
{
    switch (level) {
    case LogLevel::info: return "[I]";
    case LogLevel::warning: return "[W]";
    case LogLevel::error: return "[E]";
    }
    return "[?]";
}

// Returns an index into the terminal's 256-colour palette, used by formatLine in the ESC[38;5;Nm
// sequence; 7 is the fallback for values outside the enumerators.
int colour(LogLevel level)
{
    switch (level) {
    case LogLevel::info: return 12;
    case LogLevel::warning: return 208;
    case LogLevel::error: return 196;
    }
    return 7;
}

} // namespace

// Decided at compile time: only builds without NDEBUG count as development builds.
bool isDevelopmentBuild()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

void Logger::writeToProcessStandardOutput(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    // Flushing after each entry keeps the output in order even when stdout is fully buffered, as
    // with a pipe or file.
    std::fflush(stdout);
}

// The console channel is on only in development builds, and the process's stdout is the sink.
Logger::Logger() : Logger(isDevelopmentBuild(), writeToProcessStandardOutput) {}

Logger::Logger(bool consoleChannel, OutputSink standardOutput)
    : consoleChannel_(consoleChannel), standardOutput_(std::move(standardOutput))
{
}

Logger::~Logger() = default;

Logger& Logger::instance()
{
    // Never destroyed: entries made while the process shuts down must still work.
    static Logger* const processLogger = new Logger();
    return *processLogger;
}

// Example: error level, message "m", error "e" gives the escape with 196, "[E]", the reset, two
// spaces, then "m  ERROR: e".
QByteArray Logger::formatLine(LogLevel level, const QString& message, const std::optional<QString>& error)
{
    // Colour escape, label, reset; then the empty time-stamp field between two single spaces.
    QByteArray line = "\x1b[38;5;" + QByteArray::number(colour(level)) + "m" + label(level) + "\x1b[0m";
    line += "  ";
    line += message.toUtf8();
    if (error)
        line += "  ERROR: " + error->toUtf8();
    return line;
}

void Logger::write(LogLevel level, const QString& message, const std::optional<QString>& error)
{
    const QByteArray line = formatLine(level, message, error);
    // In a development build without a file, the entry reaches standard output twice, console copy
    // first; CapturedLog::entries depends on that order.
    if (consoleChannel_)
        writeToStandardOutput(line + '\n');
    if (file_)
        appendToFile(line);
    else
        writeToStandardOutput(line + '\n');
}

void Logger::writeToStandardOutput(const QByteArray& bytes)
{
    try {
        if (standardOutput_)
            standardOutput_(bytes);
    } catch (...) {
        // Nowhere left to report a failing standard output.
    }
}

void Logger::appendToFile(const QByteArray& line)
{
    const QByteArray entry = line + '\n';
    // One write per entry keeps entries whole; flushing keeps them in order with other writers
    // of the file and on disk when the process dies.
    if (file_->write(entry) != entry.size() || !file_->flush()) {
        // The entry itself follows the failure notice, so its text still reaches standard output.
        writeToStandardOutput("Failed to write log entry to " + file_->fileName().toUtf8() + ": "
                              + file_->errorString().toUtf8() + '\n' + entry);
    }
}

void Logger::configureFileOutput(const QString& path)
{
    // The new file is opened before file_ is replaced, so a failed open throws and leaves the
    // current output in place.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(QStringLiteral("Cannot open log file %1: %2").arg(path, file->errorString()).toStdString());
    file_ = std::move(file);
}

QString Logger::fileOutputPath() const { return file_ ? file_->fileName() : QString(); }

void Logger::setStandardOutput(OutputSink sink) { standardOutput_ = std::move(sink); }

void Logger::clearFileOutput() { file_.reset(); }

namespace {

QString applicationCacheDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw std::runtime_error("Unable to get application cache directory");
    return dir;
}

} // namespace

void configureFileOutput()
{
    try {
        const QString path = applicationCacheDirectory() + QStringLiteral("/app_logs.txt");
        // Logged before the switch, so this line goes to standard output and the path is visible
        // even if opening the file then fails.
        logger.i(QStringLiteral("logFilePath: ") + path);
        logger.configureFileOutput(path);
    } catch (...) {
        // The failure is logged through whatever output is still in effect, usually standard
        // output.
        logger.e(std::current_exception());
    }
}

} // namespace tavlin
