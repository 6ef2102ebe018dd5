#pragma once

#include "common_models/src/models/video_file_model.h"
#include "tavlin_server_home_gui_package/src/services/file_service/folder_entry.h"

#include <optional>

namespace tavlin {

struct VideoFileExtension {
    // The record of one listed entry: its path and size (-1 when it has vanished), or none when
    // it is no video or cannot be read (logged).
    static std::optional<VideoFileModel> videoFile(const FolderEntry& entry);
};

} // namespace tavlin
