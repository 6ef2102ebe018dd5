#pragma once

#include <QString>

#include <stdexcept>

namespace tavlin::hive {

// Another process holds the box.
class BoxLockedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An exclusive lock of the operating system on a lock file, held while this object lives.
// The lock dies with the process, so a crash never leaves a box locked.
class BoxLock {
public:
    // Throws BoxLockedError when another holder has the lock, std::runtime_error when the
    // lock file cannot be opened.
    explicit BoxLock(const QString& path);
    ~BoxLock();
    BoxLock(const BoxLock&) = delete;
    BoxLock& operator=(const BoxLock&) = delete;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

} // namespace tavlin::hive
