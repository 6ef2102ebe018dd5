#pragma once

#include "common/src/base/base_service.h"
#include "folder_entry.h"

#include <QList>

#include <functional>
#include <optional>

namespace tavlin {

// Asks the user for a folder and lists folders.
class FileService : public BaseService {
public:
    // The operating system's folder dialog: the chosen folder, or none when cancelled.
    using FolderPicker = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit FileService(FolderPicker picker = systemFolderPicker) : picker_(std::move(picker)) {}

    QCoro::Task<std::optional<QString>> getDirectoryPath();
    // The folder's direct entries (links followed), in the order the system returns them.
    QCoro::Task<QList<FolderEntry>> getFilesByDirectory(QString path);

    static QList<FolderEntry> listDirectory(const QString& path);
    static QCoro::Task<std::optional<QString>> systemFolderPicker();

private:
    FolderPicker picker_;
};

} // namespace tavlin
