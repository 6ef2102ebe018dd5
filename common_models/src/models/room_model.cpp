#include "room_model.h"

#include <QHashFunctions>

namespace tavlin {

RoomModel RoomModel::copyWith(const Changes& c) const
{
    return RoomModel{c.roomId.value_or(roomId), c.roomName.value_or(roomName), c.linkToVideos.value_or(linkToVideos),
                     c.videoFiles.value_or(videoFiles), c.videoFile.value_or(videoFile)};
}

Json RoomModel::toJson() const
{
    Json files = Json::array();
    for (const VideoFileModel& file : videoFiles)
        files.push_back(file.toJson());
    Json json = Json::object();
    json["room_id"] = toJsonText(roomId);
    json["room_name"] = toJsonText(roomName);
    json["link_to_videos"] = toJsonText(linkToVideos);
    json["video_files"] = std::move(files);
    json["video"] = videoFile ? videoFile->toJson() : Json(nullptr);
    return json;
}

RoomModel RoomModel::fromJson(const Json& json)
{
    json_read::requireObject(json, "RoomModel");
    RoomModel room{json_read::text(json, "room_id", "RoomModel"), json_read::text(json, "room_name", "RoomModel"),
                   json_read::text(json, "link_to_videos", "RoomModel"), {}, std::nullopt};
    if (const Json* files = json_read::field(json, "video_files")) {
        if (!files->is_array())
            throw JsonReadError(std::string("RoomModel.video_files must be an array, not ") + files->type_name());
        for (const Json& file : *files)
            room.videoFiles.append(VideoFileModel::fromJson(file));
    }
    if (const Json* video = json_read::field(json, "video"))
        room.videoFile = VideoFileModel::fromJson(*video);
    return room;
}

std::size_t qHash(const RoomModel& room, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, room.roomId, room.roomName, room.linkToVideos);
    for (const VideoFileModel& file : room.videoFiles)
        seed = qHash(file, seed);
    return room.videoFile ? qHash(*room.videoFile, seed + 1) : seed;
}

} // namespace tavlin
