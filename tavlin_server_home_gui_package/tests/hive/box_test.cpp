/*
 * Tests how a box file behaves across opens and writes: each save appends a frame, compaction
 * rewrites the file to one frame, a damaged tail is cut on open, a leftover compacted copy is
 * restored or dropped, an undecodable file fails to open and stays as it was, a lock refuses a
 * second holder, and a failed write leaves both file and record unchanged.
 */
#include "box_fixture.h"

#include "tavlin_server_home_gui_package/src/hive/frame_codec.h"

#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

namespace tavlin {
namespace {

using testing::fromHex;
using testing::record;

// A frame with any body and a correct length and checksum.
QByteArray frameWithBody(const QByteArray& body)
{
    hive::BinaryWriter w;
    // The length counts the whole frame, 4 length bytes plus body plus 4 checksum bytes, so a
    // 3-byte body gives 11.
    w.writeUint32(static_cast<std::uint32_t>(body.size() + 8));
    w.writeBytes(body);
    // The checksum covers the length and the body as already written.
    w.writeUint32(hive::crc32Of(w.bytes()));
    return w.take();
}

// The fixture key in encoded form, put in front of hand-made bodies.
const QByteArray keyBytes = fromHex("01196b65795f736572766572737461746573746f72656d6f64656c");

class BoxTest : public testing::BoxFixture {
protected:
    void save(hive::Box& box, const ServerStateStoreModel& model) { box.put(key, box.codec().record(model)); }
    qsizetype frameCount() const
    {
        hive::ValueCodec codec(adapters);
        return static_cast<qsizetype>(hive::decodeFrames(boxBytes(), codec).frames.size());
    }
};

TEST_F(BoxTest, FirstRunCreatesAnEmptyBoxAndItsLock)
{
    auto box = openBox();
    EXPECT_TRUE(QFileInfo::exists(boxPath()));
    // Opening a missing box creates an empty file and a lock file beside it.
    EXPECT_EQ(QFileInfo(boxPath()).size(), 0);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("serverstatestoremodel.lock")));
    EXPECT_EQ(box->get(key), nullptr);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(BoxTest, EachSaveAppendsOneFrame)
{
    auto box = openBox();
    save(*box, record(true, "/films"));
    save(*box, record(false, "/films"));
    EXPECT_EQ(boxBytes(), frameOf(record(true, "/films")) + frameOf(record(false, "/films")));
    EXPECT_EQ(stored(*box), record(false, "/films"));
    // The first frame is superseded by the second, leaving one dead frame.
    EXPECT_EQ(box->deadFrames(), 1);
}

TEST_F(BoxTest, EverySixtySecondWriteCompactsToOneFrame)
{
    auto box = openBox();
    // 128 writes: compaction at write 62, again at 123, then 5 more.
    const int writes = 62 + 61 + 5;
    for (int write = 1; write <= writes; ++write) {
        const ServerStateStoreModel model = record(write % 2 == 0, QStringLiteral("/films/%1").arg(write));
        save(*box, model);
        // The 62nd write compacts, then every 61st after it.
        const qsizetype expectedFrames = write < 62 ? write : (write - 62) % 61 + 1;
        // E.g. after write 100 the file holds (100 - 62) % 61 + 1 = 39 frames.
        ASSERT_EQ(frameCount(), expectedFrames) << "after write " << write;
        // After each compaction the file is exactly the latest frame and the temporary compacted
        // copy is gone.
        if (expectedFrames == 1 && write > 1) {
            EXPECT_EQ(boxBytes(), frameOf(model)) << "after write " << write;
            EXPECT_FALSE(QFileInfo::exists(compactPath()));
        }
    }
    box.reset();
    auto reopened = openBox();
    // 128 is even, so the last record says launched with "/films/128".
    EXPECT_EQ(stored(*reopened), record(writes % 2 == 0, QStringLiteral("/films/%1").arg(writes)));
}

TEST_F(BoxTest, BoxHolding61FramesCompactsAtTheFirstWrite)
{
    {
        QByteArray frames;
        for (int i = 0; i < 61; ++i)
            frames += frameOf(record(true, QStringLiteral("/old/%1").arg(i)));
        writeFile(boxPath(), frames);
    }
    auto box = openBox();
    // 61 frames for one key leave 60 dead on open; in both compaction tests the write that makes
    // the 61st dead frame compacts, so the next save leaves one frame.
    EXPECT_EQ(box->deadFrames(), 60);
    EXPECT_EQ(stored(*box), record(true, "/old/60"));
    save(*box, record(false, "/new"));
    EXPECT_EQ(boxBytes(), frameOf(record(false, "/new")));
    EXPECT_EQ(box->deadFrames(), 0);
}

TEST_F(BoxTest, TornOrCorruptTailIsCutAndTheLastGoodRecordRestored)
{
    const QByteArray a = frameOf(record(true, "/a"));
    const QByteArray b = frameOf(record(false, "/b"));
    const QByteArray c = frameOf(record(true, "/c"));
    QByteArray flipped = b;
    // Flips one bit inside b's body, so its checksum no longer matches.
    flipped[10] = static_cast<char>(flipped[10] ^ 0x20);
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray kept;
        ServerStateStoreModel restored;
    };
    const Case cases[] = {
        {"last frame cut short", a + b + c.first(c.size() - 3), a + b, record(false, "/b")},
        {"only the length of the last frame", a + b + c.first(2), a + b, record(false, "/b")},
        {"checksum error in the middle drops later good frames", a + flipped + c, a, record(true, "/a")},
    };
    for (const Case& cs : cases) {
        writeFile(boxPath(), cs.file);
        // Cleared per case so each open is checked for exactly one notice.
        notices.clear();
        {
            auto box = openBox();
            EXPECT_EQ(stored(*box), cs.restored) << cs.name;
            EXPECT_EQ(notices, QStringList{"Recovering corrupted box."}) << cs.name;
            EXPECT_EQ(boxBytes(), cs.kept) << cs.name;
            // Writing goes on right after the last good frame.
            save(*box, record(true, "/after"));
            EXPECT_EQ(boxBytes(), cs.kept + frameOf(record(true, "/after"))) << cs.name;
        }
    }
}

