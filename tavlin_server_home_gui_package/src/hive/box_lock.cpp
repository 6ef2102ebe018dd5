/*
 * Implements the per-box exclusive lock using the operating system's file locking, LockFileEx on
 * Windows and flock elsewhere. The constructor either returns holding the lock or throws:
 * BoxLockedError when another holder already has it, and std::runtime_error for any other failure.
 * A constructed BoxLock therefore owns a locked handle, and its destructor releases that handle.
 */
#include "box_lock.h"

#include <QDir>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tavlin::hive {

namespace {

[[noreturn]] void refuse(const QString& path)
{
    // Native separators make the path in the message match the platform's own form.
    throw BoxLockedError(QStringLiteral("The box is in use by another process (lock held on %1)")
                             .arg(QDir::toNativeSeparators(path))
                             .toStdString());
}

} // namespace

#ifdef _WIN32

BoxLock::BoxLock(const QString& path)
{
    const std::wstring widePath = QDir::toNativeSeparators(path).toStdWString();
    // No inheritance: a child process must never keep the box locked.
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The share flags let other processes open the lock file; exclusion comes only from LockFileEx
    // below.
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error(QStringLiteral("Cannot open lock file %1 (error %2)")
                                     .arg(QDir::toNativeSeparators(path))
                                     .arg(GetLastError())
                                     .toStdString());
    // The range of MAXDWORD low and high bytes from offset 0 covers any possible file size, so the
    // lock does not depend on the lock file's contents.
    OVERLAPPED whole{};
    // LOCKFILE_FAIL_IMMEDIATELY makes a held lock fail at once instead of waiting for it.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        // The handle is closed before refusing, so a failed attempt does not leak it.
        CloseHandle(file);
        refuse(path);
    }
    handle_ = file;
}

BoxLock::~BoxLock()
{
    if (handle_) {
        OVERLAPPED whole{};
        // The unlock uses the same range as the lock, as LockFileEx requires.
        UnlockFileEx(static_cast<HANDLE>(handle_), 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

#else

BoxLock::BoxLock(const QString& path)
{
    // Close-on-exec: a child process (the video proxy) must never keep the box locked.
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error(QStringLiteral("Cannot open lock file %1: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of blocking.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        // Only a held lock counts as "in use"; any other flock failure is reported as a plain
        // error.
        if (error == EWOULDBLOCK)
            refuse(path);
        throw std::runtime_error(QStringLiteral("Cannot lock %1: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                     .toStdString());
    }
}

BoxLock::~BoxLock()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

#endif

} // namespace tavlin::hive
