/*
 * Encodes and decodes the frames of a box file. A frame is a four-byte little-endian total length,
 * then the key (a kind byte and either a 32-bit integer or a length byte followed by UTF-8), then
 * the value as the codec writes it (or nothing for a deletion), then a CRC-32 of everything before
 * it. decodeFrames walks frames from offset 0 and stops at the first one whose length or checksum
 * is wrong, reporting that offset for recovery. A frame whose checksum matches but whose content
 * does not parse raises HiveDecodeError instead.
 */
#include "frame_codec.h"

#include <zlib.h>

#include <limits>

namespace tavlin::hive {

namespace {

// Eight bytes is the length field plus the CRC with an empty body; anything shorter would make the
// body slice below negative.
constexpr qsizetype minimumFrameLength = 8;
constexpr std::uint8_t keyKindInteger = 0;
constexpr std::uint8_t keyKindText = 1;

void writeKey(BinaryWriter& writer, const HiveKey& key)
{
    if (const auto* number = std::get_if<std::uint32_t>(&key)) {
        writer.writeByte(keyKindInteger);
        writer.writeUint32(*number);
        return;
    }
    const QByteArray utf8 = std::get<QString>(key).toUtf8();
    // The cap exists because the length is stored in a single byte.
    if (utf8.size() > 255)
        throw std::invalid_argument("A text key holds at most 255 UTF-8 bytes");
    writer.writeByte(keyKindText);
    writer.writeByte(static_cast<std::uint8_t>(utf8.size()));
    writer.writeBytes(utf8);
}

HiveKey readKey(BinaryReader& reader)
{
    const std::uint8_t kind = reader.readByte();
    if (kind == keyKindInteger)
        return reader.readUint32();
    if (kind == keyKindText)
        return reader.readUtf8(reader.readByte());
    throw HiveDecodeError("Unknown key kind " + std::to_string(kind));
}

} // namespace

std::uint32_t crc32Of(QByteArrayView bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) {
        // zlib takes the size as uInt, so a larger buffer is fed in pieces that fit.
        const auto chunk = static_cast<uInt>(std::min<qsizetype>(left, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

QByteArray encodeFrame(const HiveKey& key, const std::optional<HiveValue>& value, const ValueCodec& codec)
{
    BinaryWriter body;
    writeKey(body, key);
    if (value)
        codec.write(body, *value);
    // The length includes its own four bytes and the CRC: an integer key with no value gives 4 + 5
    // + 4 = 13.
    const qsizetype length = 4 + body.bytes().size() + 4;

    BinaryWriter frame;
    frame.writeUint32(static_cast<std::uint32_t>(length));
    frame.writeBytes(body.bytes());
    // The checksum also covers the length field, so a damaged length is detected as well.
    frame.writeUint32(crc32Of(frame.bytes()));
    return frame.take();
}

DecodedFrames decodeFrames(QByteArrayView bytes, const ValueCodec& codec)
{
    DecodedFrames result;
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const qsizetype left = bytes.size() - offset;
        // Fewer than four bytes cannot even hold a length; this is treated as a torn tail.
        if (left < 4) {
            result.recoveryOffset = offset;
            break;
        }
        const qsizetype length = readUint32At(bytes, offset);
        // A length longer than the bytes left means the frame was cut off while being written.
        if (length < minimumFrameLength || length > left) {
            result.recoveryOffset = offset;
            break;
        }
        const QByteArrayView frame = bytes.sliced(offset, length);
        if (crc32Of(frame.first(length - 4)) != readUint32At(frame, length - 4)) {
            result.recoveryOffset = offset;
            break;
        }
        try {
            BinaryReader reader(frame.sliced(4, length - 8));
            DecodedFrame decoded{readKey(reader), std::nullopt, offset, length};
            // No bytes after the key means the frame is a deletion.
            if (reader.remaining() > 0)
                decoded.value = codec.read(reader);
            result.frames.push_back(std::move(decoded));
        } catch (const HiveDecodeError& e) {
            // The checksum matched, so these bytes were written this way; this is raised as an
            // error with the offset instead of being recovered.
            throw HiveDecodeError("Frame at offset " + std::to_string(offset) + ": " + e.what());
        }
        offset += length;
    }
    return result;
}

} // namespace tavlin::hive
