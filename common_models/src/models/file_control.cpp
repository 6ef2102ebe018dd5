/*
 * Converts FileControl to and from JSON and hashes it. An absent action is written as null and is
 * read from a missing or null field. Any other value that is not a string, or is an unknown
 * string, is refused.
 */
#include "file_control.h"

#include <QHashFunctions>

namespace tavlin {

Json FileControl::toJson() const
{
    Json json = Json::object();
    json["action"] = action ? toJsonText(toWireText(*action)) : Json(nullptr);
    json["file"] = file.toJson();
    return json;
}

FileControl FileControl::fromJson(const Json& json)
{
    json_read::requireObject(json, "FileControl");
    FileControl control;
    if (const Json* action = json_read::field(json, "action")) {
        std::optional<FileControlType> type;
        if (action->is_string())
            type = fileControlTypeFromWire(QString::fromStdString(action->get<std::string>()));
        if (!type)
            throw JsonReadError("`" + json_read::describe(*action)
                                + "` is not one of the supported values: play, pause, seek, stop");
        control.action = type;
    }
    if (const Json* file = json_read::field(json, "file"))
        control.file = VideoFileModel::fromJson(*file);
    return control;
}

std::size_t qHash(const FileControl& control, std::size_t seed) noexcept
{
    // The action enters as its value plus one and none as 0, so none hashes apart from the first
    // enum value.
    return qHash(control.file, qHashMulti(seed, control.action ? static_cast<int>(*control.action) + 1 : 0));
}

} // namespace tavlin
