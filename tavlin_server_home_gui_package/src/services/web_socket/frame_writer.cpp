/*
 * Builds server-to-client frames: each frame gets FIN and no mask, and the payload length is
 * written in the shortest of the three WebSocket length forms. encodeClose builds a payload from
 * an optional code and reason, then passes it through encodeFrame.
 */
#include "frame_writer.h"

#include <algorithm>

namespace tavlin::ws {

QByteArray encodeFrame(Opcode opcode, QByteArrayView payload, bool rsv1)
{
    QByteArray frame;
    const auto size = static_cast<std::uint64_t>(payload.size());
    frame.reserve(payload.size() + 10);
    // Byte 0: 0x80 is FIN, 0x40 is RSV1 (marks a compressed message), and the low four bits are
    // the opcode.
    frame.append(static_cast<char>(0x80 | (rsv1 ? 0x40 : 0) | static_cast<std::uint8_t>(opcode)));
    if (size < 126) {
        frame.append(static_cast<char>(size));
    } else if (size <= 0xFFFF) {
        frame.append(static_cast<char>(126));
        frame.append(static_cast<char>(size >> 8));
        frame.append(static_cast<char>(size & 0xFF));
    } else {
        frame.append(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(static_cast<char>((size >> shift) & 0xFF));
    }
    frame.append(payload);
    return frame;
}

QByteArray encodeClose(std::optional<std::uint16_t> code, QByteArrayView reason)
{
    QByteArray payload;
    if (code) {
        payload.append(static_cast<char>(*code >> 8));
        payload.append(static_cast<char>(*code & 0xFF));
        // Control frames carry at most 125 bytes; never cut inside a UTF-8 sequence.
        qsizetype cut = std::min<qsizetype>(reason.size(), 123);
        // Steps back over continuation bytes (10xxxxxx) so the cut lands before a lead byte. The
        // limit of 123 leaves room for the two code bytes within 125.
        while (cut > 0 && cut < reason.size() && (static_cast<std::uint8_t>(reason[cut]) & 0xC0) == 0x80)
            --cut;
        payload.append(reason.first(cut));
    }
    return encodeFrame(Opcode::close, payload);
}

} // namespace tavlin::ws
