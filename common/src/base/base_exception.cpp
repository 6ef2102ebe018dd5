/*
 * Gives BaseException the text "App Exception", a newline and the message, and gives
 * ApplicationException its bare message; what() reports whichever toString applies.
 */
#include "base_exception.h"

namespace tavlin {

BaseException::BaseException(QString message) : message_(std::move(message)) {}

QString BaseException::toString() const { return QStringLiteral("App Exception\n") + message_; }

const char* BaseException::what() const noexcept
{
    try {
        // Each call overwrites what_, so a pointer returned earlier lasts only until the next
        // call.
        what_ = toString().toStdString();
    } catch (...) {
        return "App Exception";
    }
    return what_.c_str();
}

QString ApplicationException::toString() const { return message(); }

} // namespace tavlin
