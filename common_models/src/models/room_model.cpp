/*
 * Copies, serialises, parses and hashes RoomModel. toWire writes the same keys in the same order
 * as toJson, but as joined text, so the video list's text can come from videoFilesWire's cache.
 * fromJson reads three text fields, an optional list and an optional current video.
 */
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
    // Json is ordered_json, so keys come out in the order written here, which toWire repeats by
    // hand.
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

std::string videoFilesWire(const QList<VideoFileModel>& files)
{
    struct Cache {
        QList<VideoFileModel> list; // holding it keeps its data from being changed in place or reused
        std::string text;
    };
    static Cache cache; // the one UI thread
    // A hit needs the same shared data pointer and size, which a copy of the cached list has.
    // Empty lists never hit or fill the cache and always give "[]".
    if (!files.isEmpty() && files.constData() == cache.list.constData() && files.size() == cache.list.size())
        return cache.text;
    std::string text = "[";
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (i > 0)
            text += ',';
        text += files[i].toJson().dump();
    }
    text += ']';
    // Only the latest non-empty list is kept, so two lists used in turn are rebuilt each time.
    if (!files.isEmpty())
        cache = Cache{files, text};
    return text;
}

std::string RoomModel::toWire() const
{
    std::string out = "{\"room_id\":" + toJsonText(roomId).dump();
    out += ",\"room_name\":" + toJsonText(roomName).dump();
    out += ",\"link_to_videos\":" + toJsonText(linkToVideos).dump();
    out += ",\"video_files\":" + videoFilesWire(videoFiles);
    out += ",\"video\":" + (videoFile ? videoFile->toJson().dump() : std::string("null"));
    out += '}';
    return out;
}

RoomModel RoomModel::fromJson(const Json& json)
{
    json_read::requireObject(json, "RoomModel");
    // Missing or null text fields become empty strings.
    RoomModel room{json_read::text(json, "room_id", "RoomModel"), json_read::text(json, "room_name", "RoomModel"),
                   json_read::text(json, "link_to_videos", "RoomModel"), {}, std::nullopt};
    if (const Json* files = json_read::field(json, "video_files")) {
        if (!files->is_array())
            throw JsonReadError(std::string("RoomModel.video_files must be an array, not ") + files->type_name());
        // One bad element makes the whole call throw.
        for (const Json& file : *files)
            room.videoFiles.append(VideoFileModel::fromJson(file));
    }
    if (const Json* video = json_read::field(json, "video"))
        room.videoFile = VideoFileModel::fromJson(*video);
    return room;
}

std::size_t qHash(const RoomModel& room, std::size_t seed) noexcept
{
    // The list is folded in order. A present current video is hashed on seed + 1, while with none
    // the seed is returned as it is.
    seed = qHashMulti(seed, room.roomId, room.roomName, room.linkToVideos);
    for (const VideoFileModel& file : room.videoFiles)
        seed = qHash(file, seed);
    return room.videoFile ? qHash(*room.videoFile, seed + 1) : seed;
}

} // namespace tavlin
