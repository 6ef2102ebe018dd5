#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace tavlin::hive {

// Bytes of a box file that do not decode (outside a torn or corrupt tail, which is recovered).
class HiveDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends little-endian integers and UTF-8 text.
class BinaryWriter {
public:
    void writeByte(std::uint8_t value) { bytes_.append(static_cast<char>(value)); }
    void writeUint32(std::uint32_t value);
    void writeBytes(QByteArrayView bytes) { bytes_.append(bytes); }
    const QByteArray& bytes() const { return bytes_; }
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};

// Reads little-endian integers and UTF-8 text; reading past the end is a decode error.
class BinaryReader {
public:
    explicit BinaryReader(QByteArrayView bytes) : bytes_(bytes) {}

    std::uint8_t readByte();
    std::uint32_t readUint32();
    QByteArrayView readBytes(qsizetype count);
    QString readUtf8(qsizetype count);

    qsizetype remaining() const { return bytes_.size() - position_; }
    qsizetype position() const { return position_; }

private:
    void need(qsizetype count) const;

    QByteArrayView bytes_;
    qsizetype position_ = 0;
};

std::uint32_t readUint32At(QByteArrayView bytes, qsizetype offset);

} // namespace tavlin::hive
