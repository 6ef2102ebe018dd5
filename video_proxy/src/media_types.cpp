/*
 * Maps a file name to a Content-Type using the shared video media table, keyed by the name's
 * extension, and falls back to application/octet-stream when there is no entry.
 */
#include "media_types.h"

#include "common_models/src/configs/constants/video_media_types.h"

namespace video_proxy {

std::string contentTypeFor(const std::string& fileName)
{
    const QString name = QString::fromStdString(fileName);
    if (const auto type = tavlin::videoMediaType(tavlin::videoTestExtension(name)))
        return type->toStdString();
    return "application/octet-stream";
}

} // namespace video_proxy
