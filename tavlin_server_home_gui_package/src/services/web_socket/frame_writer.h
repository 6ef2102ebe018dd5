#pragma once

#include "frame.h"

#include <QByteArrayView>

#include <optional>

namespace tavlin::ws {

// One unmasked server frame with FIN set.
QByteArray encodeFrame(Opcode opcode, QByteArrayView payload, bool rsv1 = false);

// A close frame: empty without a code, else the code and the reason.
QByteArray encodeClose(std::optional<std::uint16_t> code, QByteArrayView reason = {});

} // namespace tavlin::ws
