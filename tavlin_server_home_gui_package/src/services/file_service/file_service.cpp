#include "file_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>

#include <stdexcept>

namespace tavlin {

// picker_ defaults to the system dialog; errorParser wraps the pick.
QCoro::Task<std::optional<QString>> FileService::getDirectoryPath()
{
    auto picking = errorParser([this]() -> QCoro::Task<std::optional<QString>> {
        auto choosing = picker_();
        co_return co_await std::move(choosing);
    });
    co_return co_await std::move(picking);
}

QCoro::Task<QList<FolderEntry>> FileService::getFilesByDirectory(QString path)
{
    // The path is copied into the lambda, so the listing does not depend on the caller's string
    // once the task suspends.
    auto listing = errorParser([path]() -> QCoro::Task<QList<FolderEntry>> { co_return listDirectory(path); });
    co_return co_await std::move(listing);
}

QList<FolderEntry> FileService::listDirectory(const QString& path)
{
    const QFileInfo folder(path);
    // A missing path and a path that is not a readable folder give different messages.
    if (!folder.exists())
        throw std::runtime_error(QStringLiteral("Directory listing failed, path = '%1' (No such file or directory)").arg(path).toStdString());
    if (!folder.isDir() || !folder.isReadable())
        throw std::runtime_error(QStringLiteral("Directory listing failed, path = '%1' (not a readable folder)").arg(path).toStdString());
    QList<FolderEntry> entries;
    // Unsorted: the order in which the system returns the entries.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // An entry that is neither a folder nor a regular file, such as a device or a broken link,
        // is classed as a link.
        const FolderEntry::Kind kind = info.isDir() ? FolderEntry::Kind::folder
                                       : info.isFile() ? FolderEntry::Kind::file
                                                       : FolderEntry::Kind::link;
        entries.append(FolderEntry{it.filePath(), kind});
    }
    return entries;
}

QCoro::Task<std::optional<QString>> FileService::systemFolderPicker()
{
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString(), QString());
    // An empty result means the dialog was cancelled, which gives none.
    if (chosen.isEmpty())
        co_return std::nullopt;
    // Native separators, for example backslashes on Windows.
    co_return QDir::toNativeSeparators(chosen);
}

} // namespace tavlin