TEST_F(BoxTest, MissingBoxIsRestoredFromTheCompactedCopy)
{
    // With no box file, the compacted copy becomes the box, with a notice, and the copy file is
    // removed.
    writeFile(compactPath(), frameOf(record(true, "/kept")));
    auto box = openBox();
    EXPECT_EQ(notices, QStringList{"Restoring compacted file."});
    EXPECT_EQ(stored(*box), record(true, "/kept"));
    EXPECT_FALSE(QFileInfo::exists(compactPath()));
}

TEST_F(BoxTest, LeftoverCompactedCopyBesideTheBoxIsDropped)
{
    writeFile(boxPath(), frameOf(record(true, "/box")));
    // When both files exist the box wins and the copy is deleted without a notice.
    writeFile(compactPath(), frameOf(record(true, "/half-done")));
    auto box = openBox();
    EXPECT_EQ(stored(*box), record(true, "/box"));
    EXPECT_FALSE(QFileInfo::exists(compactPath()));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(BoxTest, UndecodableBoxFailsToOpenAndStaysAsItWas)
{
    const QByteArray good = frameOf(record(true, "/a"));
    struct Case {
        const char* name;
        QByteArray file;
        const char* reason;
    };
    // Each body is hand-made with a correct length and checksum, so only its content is at fault;
    // the error text must name the reason.
    const Case cases[] = {
        {"unknown key kind", good + frameWithBody(fromHex("02 00000000 00")), "Unknown key kind 2"},
        {"unknown value kind", good + frameWithBody(keyBytes + fromHex("05 00")), "Unknown value kind 5"},
        {"record type without adapter", frameWithBody(keyBytes + fromHex("c8 00")), "Record type 168 has no adapter"},
        {"launched is no boolean", frameWithBody(keyBytes + fromHex("20 02 00 04 01000000 78 01 00")),
         "launched is not a boolean"},
        {"folder is no text", frameWithBody(keyBytes + fromHex("20 02 00 0301 01 0301")), "currentDirectory is not a text"},
        {"invalid UTF-8 in the key", frameWithBody(fromHex("01 02 c328 00")), "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        writeFile(boxPath(), c.file);
        try {
            openBox();
            ADD_FAILURE() << c.name << ": opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
        // A failed open leaves the file byte for byte as it was, unlike a damaged tail, which is
        // cut.
        EXPECT_EQ(boxBytes(), c.file) << c.name;
    }
    // The lock was released with the failed box.
    writeFile(boxPath(), good);
    EXPECT_NO_THROW(openBox());
}

TEST_F(BoxTest, SecondHolderIsRefusedAndTheFileUntouched)
{
    auto first = openBox();
    save(*first, record(true, "/mine"));
    const QByteArray before = boxBytes();
    // The second open throws without touching the file; once the first box is released, opening
    // works again.
    EXPECT_THROW(openBox(), hive::BoxLockedError);
    EXPECT_EQ(boxBytes(), before);
    first.reset();
    EXPECT_NO_THROW(openBox());
}

TEST_F(BoxTest, FailedWriteKeepsThePreviousRecordAndTheFile)
{
    auto box = openBox();
    save(*box, record(true, "/before"));
    const QByteArray before = boxBytes();

    // Let the file grow by only a few bytes: the next frame's write fails half-way.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring it makes
    // the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = previous;
    // Room for only 10 more bytes, fewer than the long record's frame needs.
    tight.rlim_cur = static_cast<rlim_t>(before.size() + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    EXPECT_THROW(save(*box, record(false, "/a much longer folder name that does not fit")), std::runtime_error);
    // Limit and handler are restored right after the failing save, so the later save in this test
    // can write.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    // Record, file and dead count are unchanged, and the next save lands right after the old
    // content, so no partial frame was left behind.
    EXPECT_EQ(stored(*box), record(true, "/before"));
    EXPECT_EQ(boxBytes(), before);
    EXPECT_EQ(box->deadFrames(), 0);
    save(*box, record(false, "/after"));
    EXPECT_EQ(boxBytes(), before + frameOf(record(false, "/after")));
}

} // namespace
} // namespace tavlin
