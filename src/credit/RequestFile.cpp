/*
 * Builds the 50-field request record from a profile and the "Credit" settings, joins it into one
 * line, gives a masked copy for display, and writes the line to a file. send() calls fields(),
 * then line(), then write() on requestPath(). reportPath() names the file that the record points
 * the external program at.
 */
#include "RequestFile.h"

#include "common/Error.h"
#include "settings/SettingsStore.h"
#include "trace/SecretMask.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace vk::credit {

QStringList RequestFile::fields(const BureauProfile& p, const QString& reportPath, bool autoPrint,
                                const SettingsStore& settings)
{
    // Starts as 50 empty strings. Indexes not assigned below (11-16, 23, 24, 26, 33, 34, 45-49)
    // stay empty in the line.
    QStringList f(FieldCount);
    const bool joint = p.joint();
    auto yn = [](bool b) { return b ? QStringLiteral("Y") : QStringLiteral("N"); };
    auto setting = [&](const char* key, const char* fallback) {
        return settings.read(QStringLiteral("Credit"), QLatin1String(key), QLatin1String(fallback)).trimmed();
    };
    f[0] = p.appLast;
    f[1] = p.appFirst;
    f[2] = p.appMiddle;
    f[3] = p.appGen;
    f[4] = joint ? p.spouseFirst : QString();
    f[5] = p.stNo;
    f[6] = p.stName;
    f[7] = p.stType;
    f[8] = p.city;
    f[9] = p.state;
    f[10] = p.zip;
    f[ApplicantSsn] = ssnDigits(p.appSsn);
    f[18] = joint ? QStringLiteral("J") : QStringLiteral("I");
    f[19] = joint ? p.spouseMiddle : QString();
    f[SpouseSsn] = joint ? ssnDigits(p.spouseSsn) : QString();
    f[21] = p.notes;
    f[22] = joint ? p.spouseLast : QString();
    f[25] = p.aptNo;
    f[27] = yn(p.efx);
    f[28] = QString::number(p.profileId).trimmed();
    f[29] = reportPath;
    f[30] = yn(p.tuc);
    f[31] = yn(p.xpn);
    f[32] = yn(autoPrint);
    f[35] = p.stDir;
    // Read straight from the settings store, so dialog changes count only once they are saved; the
    // fallbacks match CreditOptions::load().
    f[36] = setting("CGA-XPN", "1");
    f[37] = setting("CGA-TU", "1");
    f[38] = setting("CGA-EFX", "1");
    f[39] = setting("FD-XPN", "0");
    f[40] = setting("FD-TU", "0");
    f[41] = setting("FD-EFX", "0");
    f[42] = setting("RS-XPN", "");
    f[43] = setting("RS-TU", "");
    f[44] = setting("RS-EFX", "");
    return f;
}

QString RequestFile::line(const QStringList& fields)
{
    // Every field, the last one included, is followed by "|": 50 fields give 50 separators, and an
    // empty list gives an empty string.
    QString out;
    for (const QString& f : fields)
        out += f + QLatin1Char('|');
    return out;
}

QStringList RequestFile::maskedFields(const QStringList& fields)
{
    QStringList out = fields;
    // Indexes past the list's end are skipped, so a shorter list comes back unchanged at those
    // places.
    for (int i : {ApplicantSsn, SpouseSsn})
        if (i < out.size())
            out[i] = secret::maskValue(u"SSN", out[i]);
    return out;
}

QString RequestFile::requestPath(const QString& dbFolder)
{
    return QDir(dbFolder).filePath(QStringLiteral("cv6.req"));
}

QString RequestFile::reportPath(const QString& dbFolder, long long profileId)
{
    // For example, profile 42 gives "Credit/42.crf" inside the database folder.
    return QDir(dbFolder).filePath(QStringLiteral("Credit/") + QString::number(profileId).trimmed() +
                                   QStringLiteral(".crf"));
}

void RequestFile::write(const QString& path, const QString& line)
{
    // Written beside the old file and renamed over it, owner-only from its first
    // byte, so the numbers are never readable by others, not even for a moment.
    QSaveFile f(path);
    // The chain stops at the first failing step. Only commit() replaces the target, so a failure
    // leaves any old file in place.
    if (!f.open(QIODevice::WriteOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(line.toLocal8Bit()) < 0 || !f.commit())
        throw Error(err::FileAccess, QStringLiteral("The request file '%1' could not be written: %2")
                                           .arg(path, f.errorString()),
                    QStringLiteral("frmCredit"), Error::Category::File);
}

} // namespace vk::credit
