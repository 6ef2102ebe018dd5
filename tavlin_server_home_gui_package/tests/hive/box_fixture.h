/*
 * Shared helpers for the box tests: each fixture gets its own temporary store folder, an adapter
 * registry that knows the server-state record, and a list of the notices the box reports while
 * opening. Tests build expected frames with frameOf through the same codec the box uses, read and
 * write the box files directly, and read the stored record back through stored.
 */
#pragma once

#include "tavlin_server_home_gui_package/src/hive/box.h"
#include "tavlin_server_home_gui_package/src/hive/models/server_state_store_model_adapter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin::testing {

// Hex text may use '|' between fields; it becomes a space, which QByteArray::fromHex skips.
inline QByteArray fromHex(const char* hex) { return QByteArray::fromHex(QByteArray(hex).replace('|', ' ')); }

inline ServerStateStoreModel record(bool launched, std::optional<QString> folder)
{
    return ServerStateStoreModel{launched, std::move(folder)};
}

// A store folder of its own with the server-state adapter, and the notices the box printed.
class BoxFixture : public ::testing::Test {
protected:
    static inline const QString boxName = QStringLiteral("serverstatestoremodel");
    // The single key the record is stored under.
    static inline const QString key = QStringLiteral("key_serverstatestoremodel");

    BoxFixture() { adapters.registerAdapter(std::make_shared<ServerStateStoreModelImplAdapter>()); }

    std::unique_ptr<hive::Box> openBox()
    {
        // Each call opens a new box on the same files, collecting its notices into notices.
        return hive::Box::open(folder.path(), boxName, adapters, [this](const QString& n) { notices.append(n); });
    }

    QString boxPath() const { return folder.filePath(boxName + ".hive"); }
    QString compactPath() const { return folder.filePath(boxName + ".hivec"); }

    QByteArray fileBytes(const QString& path) const
    {
        QFile f(path);
        // A missing or unreadable file reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray boxBytes() const { return fileBytes(boxPath()); }

    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray frameOf(const ServerStateStoreModel& model) const
    {
        hive::ValueCodec codec(adapters);
        // Encodes the same frame that a put of this model appends to the file.
        return hive::encodeFrame(key, codec.record(model), codec);
    }

    static std::optional<ServerStateStoreModel> stored(const hive::Box& box)
    {
        const hive::HiveValue* value = box.get(key);
        if (!value)
            return std::nullopt;
        // Assumes the value is a record that holds the model; anything else makes std::get or
        // any_cast throw.
        return std::any_cast<ServerStateStoreModel>(std::get<hive::HiveRecord>(*value).value);
    }

    QTemporaryDir folder;
    hive::AdapterRegistry adapters;
    QStringList notices;
};

} // namespace tavlin::testing
