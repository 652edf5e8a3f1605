/*
 * Stores settings in a QSettings INI file under "section/key" names. When a key is absent, the
 * default comes from the settings key table. Defaults marked as server paths become full URLs
 * built from the "Service Host" setting. Each save and remove syncs to disk immediately.
 */
#include "SettingsStore.h"

#include "SettingKeys.h"
#include "common/VbText.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>

namespace vk {

namespace {
QString fullKey(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}
} // namespace

QString SettingsStore::defaultPath(const QString& applicationName)
{
    // An empty or unset XDG_CONFIG_HOME falls back to $HOME/.config, giving for example
    // $HOME/.config/Velkora/app.ini.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velkora/") + applicationName + QStringLiteral(".ini");
}

SettingsStore::SettingsStore(const QString& iniPath, QString programFolder)
    : m_path(iniPath), m_programFolder(std::move(programFolder)),
      m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QVariant v = m_settings->value(fullKey(section, key));
    // Only a missing key falls back to the default; a key stored with empty text reads as empty.
    if (!v.isValid())
        return defaultValue;
    return v.toString();
}

QString SettingsStore::read(const QString& section, const QString& key) const
{
    // A key the table does not list gets an empty fallback.
    QString fallback = settings::defaultFor(section, key, m_programFolder);
    if (fallback.startsWith(QLatin1String(settings::ServicePath)))
        return read(section, key, serviceUrl(fallback.mid(1)));
    return read(section, key, fallback);
}

QString SettingsStore::serviceUrl(const QString& path) const
{
    // "Service Host" has a plain default in the table, so reading it does not expand further.
    return QStringLiteral("http://") + read(settings::Options, QStringLiteral("Service Host")).trimmed() + path;
}

double SettingsStore::readNumber(const QString& section, const QString& key) const
{
    return text::val(read(section, key));
}

int SettingsStore::readInt(const QString& section, const QString& key) const
{
    const double v = readNumber(section, key);
    // Values outside the int range read as 0. Others round half away from zero, so 2.5 gives 3 and
    // -2.5 gives -3.
    if (v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return static_cast<int>(std::lround(v));
}

bool SettingsStore::readBool(const QString& section, const QString& key) const
{
    return text::toBool(read(section, key));
}

bool SettingsStore::contains(const QString& section, const QString& key) const
{
    return m_settings->contains(fullKey(section, key));
}

bool SettingsStore::save(const QString& section, const QString& key, const QString& value)
{
    m_settings->setValue(fullKey(section, key), value);
    m_settings->sync();
    // Status is checked after sync, so a failed write to the file returns false.
    return m_settings->status() == QSettings::NoError;
}

bool SettingsStore::save(const QString& section, const QString& key, long long value)
{
    return save(section, key, QString::number(value));
}

void SettingsStore::remove(const QString& section, const QString& key)
{
    m_settings->remove(fullKey(section, key));
    m_settings->sync();
}

QStringList SettingsStore::sections() const
{
    return m_settings->childGroups();
}

QStringList SettingsStore::keys(const QString& section) const
{
    // The group has to be closed again, or later fullKey lookups would resolve inside this
    // section.
    m_settings->beginGroup(section);
    const QStringList out = m_settings->childKeys();
    m_settings->endGroup();
    return out;
}

} // namespace vk
