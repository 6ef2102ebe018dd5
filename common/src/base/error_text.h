#pragma once

#include <QString>

#include <exception>

namespace tavlin {

// The text form of anything that was thrown: our exceptions by their own text form, standard
// exceptions by what(), and thrown text values (QString, std::string, C strings) as themselves.
QString errorText(std::exception_ptr error);

// The text form of the exception currently being handled; call only inside a catch block.
QString currentErrorText();

// Whether the exception is a BaseException (or derived); used to pass it on unchanged.
bool isBaseException(std::exception_ptr error);

} // namespace tavlin
