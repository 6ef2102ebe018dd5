#pragma once

#include <QByteArray>

#include <cstdint>

namespace tavlin::ws {

enum class Opcode : std::uint8_t { continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA };

inline bool isControl(Opcode opcode) { return static_cast<std::uint8_t>(opcode) >= 0x8; }

// One frame as it arrived, payload already unmasked.
struct Frame {
    bool fin = true;
    bool rsv1 = false;
    Opcode opcode = Opcode::text;
    QByteArray payload;
};

} // namespace tavlin::ws
