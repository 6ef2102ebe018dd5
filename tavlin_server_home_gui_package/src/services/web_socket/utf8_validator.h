#pragma once

#include <QByteArrayView>

namespace tavlin::ws {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView bytes);

} // namespace tavlin::ws
