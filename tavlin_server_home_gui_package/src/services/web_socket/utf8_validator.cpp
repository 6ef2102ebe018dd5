/*
 * Checks bytes against strict UTF-8 in one pass. ASCII runs are skipped eight bytes at a time. For
 * each multi-byte sequence, the lead byte fixes the length and the allowed range of the first
 * continuation byte; this is how overlong forms, surrogates and values above U+10FFFF are refused.
 */
#include "utf8_validator.h"

#include <cstdint>

namespace tavlin::ws {

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Fast path over ASCII, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word = 0;
            // Bytes are assembled one at a time instead of loaded as a word, so alignment and byte
            // order do not matter; only the high bits are tested.
            for (int i = 0; i < 8; ++i)
                word |= static_cast<std::uint64_t>(p[i]) << (8 * i);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int continuation = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // 0xC0 and 0xC1 could only start overlong forms, and 0x80–0xBF and 0xF5–0xFF cannot lead,
        // so all of these reach the final else.
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead == 0xE0) {
            continuation = 2;
            low = 0xA0; // no overlong three-byte forms
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            continuation = 2;
        } else if (lead == 0xED) {
            continuation = 2;
            high = 0x9F; // no surrogates
        } else if (lead == 0xF0) {
            continuation = 3;
            low = 0x90; // no overlong four-byte forms
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            continuation = 3;
        } else if (lead == 0xF4) {
            continuation = 3;
            high = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        // Example: a trailing E2 82 has end - p equal to 2, which is not more than the 2
        // continuation bytes needed, so the input fails.
        if (end - p <= continuation)
            return false;
        // Only the second byte gets the narrowed range. For example, ED A0 80 would encode a
        // surrogate and fails because 0xA0 > 0x9F.
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= continuation; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += continuation + 1;
    }
    return true;
}

} // namespace tavlin::ws
