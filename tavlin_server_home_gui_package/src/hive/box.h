#pragma once

#include "box_lock.h"
#include "frame_codec.h"

#include <QFile>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace tavlin::hive {

// Prints the store's notices ("Recovering corrupted box.", ...) to standard output.
using NoticeSink = std::function<void(const QString&)>;
void printNotice(const QString& notice);

// An open box: its records in memory, its file an append-only log of frames. Held with an
// exclusive lock from opening until destruction.
class Box {
public:
    // Opens (creating when missing) the box `name` in `folder`; throws when another process
    // holds it or its file does not decode, and then leaves the file as it was.
    static std::unique_ptr<Box> open(const QString& folder, const QString& name, const AdapterRegistry& adapters,
                                     NoticeSink notice = printNotice);
    ~Box();

    const QString& name() const { return name_; }
    QString path() const;

    // From memory; the file is not read again.
    const HiveValue* get(const HiveKey& key) const;
    // Appends one frame. On a failed write the previous record stays and the failure is raised.
    void put(const HiveKey& key, HiveValue value);
    void remove(const HiveKey& key);

    // Frames in the file that an later frame replaced or deleted.
    int deadFrames() const { return dead_; }
    std::size_t liveKeys() const { return entries_.size(); }
    const ValueCodec& codec() const { return codec_; }

    // Box files grow by one frame per write; compaction keeps them small.
    static constexpr int compactionDeadFrames = 60;
    static constexpr double compactionDeadRatio = 0.15;
    static constexpr qsizetype copyBufferSize = 64000;

private:
    struct Entry {
        HiveValue value;
        qsizetype offset = 0;
        qsizetype length = 0;
    };

    Box(QString folder, QString name, const AdapterRegistry& adapters, NoticeSink notice);
    void load();
    void append(const HiveKey& key, std::optional<HiveValue> value);
    void compactIfNeeded();
    void compact();
    void openFile();
    QString compactPath() const;

    QString folder_;
    QString name_;
    ValueCodec codec_;
    NoticeSink notice_;
    std::unique_ptr<BoxLock> lock_;
    QFile file_;
    qsizetype writePosition_ = 0;
    std::map<HiveKey, Entry> entries_;
    int dead_ = 0;
};

} // namespace tavlin::hive
