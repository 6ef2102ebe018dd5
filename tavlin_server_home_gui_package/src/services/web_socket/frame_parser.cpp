/*
 * Decodes one client WebSocket frame at a time from a byte buffer. next returns nullopt while the
 * buffer lacks a whole frame, and throws ProtocolError with a close code on any breach. Otherwise
 * it returns the unmasked frame and sets consumed to its byte length, so the caller can drop those
 * bytes and call again.
 */
#include "frame_parser.h"

#include <cstring>

namespace tavlin::ws {

namespace {

bool isKnownOpcode(std::uint8_t opcode)
{
    // Only 0x0–0x2 and 0x8–0xA are accepted; anything else is a reserved opcode.
    return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

void unmask(char* data, qsizetype size, const std::uint8_t key[4])
{
    std::uint32_t key32 = 0;
    std::memcpy(&key32, key, 4);
    // The key is repeated in both halves. Because 8-byte chunks start at multiples of 8, byte i of
    // a chunk always meets key[i % 4].
    const std::uint64_t key64 = (static_cast<std::uint64_t>(key32) << 32) | key32;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, data + i, 8);
        chunk ^= key64;
        std::memcpy(data + i, &chunk, 8);
    }
    // The remaining tail bytes are XORed one at a time with key[i % 4].
    for (; i < size; ++i)
        data[i] = static_cast<char>(data[i] ^ key[i % 4]);
}

} // namespace

std::optional<Frame> FrameParser::next(QByteArrayView data, qsizetype& consumed)
{
    // consumed is zero on every path that returns nullopt or throws.
    consumed = 0;
    if (data.size() < 2)
        return std::nullopt;
    const auto b0 = static_cast<std::uint8_t>(data[0]);
    const auto b1 = static_cast<std::uint8_t>(data[1]);
    const bool fin = b0 & 0x80;
    const bool rsv1 = b0 & 0x40;
    const std::uint8_t opcodeBits = b0 & 0x0F;
    const bool masked = b1 & 0x80;

    if (b0 & 0x30)
        throw ProtocolError(CloseCode::protocolError, QStringLiteral("Reserved bits RSV2/RSV3 set"));
    if (!isKnownOpcode(opcodeBits))
        throw ProtocolError(CloseCode::protocolError, QStringLiteral("Reserved opcode %1").arg(opcodeBits));
    const auto opcode = static_cast<Opcode>(opcodeBits);
    // RSV1 is allowed only with negotiated compression, and only on the first frame of a data
    // message.
    if (rsv1 && (!compression_ || opcode == Opcode::continuation || isControl(opcode)))
        throw ProtocolError(CloseCode::protocolError, QStringLiteral("RSV1 set without a negotiated extension"));
    if (!masked)
        throw ProtocolError(CloseCode::protocolError, QStringLiteral("Client frame is not masked"));

    std::uint64_t length = b1 & 0x7F;
    qsizetype headerSize = 2;
    if (isControl(opcode)) {
        if (!fin)
            throw ProtocolError(CloseCode::protocolError, QStringLiteral("Fragmented control frame"));
        // This is checked on the 7-bit field, so a control frame using the 126 or 127 length forms
        // is rejected here.
        if (length > 125)
            throw ProtocolError(CloseCode::protocolError, QStringLiteral("Control frame payload above 125 bytes"));
    }
    if (length == 126) {
        if (data.size() < 4)
            return std::nullopt;
        // For example, bytes 0x01 0x00 give a length of 256.
        length = (static_cast<std::uint64_t>(static_cast<std::uint8_t>(data[2])) << 8) | static_cast<std::uint8_t>(data[3]);
        headerSize = 4;
    } else if (length == 127) {
        if (data.size() < 10)
            return std::nullopt;
        length = 0;
        for (int i = 2; i < 10; ++i)
            length = (length << 8) | static_cast<std::uint8_t>(data[i]);
        if (length >> 63)
            throw ProtocolError(CloseCode::protocolError, QStringLiteral("Payload length with its top bit set"));
        headerSize = 10;
    }
    // The limit is checked before waiting for the payload, so an oversized frame is rejected as
    // soon as its header arrives.
    if (length > static_cast<std::uint64_t>(maxPayload_))
        throw ProtocolError(CloseCode::messageTooBig, QStringLiteral("Frame of %1 bytes exceeds the limit").arg(length));

    // For example, a 300-byte payload in the 126 form needs 4 header bytes, 4 key bytes and 300
    // payload bytes, 308 bytes in all.
    const qsizetype total = headerSize + 4 + static_cast<qsizetype>(length);
    if (data.size() < total)
        return std::nullopt;

    std::uint8_t key[4];
    std::memcpy(key, data.data() + headerSize, 4);
    Frame frame{fin, rsv1, opcode, QByteArray(data.data() + headerSize + 4, static_cast<qsizetype>(length))};
    unmask(frame.payload.data(), frame.payload.size(), key);
    consumed = total;
    return frame;
}

} // namespace tavlin::ws
