#pragma once

#include <QString>

#include <optional>

namespace tavlin {

// The media type of a video file extension (lower case, without the dot), from a fixed table
// of exactly the extensions this program treats as video; none for every other extension.
std::optional<QString> videoMediaType(const QString& extension);

// The extension as the video test sees it: the text after the last "." of the whole path,
// ASCII letters lower-cased; the whole path when there is no "." or it is the last character.
QString videoTestExtension(const QString& path);

// Whether the path names a video by its extension.
bool isVideoFile(const QString& path);

} // namespace tavlin
