/*
 * Implements the partial update and the one-line text form of the server snapshot. copyWith starts
 * from a full copy and replaces only the fields whose Changes optional is set. toString renders
 * every field, writing null for empty optionals so that an absent value and an empty one can be
 * told apart.
 */
#include "server_state.h"

#include <QStringList>

namespace tavlin {

ServerState ServerState::copyWith(const Changes& c) const
{
    // Because it starts from a copy, any field that Changes does not name carries over unchanged.
    ServerState next = *this;
    next.status = c.status.value_or(status);
    next.message = c.message.value_or(message);
    // The outer optional decides whether to touch the field: unset keeps "/videos", while an outer
    // value holding an empty inner optional replaces it with none.
    next.currentDirectory = c.currentDirectory.value_or(currentDirectory);
    next.serverRunning = c.serverRunning.value_or(serverRunning);
    next.files = c.files.value_or(files);
    next.clientModules = c.clientModules.value_or(clientModules);
    next.videoFiles = c.videoFiles.value_or(videoFiles);
    next.uniqueKey = c.uniqueKey.value_or(uniqueKey);
    next.recognizeFiles = c.recognizeFiles.value_or(recognizeFiles);
    next.linkToVideo = c.linkToVideo.value_or(linkToVideo);
    return next;
}

namespace {

QString orNull(const std::optional<QString>& text) { return text.value_or(QStringLiteral("null")); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Each element is formatted by text and the results are joined, so files a and b give "[File: 'a',
// File: 'b']" and an empty list gives "[]".
template <typename T, typename F>
QString listText(const QList<T>& list, F text)
{
    QStringList items;
    for (const T& item : list)
        items.append(text(item));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QString ServerState::toString() const
{
    const QString filesText = listText(files, [](const FolderEntry& e) { return QStringLiteral("File: '%1'").arg(e.path); });
    // Every session prints as the same fixed label, so only the number of sessions can be read
    // from the output.
    const QString modulesText = listText(clientModules, [](const std::shared_ptr<ClientModule>&) {
        return QStringLiteral("Instance of 'ClientModule'");
    });
    // An empty optional prints as null, whereas an empty list prints as "[]"; the duration is
    // written as its JSON text.
    const QString videosText = videoFiles ? listText(*videoFiles, [](const VideoFileModel& v) {
        return QStringLiteral("VideoFileModel(path: %1, size: %2, duration: %3, thumbnail: %4)")
            .arg(v.path)
            .arg(v.size)
            .arg(QString::fromStdString(nlohmann::json(v.duration).dump()), v.thumbnail);
    }) : QStringLiteral("null");
    // The nine-argument .arg fills %1 through %9, and the trailing single .arg then replaces the
    // lowest placeholder still left, %10.
    return QStringLiteral("ServerState(status: %1, message: %2, currentDirectory: %3, serverRunning: %4, files: %5, "
                          "clientModules: %6, videoFiles: %7, uniqueKey: %8, recognizeFiles: %9, linkToVideo: %10)")
        .arg(tavlin::toString(status), message, orNull(currentDirectory), flag(serverRunning), filesText, modulesText,
             videosText, uniqueKey ? QStringLiteral("Object#%1").arg(uniqueKey->id()) : QStringLiteral("null"),
             flag(recognizeFiles))
        .arg(orNull(linkToVideo));
}

} // namespace tavlin
