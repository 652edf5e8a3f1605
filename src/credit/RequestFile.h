#pragma once

#include "BureauProfile.h"

#include <QString>
#include <QStringList>

namespace vk {

class SettingsStore;

namespace credit {

// The request record for the external credit program: one line of 50 fields, each
// followed by "|".
class RequestFile {
public:
    static constexpr int FieldCount = 50;

    // The fields in their order (index 0 is field 1). The spouse's fields are empty
    // for an individual request; fields 37-45 come from the "Credit" settings.
    static QStringList fields(const BureauProfile& p, const QString& reportPath, bool autoPrint,
                              const SettingsStore& settings);
    static QString line(const QStringList& fields);
    // The same fields with the two Social Security numbers masked but for their last
    // four digits: what may be shown or logged.
    static QStringList maskedFields(const QStringList& fields);

    // "cv6.req" of the database folder, and a profile's report file "Credit/<ID>.crf".
    static QString requestPath(const QString& dbFolder);
    static QString reportPath(const QString& dbFolder, long long profileId);

    // Writes the line, replacing the file, readable and writable by its owner only
    // (it holds Social Security numbers). Throws vk::Error when it cannot.
    static void write(const QString& path, const QString& line);

    // Indexes (0-based) of the two Social Security fields.
    static constexpr int ApplicantSsn = 17;
    static constexpr int SpouseSsn = 20;
};

} // namespace credit
} // namespace vk
