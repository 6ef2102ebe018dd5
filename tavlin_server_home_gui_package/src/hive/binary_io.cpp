/*
 * Implements the little-endian writer and the bounds-checked reader for the box file format. Each
 * reader method calls need before it touches any bytes, so a read past the end raises
 * HiveDecodeError and the position moves only after a read succeeds.
 */
#include "binary_io.h"

#include <QStringDecoder>

namespace tavlin::hive {

void BinaryWriter::writeUint32(std::uint32_t value)
{
    // Least significant byte first: 0x11223344 is written as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        writeByte(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t readUint32At(QByteArrayView bytes, qsizetype offset)
{
    std::uint32_t value = 0;
    // Reads from offset+3 down to offset, which turns 44 33 22 11 back into 0x11223344; this
    // function does no bounds check, so callers must ensure that four bytes exist.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

void BinaryReader::need(qsizetype count) const
{
    // A negative count is refused as well, for example a length taken from damaged data.
    if (count < 0 || count > remaining())
        throw HiveDecodeError("Not enough bytes: needed " + std::to_string(count) + ", " + std::to_string(remaining())
                              + " left");
}

std::uint8_t BinaryReader::readByte()
{
    need(1);
    return static_cast<std::uint8_t>(bytes_[position_++]);
}

std::uint32_t BinaryReader::readUint32()
{
    need(4);
    const std::uint32_t value = readUint32At(bytes_, position_);
    position_ += 4;
    return value;
}

QByteArrayView BinaryReader::readBytes(qsizetype count)
{
    need(count);
    const QByteArrayView view = bytes_.sliced(position_, count);
    position_ += count;
    return view;
}

QString BinaryReader::readUtf8(qsizetype count)
{
    const QByteArrayView raw = readBytes(count);
    // Stateless makes an incomplete UTF-8 sequence at the end of raw count as an error instead of
    // being carried over to a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(raw);
    if (decoder.hasError())
        throw HiveDecodeError("Text is not valid UTF-8");
    return text;
}

} // namespace tavlin::hive
