/*
 * Turns a listed folder entry into a video record when its path is recognised as video, taking its
 * size through links. Any exception is logged and treated as no video.
 */
#include "video_file_extension.h"

#include "common/src/base/error_text.h"
#include "common/src/utils/logger/logger.h"
#include "common_models/src/configs/constants/video_media_types.h"

#include <QFileInfo>

namespace tavlin {

std::optional<VideoFileModel> VideoFileExtension::videoFile(const FolderEntry& entry)
{
    try {
        if (!isVideoFile(entry.path))
            return std::nullopt;
        const QFileInfo status(entry.path); // follows links
        const qint64 size = status.exists() ? status.size() : -1;
        // The last two fields start as zero and an empty text.
        return VideoFileModel{entry.path, size, 0.0, QString()};
    } catch (...) {
        logger.e(QStringLiteral("VideoFileExtension._mapFileSystemEntity(%1): %2").arg(entry.path, currentErrorText()));
        return std::nullopt;
    }
}

} // namespace tavlin
