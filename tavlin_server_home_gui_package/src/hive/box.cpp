/*
 * Implements a key-value store held in memory and backed by an append-only log of frames on disk.
 * open takes the exclusive lock before load touches any file. load settles any leftover compaction
 * copy, decodes and replays every frame so the last frame for a key wins and a value-less frame
 * deletes it, and cuts off a torn tail. put and remove both go through append, which updates the
 * map, writes one frame at the write position and rolls the map back if the write fails. When dead
 * frames pile up, compact copies the live frames to a side file and renames it over the box.
 */
#include "box.h"

#include "common/src/utils/logger/logger.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tavlin::hive {

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Going through UTF-16 keeps non-ASCII paths intact when they are converted for std::filesystem.
std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

} // namespace

void printNotice(const QString& notice)
{
    // The newline is added before the write, so each notice goes out in a single fwrite, and the
    // flush makes it appear immediately.
    const QByteArray line = notice.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

Box::Box(QString folder, QString name, const AdapterRegistry& adapters, NoticeSink notice)
    : folder_(std::move(folder)), name_(std::move(name)), codec_(adapters), notice_(std::move(notice))
{
}

Box::~Box() = default;

// For folder "/data" and name "cache" this gives "/data/cache.hive", and compactPath gives
// "/data/cache.hivec".
QString Box::path() const { return folder_ + QLatin1Char('/') + name_ + QStringLiteral(".hive"); }
QString Box::compactPath() const { return folder_ + QLatin1Char('/') + name_ + QStringLiteral(".hivec"); }

std::unique_ptr<Box> Box::open(const QString& folder, const QString& name, const AdapterRegistry& adapters,
                               NoticeSink notice)
{
    // The constructor is private, so make_unique cannot reach it and the box is created with new
    // inside this member.
    std::unique_ptr<Box> box(new Box(folder, name, adapters, std::move(notice)));
    // The lock comes first: nothing may touch the files while another process has them open.
    box->lock_ = std::make_unique<BoxLock>(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    // If load throws, the unique_ptr destroys the box and its lock, which releases the lock again.
    box->load();
    return box;
}

void Box::load()
{
    const bool boxExists = QFileInfo::exists(path());
    const bool compactExists = QFileInfo::exists(compactPath());
    // When neither file exists, no branch runs and openFile creates an empty box.
    if (boxExists && compactExists) {
        // A compaction was interrupted before its copy replaced the box: the box is intact.
        QFile::remove(compactPath());
    } else if (!boxExists && compactExists) {
        std::error_code error;
        // Only the copy exists, so it is moved into place and used as the box.
        std::filesystem::rename(fsPath(compactPath()), fsPath(path()), error);
        if (error)
            fail(QStringLiteral("Cannot restore %1: %2").arg(compactPath(), QString::fromStdString(error.message())));
        notice_(QStringLiteral("Restoring compacted file."));
    }

    openFile();
    const QByteArray bytes = file_.readAll();
    if (file_.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read %1: %2").arg(path(), file_.errorString()));

    DecodedFrames decoded;
    // A decode error raises before any resize, so the file is left exactly as it was.
    try {
        decoded = decodeFrames(bytes, codec_);
    } catch (const HiveDecodeError& e) {
        fail(QStringLiteral("Cannot open box %1 at %2: %3").arg(name_, path(), QString::fromUtf8(e.what())));
    }

    // Replay in file order: for frames A=1, A=2 and a deletion of A, the second and third frames
    // each find A present and add to dead_, leaving no A and dead_ at 2. A deletion of a key that
    // is not present changes nothing.
    for (DecodedFrame& frame : decoded.frames) {
        const auto existing = entries_.find(frame.key);
        if (existing != entries_.end())
            ++dead_;
        if (frame.value)
            entries_.insert_or_assign(frame.key, Entry{std::move(*frame.value), frame.offset, frame.length});
        else if (existing != entries_.end())
            entries_.erase(existing);
    }

    // New frames are appended at the end of what was read.
    writePosition_ = bytes.size();
    if (decoded.recoveryOffset) {
        notice_(QStringLiteral("Recovering corrupted box."));
        // decodeFrames stops at the first bad frame, so the cut also drops every frame that came
        // after it.
        if (!file_.resize(*decoded.recoveryOffset))
            fail(QStringLiteral("Cannot cut the corrupt tail of %1: %2").arg(path(), file_.errorString()));
        writePosition_ = *decoded.recoveryOffset;
    }
}

void Box::openFile()
{
    // Opening ReadWrite creates the file when it is missing.
    file_.setFileName(path());
    // Unbuffered: every frame reaches the file in one write, and a failed one can be cut again.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        fail(QStringLiteral("Cannot open %1: %2").arg(path(), file_.errorString()));
}

const HiveValue* Box::get(const HiveKey& key) const
{
    const auto it = entries_.find(key);
    // The pointer points into the map; a later put or remove of the same key changes or destroys
    // what it points at.
    return it == entries_.end() ? nullptr : &it->second.value;
}

void Box::put(const HiveKey& key, HiveValue value) { append(key, std::move(value)); }

void Box::remove(const HiveKey& key)
{
    // Removing a key that is not present writes nothing and does not grow the file.
    if (entries_.contains(key))
        append(key, std::nullopt);
}

void Box::append(const HiveKey& key, std::optional<HiveValue> value)
{
    // Encode first: a value that cannot be encoded changes nothing.
    const QByteArray frame = encodeFrame(key, value, codec_);
    // This is the end of the last good frame, which after an earlier failed write can lie before
    // the physical end of the file.
    const qsizetype frameStart = writePosition_;

    // The old entry is kept so the map can be restored if the write fails.
    std::optional<Entry> previous;
    if (const auto it = entries_.find(key); it != entries_.end())
        previous = it->second;
    if (value)
        entries_.insert_or_assign(key, Entry{std::move(*value), frameStart, frame.size()});
    else
        entries_.erase(key);
    if (previous)
        ++dead_;

    // The explicit seek is needed because compaction reads move the file position; flush runs only
    // when the whole frame was written.
    const bool written = file_.seek(frameStart) && file_.write(frame) == frame.size() && file_.flush();
    if (!written) {
        const QString reason = file_.errorString();
        // Whatever part of the frame reached the file is cut again; if even that fails, the
        // next opening drops it as a torn tail.
        file_.resize(frameStart);
        writePosition_ = frameStart;
        if (previous) {
            entries_.insert_or_assign(key, *previous);
            // Undoes the increment made above, so dead_ again matches the frames on disk.
            --dead_;
        } else {
            entries_.erase(key);
        }
        fail(QStringLiteral("Cannot write to %1: %2").arg(path(), reason));
    }
    writePosition_ = frameStart + frame.size();
    try {
        compactIfNeeded();
    } catch (const std::exception& e) {
        // The record is saved; the box only stays longer until the next compaction.
        logger.w(QStringLiteral("Compaction of box %1 failed: %2").arg(name_, QString::fromUtf8(e.what())));
    }
}

void Box::compactIfNeeded()
{
    // Both limits must be passed: with 100 live keys dead_ must reach 61, and with 1000 live keys
    // it must reach 151.
    if (dead_ > compactionDeadFrames && dead_ > compactionDeadRatio * static_cast<double>(entries_.size()))
        compact();
}

void Box::compact()
{
    // These are pointers into the map's nodes, which do not move, so the offsets can be rewritten
    // after the copy has been made.
    std::vector<Entry*> live;
    live.reserve(entries_.size());
    for (auto& [key, entry] : entries_)
        live.push_back(&entry);
    // Copying in offset order keeps the frames in the same relative order and reads the old file
    // front to back.
    std::sort(live.begin(), live.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });

    QFile copy(compactPath());
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Cannot create %1: %2").arg(compactPath(), copy.errorString()));
    QByteArray buffer(copyBufferSize, Qt::Uninitialized);
    for (const Entry* entry : live) {
        if (!file_.seek(entry->offset))
            fail(QStringLiteral("Cannot seek in %1: %2").arg(path(), file_.errorString()));
        // Each frame is copied in pieces of at most copyBufferSize bytes; a 150000-byte frame goes
        // as 64000, 64000 and 22000.
        for (qsizetype left = entry->length; left > 0;) {
            const qsizetype chunk = std::min(left, copyBufferSize);
            if (file_.read(buffer.data(), chunk) != chunk) {
                copy.close();
                // The partial copy is deleted; a stray one next to an intact box would also be
                // removed by the next load.
                QFile::remove(compactPath());
                fail(QStringLiteral("Compaction of %1 failed: short read").arg(path()));
            }
            if (copy.write(buffer.constData(), chunk) != chunk) {
                const QString reason = copy.errorString();
                copy.close();
                QFile::remove(compactPath());
                fail(QStringLiteral("Compaction of %1 failed: %2").arg(compactPath(), reason));
            }
            left -= chunk;
        }
    }
    // On disk before it replaces the box, so the rename never exposes a half-written copy.
    if (!copy.flush())
        fail(QStringLiteral("Compaction of %1 failed: %2").arg(compactPath(), copy.errorString()));
#ifndef _WIN32
    ::fsync(copy.handle());
#endif
    copy.close();

    // Closed first so that the box's own open handle does not block the rename.
    file_.close();
    std::error_code error;
    // Atomic replacement: after a crash the box is either the old file or the compacted one.
    std::filesystem::rename(fsPath(compactPath()), fsPath(path()), error);
    // Reopened whether or not the rename worked, so after a failure the box keeps running on the
    // old file.
    openFile();
    if (error) {
        QFile::remove(compactPath());
        fail(QStringLiteral("Cannot replace %1: %2").arg(path(), QString::fromStdString(error.message())));
    }

    // Live frames now sit back to back: lengths 20, 35 and 12 get offsets 0, 20 and 55, and the
    // write position becomes 67.
    qsizetype offset = 0;
    for (Entry* entry : live) {
        entry->offset = offset;
        offset += entry->length;
    }
    writePosition_ = offset;
    // Replaced and deletion frames were not copied, so the new file holds no dead frames.
    dead_ = 0;
}

} // namespace tavlin::hive
