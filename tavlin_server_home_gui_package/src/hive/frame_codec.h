#pragma once

#include "hive_value.h"
#include "value_codec.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace tavlin::hive {

// One frame read from a box file. A frame without value deletes its key.
struct DecodedFrame {
    HiveKey key;
    std::optional<HiveValue> value;
    qsizetype offset = 0;
    qsizetype length = 0;
};

struct DecodedFrames {
    std::vector<DecodedFrame> frames;
    // Where a torn or corrupt tail starts; the file is cut there.
    std::optional<qsizetype> recoveryOffset;
};

// CRC-32 of IEEE 802.3 / zlib.
std::uint32_t crc32Of(QByteArrayView bytes);

// One frame: length, key, value (none for a deletion), checksum.
QByteArray encodeFrame(const HiveKey& key, const std::optional<HiveValue>& value, const ValueCodec& codec);

// Frames from the start of a box file. A short, overlong or checksum-failing frame ends the
// good part (recoveryOffset); a frame that passes its checksum but does not decode throws
// HiveDecodeError, since cutting it off would lose data the program cannot read.
DecodedFrames decodeFrames(QByteArrayView bytes, const ValueCodec& codec);

} // namespace tavlin::hive
