#pragma once

#include "frame.h"
#include "permessage_deflate.h"

#include <optional>
#include <variant>

namespace tavlin::ws {

// A complete data message; a text message holds valid UTF-8.
struct DataMessage {
    bool text = true;
    QByteArray payload;
};

// A close frame's content, already checked.
struct CloseFrame {
    std::optional<std::uint16_t> code;
    QByteArray reason;
};

struct PingFrame {
    QByteArray payload;
};
struct PongFrame {
    QByteArray payload;
};

using Incoming = std::variant<std::monostate, DataMessage, CloseFrame, PingFrame, PongFrame>;

// Turns frames into messages: joins fragments, inflates compressed messages, checks UTF-8 and
// the message size limit. Throws ProtocolError with the close code the peer earned.
class MessageAssembler {
public:
    MessageAssembler(PerMessageDeflate* compression, qint64 maxMessageBytes)
        : compression_(compression), maxMessage_(maxMessageBytes)
    {
    }

    // A finished message or control frame; nothing while a fragmented message goes on.
    Incoming accept(Frame frame);

private:
    bool inMessage_ = false;
    bool text_ = false;
    bool compressed_ = false;
    QByteArray buffer_;
    PerMessageDeflate* compression_;
    qint64 maxMessage_;
};

// Whether a peer may send this close code (RFC 6455, 7.4).
bool isValidReceivedCloseCode(std::uint16_t code);

} // namespace tavlin::ws
