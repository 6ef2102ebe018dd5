#pragma once

#include "video_file_model.h"

#include <QList>

namespace tavlin {

// The room a client session holds: its id and name, the link to the videos, the folder's
// files and the file being played.
struct RoomModel {
    QString roomId;
    QString roomName;
    QString linkToVideos;
    QList<VideoFileModel> videoFiles;
    std::optional<VideoFileModel> videoFile;

    struct Changes {
        std::optional<QString> roomId;
        std::optional<QString> roomName;
        std::optional<QString> linkToVideos;
        std::optional<QList<VideoFileModel>> videoFiles;
        // Outer none keeps the file; an inner none clears it.
        std::optional<std::optional<VideoFileModel>> videoFile;
    };
    RoomModel copyWith(const Changes& c) const;

    bool operator==(const RoomModel&) const = default;

    Json toJson() const;
    // toJson() as compact text; the video list's text is reused while the list is unchanged.
    std::string toWire() const;
    static RoomModel fromJson(const Json& json);
};

// The video list as compact JSON text. Every session answers with the same shared list, so the
// text of the last list is kept and reused as long as that very list is passed again.
std::string videoFilesWire(const QList<VideoFileModel>& files);

std::size_t qHash(const RoomModel& room, std::size_t seed = 0) noexcept;

} // namespace tavlin

template <>
struct std::hash<tavlin::RoomModel> {
    std::size_t operator()(const tavlin::RoomModel& room) const noexcept { return tavlin::qHash(room); }
};
