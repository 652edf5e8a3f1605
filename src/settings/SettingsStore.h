#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace vk {

// Per-user text values addressed by section and key under one application name,
// kept in an INI file. Every read passes (or takes from the key table) a default;
// nothing is written until a value is saved.
class SettingsStore {
public:
    // The store of an application in the per-user configuration folder.
    static QString defaultPath(const QString& applicationName);

    SettingsStore(const QString& iniPath, QString programFolder);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString read(const QString& section, const QString& key, const QString& defaultValue) const;
    // Reads with the default of the key table.
    QString read(const QString& section, const QString& key) const;
    // "http://" + the setting "Service Host" + path: the server addresses that are
    // not settings, and the defaults of those that are.
    QString serviceUrl(const QString& path) const;
    // Numeric read: a non-numeric text reads as 0.
    double readNumber(const QString& section, const QString& key) const;
    int readInt(const QString& section, const QString& key) const;
    // "True"/"False" or "-1"/"0".
    bool readBool(const QString& section, const QString& key) const;
    bool contains(const QString& section, const QString& key) const;

    // Returns false when the value could not be written.
    bool save(const QString& section, const QString& key, const QString& value);
    bool save(const QString& section, const QString& key, long long value);
    void remove(const QString& section, const QString& key);

    // The sections that hold a stored value, and the stored keys of one section.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    const QString& path() const { return m_path; }
    const QString& programFolder() const { return m_programFolder; }

private:
    QString m_path;
    QString m_programFolder;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace vk
