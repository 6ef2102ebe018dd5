/*
 * Tests for video file recognition, directory listing, per-file records and folder picking.
 * isVideoFile is checked against fixed lists of names. The listing is compared with
 * std::filesystem's own walk of the same temporary folder. VideoFileExtension::videoFile turns a
 * FolderEntry into an optional record, and FileService gets an injected picker coroutine so the
 * dialog result can be chosen without a user.
 */
#include "common/testing/captured_log.h"
#include "common/testing/run_task.h"
#include "common_models/src/configs/constants/video_media_types.h"
#include "tavlin_server_home_gui_package/src/services/file_service/file_service.h"
#include "tavlin_server_home_gui_package/src/utils/video_file_extension/video_file_extension.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace tavlin {
namespace {

using testing::CapturedLog;
using testing::runTask;

// Creates or truncates the file with size bytes of 'x'. An ASSERT_TRUE inside a void helper
// returns only from the helper, so the calling test goes on after a failed open.
void touch(const QString& path, qint64 size = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

TEST(VideoTestTest, ExactlyTheTableExtensionsPass)
{
    // Matching ignores case and looks only at the text after the last dot of the last path part,
    // with either kind of slash.
    const char* passing[] = {"Holiday.MP4", "clip.ogv", "clip.mkv", "clip.webm", "clip.mov", "a.3g2", "b.wvx",
                             "c.uvvv", "d.MoViE", "/x/y.z/clip.mpg4", "C:\\Films\\a.AVI"};
    // Names that end in a dot, have no extension, are empty or carry a trailing space all fail,
    // because the name is taken exactly as given.
    const char* failing[] = {"clip.ts", "clip.m2ts", "clip.mts", "clip.divx", "song.ogg", "film.rm", "film.rmvb",
                             "ends.with.", "my.videos/clip", "noextension", "", ".", "photo.jpg", "clip.mp4 "};
    for (const char* name : passing)
        EXPECT_TRUE(isVideoFile(QString::fromUtf8(name))) << name;
    for (const char* name : failing)
        EXPECT_FALSE(isVideoFile(QString::fromUtf8(name))) << name;
}

class VideoLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path(const QString& name) const { return folder.path() + "/" + name; }
};

TEST_F(VideoLibraryTest, ListingGivesDirectEntriesInTheSystemsOrder)
{
    touch(path("b.mkv"), 3);
    touch(path("a.txt"));
    // A folder named like a video and a symlink to a video both show up as direct entries.
    QDir().mkpath(path("Trips.mp4"));
    QDir().mkpath(path("sub"));
    touch(path("sub/inner.mp4"));
    QFile::link(path("b.mkv"), path("link.mp4"));

    QStringList expected;
    // The expected order is whatever std::filesystem yields, so the test fixes no sort order of
    // its own.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        expected.append(QString::fromStdString(entry.path().string()));
    QStringList listed;
    for (const FolderEntry& entry : runTask(FileService().getFilesByDirectory(folder.path())))
        listed.append(entry.path);
    EXPECT_EQ(listed, expected);
    // Entries inside subfolders are not listed.
    EXPECT_FALSE(listed.contains(path("sub/inner.mp4")));
}

TEST_F(VideoLibraryTest, RecordsFollowLinksAndReportWhatTheFileSystemSays)
{
    touch(path("Holiday.MP4"), 1234);
    QDir().mkpath(path("Trips.mp4"));
    QFile::link(path("Holiday.MP4"), path("link.mkv"));
    // A regular video gets its byte size, 0.0 for the double field and an empty string.
    EXPECT_EQ(VideoFileExtension::videoFile({path("Holiday.MP4")}), (VideoFileModel{path("Holiday.MP4"), 1234, 0.0, ""}));
    EXPECT_EQ(VideoFileExtension::videoFile({path("link.mkv")})->size, 1234);
    // An entry marked as a folder still gets a record, carrying QFileInfo's size for the
    // directory.
    EXPECT_EQ(VideoFileExtension::videoFile({path("Trips.mp4"), FolderEntry::Kind::folder})->size,
              QFileInfo(path("Trips.mp4")).size());
    // A name that is not a video gives no record.
    EXPECT_EQ(VideoFileExtension::videoFile({path("notes.txt")}), std::nullopt);
    // Vanished between the listing and the record: still a record, size -1.
    EXPECT_EQ(VideoFileExtension::videoFile({path("gone.mp4")}), (VideoFileModel{path("gone.mp4"), -1, 0.0, ""}));
}

TEST_F(VideoLibraryTest, FailuresAreLoggedAndRaised)
{
    CapturedLog log;
    // A missing directory logs exactly one entry and throws ApplicationException.
    EXPECT_THROW(runTask(FileService().getFilesByDirectory(path("missing"))), ApplicationException);
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries().front().contains("Directory listing failed"));

    // A picker that yields nullopt stands for a cancelled dialog, and getDirectoryPath passes that
    // result through unchanged.
    FileService cancelled([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    EXPECT_EQ(runTask(cancelled.getDirectoryPath()), std::nullopt);
    FileService picked([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/films"); });
    EXPECT_EQ(runTask(picked.getDirectoryPath()), "/films");
}

} // namespace
} // namespace tavlin
