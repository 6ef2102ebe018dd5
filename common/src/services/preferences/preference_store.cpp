/*
 * Loads settings into an in-memory table of text values, either from the application's platform
 * settings or from an INI file at a given path. No step suspends, so each task has finished its
 * work by the time the caller awaits it.
 */
#include "preference_store.h"

#include <QSettings>

#include <stdexcept>

namespace tavlin {

namespace {

std::shared_ptr<PreferenceStore> readAll(QSettings& settings)
{
    // A format error and any other read error give different text in the exception, which reaches
    // the registering caller.
    if (settings.status() != QSettings::NoError) {
        throw std::runtime_error(QStringLiteral("Cannot read preferences from %1 (%2)")
                                     .arg(settings.fileName(),
                                          settings.status() == QSettings::FormatError ? QStringLiteral("format error")
                                                                                      : QStringLiteral("access error"))
                                     .toStdString());
    }
    QHash<QString, QString> values;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys)
        values.insert(key, settings.value(key).toString());
    return std::make_shared<PreferenceStore>(std::move(values));
}

} // namespace

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::load()
{
    // Organisation and application names are taken from the QCoreApplication values.
    QSettings settings;
    co_return readAll(settings);
}

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::loadFile(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    co_return readAll(settings);
}

std::optional<QString> PreferenceStore::getString(const QString& key) const
{
    const auto it = values_.constFind(key);
    // An absent key gives nullopt, which is distinct from a stored empty string.
    if (it == values_.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace tavlin
