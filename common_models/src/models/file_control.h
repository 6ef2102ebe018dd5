/*
 * Declares FileControl, a playback report with copyWith, equality and JSON conversion, plus the
 * qHash and std::hash overloads that let it key Qt and standard hash containers.
 */
#pragma once

#include "socket_action.h"
#include "video_file_model.h"

namespace tavlin {

// A playback report from a client: what it does with which file.
struct FileControl {
    std::optional<FileControlType> action;
    VideoFileModel file;

    struct Changes {
        // An outer none keeps the action; an inner none clears it.
        std::optional<std::optional<FileControlType>> action;
        std::optional<VideoFileModel> file;
    };
    FileControl copyWith(const Changes& c) const { return FileControl{c.action.value_or(action), c.file.value_or(file)}; }

    bool operator==(const FileControl&) const = default;

    Json toJson() const;
    static FileControl fromJson(const Json& json);
};

std::size_t qHash(const FileControl& control, std::size_t seed = 0) noexcept;

} // namespace tavlin

template <>
struct std::hash<tavlin::FileControl> {
    std::size_t operator()(const tavlin::FileControl& control) const noexcept { return tavlin::qHash(control); }
};
