#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tavlin {

// The program's own exception. Its text form starts with a fixed "App Exception" line so a
// failure that did not come through a service wrapper stands out in error snapshots.
class BaseException : public std::exception {
public:
    explicit BaseException(QString message);

    const QString& message() const noexcept { return message_; }
    virtual QString toString() const;
    const char* what() const noexcept override;

private:
    QString message_;
    mutable std::string what_;
};

// Raised by the service wrappers: its text form is the message alone.
class ApplicationException : public BaseException {
public:
    using BaseException::BaseException;
    QString toString() const override;
};

} // namespace tavlin
