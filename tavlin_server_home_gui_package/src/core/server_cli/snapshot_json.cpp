#include "snapshot_json.h"

namespace tavlin {

// Flattens a server state, plus the cubit's live address and port, into the JSON printed for one
// snapshot. Lists appear as counts and unset values as null.
Json snapshotJson(const ServerState& s, const ServerCubit& cubit)
{
    // Keeps only the section after the first dot of the status name; for "X.loaded" this gives
    // "loaded", and a name with no dot gives empty text.
    const QString status = tavlin::toString(s.status).section(QLatin1Char('.'), 1);
    Json json = Json::object();
    json["status"] = toJsonText(status);
    json["message"] = toJsonText(s.message);
    json["serverRunning"] = s.serverRunning;
    json["currentDirectory"] = s.currentDirectory ? toJsonText(*s.currentDirectory) : Json(nullptr);
    json["files"] = s.files.size();
    // Null here means the files are not yet recognized, which differs from a count of zero.
    json["videoFiles"] = s.videoFiles ? Json(s.videoFiles->size()) : Json(nullptr);
    json["recognizeFiles"] = s.recognizeFiles;
    json["clientSessions"] = s.clientModules.size();
    json["linkToVideo"] = s.linkToVideo ? toJsonText(*s.linkToVideo) : Json(nullptr);
    json["address"] = cubit.serverAddress() ? toJsonText(cubit.serverAddress()->dotted()) : Json(nullptr);
    // The port is reported only while the endpoint listens; otherwise it is null.
    json["port"] = cubit.webSocketServer()->isListening() ? Json(cubit.webSocketServer()->port()) : Json(nullptr);
    return json;
}

} // namespace tavlin
