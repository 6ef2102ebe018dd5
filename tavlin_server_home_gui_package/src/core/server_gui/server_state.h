/*
 * Defines the server controller's snapshot and its patch type, Changes, which mirrors every field
 * as an optional so that callers name only the fields they change. Equality is the defaulted
 * memberwise comparison, so sessions compare by pointer and two snapshots are equal only when
 * every field matches.
 */
#pragma once

#include "common/src/base/base_state.h"
#include "common/src/base/identity_token.h"
#include "common_models/src/models/video_file_model.h"
#include "tavlin_server_home_gui_package/src/services/file_service/folder_entry.h"

#include <QList>

#include <memory>
#include <optional>

namespace tavlin {

// Only declared here: the state holds sessions through shared pointers, which do not need the full
// type.
class ClientModule;

// The server controller's snapshot.
struct ServerState : BaseStateI {
    std::optional<QString> currentDirectory;
    bool serverRunning = false;
    QList<FolderEntry> files;
    QList<std::shared_ptr<ClientModule>> clientModules; // sessions compare by identity
    std::optional<QList<VideoFileModel>> videoFiles;
    std::optional<IdentityToken> uniqueKey;
    bool recognizeFiles = false;
    std::optional<QString> linkToVideo;

    // Fields that may be none take a nested optional: an inner none clears them.
    struct Changes {
        std::optional<StateStatus> status;
        std::optional<QString> message;
        std::optional<std::optional<QString>> currentDirectory;
        std::optional<bool> serverRunning;
        std::optional<QList<FolderEntry>> files;
        std::optional<QList<std::shared_ptr<ClientModule>>> clientModules;
        std::optional<std::optional<QList<VideoFileModel>>> videoFiles;
        std::optional<std::optional<IdentityToken>> uniqueKey;
        std::optional<bool> recognizeFiles;
        std::optional<std::optional<QString>> linkToVideo;
    };

    ServerState copyWith(const Changes& c) const;
    bool operator==(const ServerState&) const = default;
    QString toString() const;
};

} // namespace tavlin
