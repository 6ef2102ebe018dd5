/*
 * Turns parsed frames into application events and enforces the rules that span frames. Control
 * frames pass through at once, even in the middle of a fragmented message. Data frames collect in
 * buffer_ until FIN; the message is then inflated if its first frame had RSV1, and checked for
 * UTF-8 if it is text. Each violation is raised as ProtocolError carrying the close code to send.
 */
#include "message_assembler.h"

#include "protocol_error.h"
#include "utf8_validator.h"

namespace tavlin::ws {

// Codes 3000 to 4999 are open to applications. Of the codes below 3000, only the listed ones may
// be received; 1005, 1006 and 1015 are refused.
bool isValidReceivedCloseCode(std::uint16_t code)
{
    if (code >= 3000 && code <= 4999)
        return true;
    switch (code) {
    case 1000: case 1001: case 1002: case 1003: case 1007: case 1008: case 1009: case 1010: case 1011:
    case 1012: case 1013: case 1014:
        return true;
    default:
        return false;
    }
}

namespace {

CloseFrame readClose(const QByteArray& payload)
{
    if (payload.isEmpty())
        return {};
    // An empty payload means no code, but one byte cannot hold the two-byte code.
    if (payload.size() == 1)
        throw ProtocolError(CloseCode::protocolError, QStringLiteral("Close frame with a one-byte payload"));
    // Big-endian: bytes 0x03 0xE8 give 1000.
    const auto code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) | static_cast<std::uint8_t>(payload[1]));
    if (!isValidReceivedCloseCode(code))
        throw ProtocolError(CloseCode::protocolError, QStringLiteral("Invalid close code %1").arg(code));
    const QByteArray reason = payload.mid(2);
    if (!isValidUtf8(reason))
        throw ProtocolError(CloseCode::invalidPayload, QStringLiteral("Close reason is not valid UTF-8"));
    return {code, reason};
}

} // namespace

Incoming MessageAssembler::accept(Frame frame)
{
    switch (frame.opcode) {
    case Opcode::close:
        return readClose(frame.payload);
    case Opcode::ping:
        return PingFrame{std::move(frame.payload)};
    case Opcode::pong:
        return PongFrame{std::move(frame.payload)};
    case Opcode::continuation:
        // A continuation is only valid after a non-final text or binary frame.
        if (!inMessage_)
            throw ProtocolError(CloseCode::protocolError, QStringLiteral("Continuation frame without a message"));
        break;
    case Opcode::text:
    case Opcode::binary:
        if (inMessage_)
            throw ProtocolError(CloseCode::protocolError, QStringLiteral("New message inside a fragmented message"));
        inMessage_ = true;
        // The message type and RSV1 come from the first frame only; continuation frames do not
        // change them.
        text_ = frame.opcode == Opcode::text;
        compressed_ = frame.rsv1;
        buffer_.clear();
        break;
    }

    // The limit is checked here on the received bytes and again on the inflated size inside
    // decompress. Example: with a 1 MiB limit and 900 KiB buffered, a 200 KiB fragment throws 1009
    // before it is appended.
    if (buffer_.size() + frame.payload.size() > maxMessage_)
        throw ProtocolError(CloseCode::messageTooBig, QStringLiteral("Message exceeds the limit of %1 bytes").arg(maxMessage_));
    // The first fragment is moved in rather than copied; later fragments are appended.
    if (buffer_.isEmpty())
        buffer_ = std::move(frame.payload);
    else
        buffer_.append(frame.payload);
    if (!frame.fin)
        return std::monostate{};

    inMessage_ = false;
    DataMessage message{text_, std::move(buffer_)};
    // Puts the moved-from buffer into a definite empty state for the next message.
    buffer_ = QByteArray();
    if (compressed_) {
        // compression_ is null when no extension was agreed, so RSV1 cannot be honoured.
        if (!compression_)
            throw ProtocolError(CloseCode::protocolError, QStringLiteral("Compressed message without the extension"));
        message.payload = compression_->decompress(message.payload, maxMessage_);
    }
    if (message.text && !isValidUtf8(message.payload))
        throw ProtocolError(CloseCode::invalidPayload, QStringLiteral("Text message is not valid UTF-8"));
    return message;
}

} // namespace tavlin::ws
