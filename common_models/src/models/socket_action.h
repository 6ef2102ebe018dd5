#pragma once

#include <QString>

#include <optional>

namespace tavlin {

// What a client message asks for; the wire text is the value's name.
enum class SocketAction { createRoom, controlVideoFile, iceCandidate, sessionDescription, updateServerState };

QString toWireText(SocketAction action);
// Exact, case-sensitive match of the wire text.
std::optional<SocketAction> socketActionFromWire(const QString& text);

// The kind of a playback report; the wire text is the value's name.
enum class FileControlType { play, pause, seek, stop };

QString toWireText(FileControlType type);
std::optional<FileControlType> fileControlTypeFromWire(const QString& text);

} // namespace tavlin
