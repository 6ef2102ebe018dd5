#pragma once

#include "frame.h"
#include "protocol_error.h"

#include <QByteArrayView>

#include <optional>

namespace tavlin::ws {

// Cuts client frames out of the received bytes and checks what can be checked per frame:
// masking, reserved bits and opcodes, control-frame rules and the size limit. Throws
// ProtocolError as soon as a header breaks a rule, before its payload has arrived.
class FrameParser {
public:
    FrameParser(bool compressionNegotiated, qint64 maxPayloadBytes)
        : compression_(compressionNegotiated), maxPayload_(maxPayloadBytes)
    {
    }

    // The next complete frame at the start of `data`, with how many bytes it took; none when
    // more bytes are needed.
    std::optional<Frame> next(QByteArrayView data, qsizetype& consumed);

private:
    bool compression_;
    qint64 maxPayload_;
};

} // namespace tavlin::ws
