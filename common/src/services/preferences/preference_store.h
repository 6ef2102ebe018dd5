#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace tavlin {

// Persistent text preferences, read from disk once. The program only reads them.
class PreferenceStore {
public:
    explicit PreferenceStore(QHash<QString, QString> values) : values_(std::move(values)) {}

    // The platform's settings of this application (organisation and application name).
    static QCoro::Task<std::shared_ptr<PreferenceStore>> load();
    // A settings file at this path; used where the location must be chosen (tests).
    static QCoro::Task<std::shared_ptr<PreferenceStore>> loadFile(const QString& path);

    std::optional<QString> getString(const QString& key) const;

private:
    QHash<QString, QString> values_;
};

} // namespace tavlin
