/*
 * Extracts the video proxy executable from Qt resources into a per-user folder and starts it as a
 * child process. runBuild gets the folder from temporaryFolder_, lets killAndDelete end and remove
 * any copy already there, writes the asset, and starts it with stdout and stderr forwarded to the
 * log. privateTemporaryFolder is the default folder source and refuses folders other users could
 * reach. On Linux, endProcessesOf finds matching processes by scanning /proc.
 */
#include "script_service.h"

#include "common/src/utils/logger/logger.h"

#include <QCoroProcess>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <stdexcept>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavlin {

namespace {

// Being [[noreturn]] lets callers place fail where a return or throw would otherwise be required.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

QString targetIn(const QString& folder)
{
    // For example, "/run/user/1000" gives "/run/user/1000/proxy_qorm_win.exe", with native
    // separators.
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + QLatin1String(ScriptService::fileName));
}

#ifndef Q_OS_WIN
// Only this user may own and enter it, and it must be a real folder, not a link to elsewhere.
bool isPrivateFolder(const QString& path)
{
    struct stat status {};
    // lstat does not follow links, so a symlink reports as not a directory and fails. Mode 0700
    // passes, while 0755 fails because it has group and other bits set.
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == getuid() && (status.st_mode & 077) == 0;
}
#endif

} // namespace

QString ScriptService::privateTemporaryFolder()
{
#ifdef Q_OS_WIN
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty())
        fail(QStringLiteral("Unable to get the temporary folder"));
    return folder;
#else
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only if it passes the same privacy check; otherwise the fallback
    // below is used.
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    // For uid 1000 with /tmp, this gives "/tmp/tavlin-1000".
    const QString own = QDir::tempPath() + QStringLiteral("/tavlin-%1").arg(getuid());
    // mkdir's result is ignored because the folder may already exist. The check that follows
    // decides, so a folder that already exists but is owned by someone else, or is a link, is
    // rejected.
    mkdir(QFile::encodeName(own).constData(), 0700);
    if (!isPrivateFolder(own))
        fail(QStringLiteral("The temporary folder %1 is not private to this user; refusing to start the video proxy from it").arg(own));
    return own;
#endif
}

int ScriptService::endProcessesOf(const QString& executable)
{
    int ended = 0;
#ifdef Q_OS_LINUX
    const QString wanted = QFileInfo(executable).absoluteFilePath();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : pids) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        // This skips non-numeric entries such as "self" and skips this program's own process.
        if (!numeric || pid == getpid())
            continue;
        struct stat status {};
        // The owner of /proc/<pid> is the process's user, so only this user's processes are
        // considered.
        if (stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &status) != 0 || status.st_uid != getuid())
            continue;
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry));
        // The exe link of a process whose file was removed or replaced ends in " (deleted)".
        // Stripping it still matches the old path.
        exe.remove(QStringLiteral(" (deleted)"));
        // A process is counted only when SIGKILL was sent successfully.
        if (exe == wanted && kill(pid, SIGKILL) == 0)
            ++ended;
    }
#else
    // Other platforms end nothing and return 0.
    Q_UNUSED(executable);
#endif
    return ended;
}

QCoro::Task<> ScriptService::killAndDelete(QString file, QString folder)
{
    const QString name = QFileInfo(file).fileName();
    try {
        // This starts the existing file once and kills it at once if it started. Any exception is
        // only logged, so the cleanup below still runs.
        QProcess once;
        once.setWorkingDirectory(folder);
        auto starting = qCoro(once).start(file, QStringList());
        if (co_await std::move(starting))
            once.kill();
        auto ending = qCoro(once).waitForFinished(std::chrono::seconds(2));
        co_await std::move(ending);
    } catch (const std::exception& e) {
        logger.w(QStringLiteral("Failed to run the existing proxy: %1").arg(QString::fromUtf8(e.what())));
    }
#ifdef Q_OS_WIN
    QProcess taskkill;
    // taskkill matches by image name only, so it ends every process with this file name.
    auto killing = qCoro(taskkill).start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), QStringLiteral("taskkill"),
                                                                      QStringLiteral("/F"), QStringLiteral("/IM"), name});
    if (!co_await std::move(killing))
        logger.w(QStringLiteral("Failed to run taskkill: %1").arg(taskkill.errorString()));
    auto waiting = qCoro(taskkill).waitForFinished(std::chrono::seconds(10));
    co_await std::move(waiting);
#else
    // Only this user's processes of exactly this executable.
    endProcessesOf(file);
#endif
    // The settle delay runs after ending and again after a successful removal attempt.
    co_await QCoro::sleepFor(settleDelay);
    if (QFileInfo::exists(file)) {
        if (!QFile::remove(file))
            logger.w(QStringLiteral("Failed to delete %1").arg(file));
        co_await QCoro::sleepFor(settleDelay);
    }
}

QCoro::Task<std::shared_ptr<QProcess>> ScriptService::runBuild(QStringList arguments)
{
    const QString folder = temporaryFolder_();
    const QString target = targetIn(folder);
    if (QFileInfo::exists(target)) {
        auto cleaning = killAndDelete(target, folder);
        co_await std::move(cleaning);
    }

    // A failure to write the asset is only logged, and the start below is still attempted.
    try {
        QFile asset(QStringLiteral(":/") + QLatin1String(assetKey));
        if (!asset.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot load the asset %1").arg(QLatin1String(assetKey)));
        const QByteArray bytes = asset.readAll();
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
            fail(out.errorString());
        // Only the owner may read, write and execute the file.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } catch (const std::exception& e) {
        logger.w(QStringLiteral("Failed to delete existing script file: %1").arg(QString::fromUtf8(e.what())));
    }

    logger.i(QStringLiteral("Running build with command: %1 %2").arg(target, arguments.join(QLatin1Char(' '))));
    auto process = std::make_shared<QProcess>();
    process->setProgram(target);
    process->setArguments(arguments);
    process->setWorkingDirectory(folder);
#ifdef Q_OS_LINUX
    // The proxy ends with the program, even when the program is killed.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Each stream has its own decoder so that a UTF-8 character split across two reads is joined
    // correctly.
    auto decodeOut = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    auto decodeErr = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    QProcess* raw = process.get();
    // Using raw as the context disconnects these handlers when the process object is destroyed.
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, decodeOut] {
        logger.i(QStringLiteral("Server stdout: ") + (*decodeOut)(raw->readAllStandardOutput()));
    });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, decodeErr] {
        logger.e(QStringLiteral("Server stderr: ") + (*decodeErr)(raw->readAllStandardError()));
    });
    auto starting = qCoro(*raw).start();
    // A failed start throws, so callers never receive a process that did not start.
    if (!co_await std::move(starting))
        fail(QStringLiteral("Cannot start the video proxy %1: %2").arg(target, raw->errorString()));
    logger.i(QStringLiteral("Server started in background with PID: %1").arg(raw->processId()));
    co_return process;
}

} // namespace tavlin
