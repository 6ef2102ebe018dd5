/*
 * Turns any captured exception into text or a yes/no answer by rethrowing it and letting the first
 * matching catch decide; a null pointer yields "null" or false.
 */
#include "error_text.h"

#include "base_exception.h"

#include <string>

namespace tavlin {

QString errorText(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const BaseException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (const std::string& text) {
        return QString::fromStdString(text);
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Outside a catch block std::current_exception is null, so this gives "null".
QString currentErrorText() { return errorText(std::current_exception()); }

bool isBaseException(std::exception_ptr error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const BaseException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tavlin
