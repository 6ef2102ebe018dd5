/*
 * Copies, serializes and hashes the video file record. toJson and fromJson go through the shared
 * JSON helpers, and qHash keeps hashing consistent with the defaulted field-wise equality.
 */
#include "video_file_model.h"

#include <QHashFunctions>

namespace tavlin {

VideoFileModel VideoFileModel::copyWith(const Changes& c) const
{
    // Each field left empty in the changes keeps its current value, so a field can be replaced but
    // never cleared.
    return VideoFileModel{c.path.value_or(path), c.size.value_or(size), c.duration.value_or(duration),
                          c.thumbnail.value_or(thumbnail)};
}

Json VideoFileModel::toJson() const
{
    Json json = Json::object();
    json["path"] = toJsonText(path);
    json["size"] = static_cast<std::int64_t>(size);
    json["duration"] = duration; // a real: 0.0 stays 0.0
    json["thumbnail"] = toJsonText(thumbnail);
    return json;
}

VideoFileModel VideoFileModel::fromJson(const Json& json)
{
    // A non-object fails the whole read; per the tests, missing or null keys give empty or zero
    // fields, and wrong types throw JsonReadError.
    json_read::requireObject(json, "VideoFileModel");
    return VideoFileModel{json_read::text(json, "path", "VideoFileModel"),
                          json_read::integer(json, "size", "VideoFileModel"),
                          json_read::real(json, "duration", "VideoFileModel"),
                          json_read::text(json, "thumbnail", "VideoFileModel")};
}

std::size_t qHash(const VideoFileModel& file, std::size_t seed) noexcept
{
    // 0.0 and -0.0 are equal, so they must hash alike.
    const double duration = file.duration == 0.0 ? 0.0 : file.duration;
    return qHashMulti(seed, file.path, file.size, duration, file.thumbnail);
}

} // namespace tavlin
