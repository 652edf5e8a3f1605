/*
 * Writes, lists and extracts zip archives through libzip, checking every entry name so that
 * nothing lands outside the chosen folder. write registers each file as a source in an archive
 * inside a private StagingFolder beside the target. libzip writes it on zip_close, and the archive
 * is then made owner-only and put in place of the target. list opens an archive with consistency
 * checks and refuses unsafe names, symbolic links and names that occur twice regardless of case.
 * extract runs list first, then copies each listed file's bytes out in 64 KiB blocks, reporting
 * progress as a share of the total uncompressed size. Failures are returned as an Outcome holding
 * a code and a sentence for the user.
 */
#include "ZipArchive.h"

#include "data/DurableFile.h"
#include "StagingFolder.h"
#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace vk::backup {

namespace {

struct ZipCloser {
    // zip_discard, not zip_close: an archive still owned at an early return is dropped without
    // being written, so a failed write leaves no partial archive.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// zip_open gives only an error code, with no archive handle to ask, so libzip's text is looked up
// from the code.
QString zipErrorText(int ze)
{
    zip_error_t e;
    zip_error_init_with_code(&e, ze);
    const QString s = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return s;
}

Outcome fail(int c, const QString& text)
{
    return {c, text};
}

QString native(const QString& p)
{
    return QDir::toNativeSeparators(p);
}

} // namespace

bool ZipArchive::safeName(const QString& name)
{
    // Refuses empty names, absolute names and names with a backslash, a colon or a NUL.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    // Only whole components are compared: "a/../b" fails on its ".." part, while "a..b/c" passes.
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

Outcome ZipArchive::write(const QString& archive, const QList<QPair<QString, QString>>& files, const Progress& progress)
{
    const QFileInfo target(archive);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return fail(code::CannotWrite, QStringLiteral("The folder '%1' could not be created.").arg(native(folder)));
    // A private folder beside the archive: the archive is never readable by others,
    // not even while it is written, and the rename at the end stays on one disk.
    // Work folders of killed runs are removed first.
    StagingFolder::removeAbandoned(folder, {QStringLiteral(".vk-zip-")});
    std::unique_ptr<StagingFolder> staging;
    try {
        staging = std::make_unique<StagingFolder>(folder, QStringLiteral(".vk-zip-"));
    } catch (const Error& e) {
        // The StagingFolder constructor throws; the error becomes a CannotWrite Outcome with its
        // description.
        return fail(code::CannotWrite,
                    QStringLiteral("Nothing can be written in '%1': %2").arg(native(folder), e.description()));
    }
    const QString temp = staging->filePath(QStringLiteral("archive.zip"));

    int ze = 0;
    ZipPtr z(zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &ze));
    if (!z)
        return fail(code::CannotWrite, zipErrorText(ze));
    // Nothing reaches the disk in this loop; libzip reads the sources and writes the archive in
    // zip_close.
    for (const auto& [name, path] : files) {
        // Any early return aborts the whole write: z's deleter discards the archive and staging's
        // destructor removes the folder.
        if (!safeName(name))
            return fail(code::UnsafeEntry, QStringLiteral("'%1' is no name for an archive entry.").arg(name));
        if (!QFileInfo(path).isReadable())
            return fail(code::SourceUnreadable, QStringLiteral("'%1' cannot be read.").arg(native(path)));
        if (progress.cancelled())
            return fail(code::Cancelled, cancelledText());
        if (progress)
            progress(0, QFileInfo(path).fileName());
        // Start 0 and length -1 take the whole file.
        zip_source_t* src = zip_source_file(z.get(), QFile::encodeName(path).constData(), 0, -1);
        if (!src)
            return fail(code::SourceUnreadable, QStringLiteral("'%1' cannot be read: %2")
                                                    .arg(native(path), QString::fromUtf8(zip_strerror(z.get()))));
        const QByteArray entry = name.toUtf8();
        // ZIP_FL_OVERWRITE: a second entry of the same name replaces the first instead of failing;
        // names are stored as UTF-8.
        const zip_int64_t index = zip_file_add(z.get(), entry.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // When zip_file_add fails, the archive has not taken src, so it is freed here; after
        // success the archive owns it.
        if (index < 0) {
            zip_source_free(src);
            return fail(code::CannotWrite, QString::fromUtf8(zip_strerror(z.get())));
        }
        // The upper 16 bits carry a Unix file type and mode, here a regular file of mode 0600,
        // whatever mode the source had.
        zip_file_set_external_attributes(z.get(), static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFREG | 0600) << 16);
    }
    // libzip reports done from 0.0 to 1.0 in steps of at least 0.01; it is scaled to 0–100 with no
    // file name. progress is passed by address and outlives zip_close.
    if (progress)
        zip_register_progress_callback_with_state(
            z.get(), 0.01,
            [](zip_t*, double done, void* state) {
                (*static_cast<const Progress*>(state))(static_cast<int>(done * 100.0), QString());
            },
            nullptr, const_cast<Progress*>(&progress));
    // Returning 1 from the cancel callback makes zip_close fail, and cancelled() is asked again
    // below to tell that apart from a write error.
    if (progress.stop)
        zip_register_cancel_callback_with_state(
            z.get(), [](zip_t*, void* state) { return static_cast<const Progress*>(state)->cancelled() ? 1 : 0; },
            nullptr, const_cast<Progress*>(&progress));
    // libzip reads the files and writes the archive here; a cancel leaves only the
    // work folder, which goes with it.
    if (zip_close(z.get()) != 0) {
        if (progress.cancelled())
            return fail(code::Cancelled, cancelledText());
        return fail(code::CannotWrite, QString::fromUtf8(zip_strerror(z.get())));
    }
    (void)z.release();
    // A cancel that comes after zip_close still stops before the archive takes the target's place.
    if (progress.cancelled())
        return fail(code::Cancelled, cancelledText());
    // Owner only, complete on the disk, then in place of an older archive of the name.
    try {
        if (!QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner))
            throw Error(err::FileAccess, QStringLiteral("Could not set the permissions of '%1'.").arg(native(temp)));
        durable::syncFile(temp);
        durable::rename(temp, archive);
    } catch (const Error& e) {
        return fail(code::CannotWrite, QStringLiteral("'%1' could not be written: %2").arg(native(archive), e.description()));
    }
    if (progress)
        progress(100, QString());
    return {};
}

Outcome ZipArchive::list(const QString& archive, QList<Entry>& entries)
{
    // On a failure, entries keeps only those accepted before it.
    entries.clear();
    if (!QFileInfo(archive).isFile())
        return fail(code::NotAnArchive, QStringLiteral("'%1' was not found.").arg(native(archive)));
    int ze = 0;
    // ZIP_CHECKCONS makes libzip check the archive's structure for consistency as it opens it.
    ZipPtr z(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &ze));
    if (!z)
        return fail(code::NotAnArchive,
                    QStringLiteral("'%1' is not a valid zip archive: %2").arg(native(archive), zipErrorText(ze)));
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return fail(code::NotAnArchive, QStringLiteral("Entry %1 of the archive cannot be read.").arg(i + 1));
        const QString name = QString::fromUtf8(st.name);
        if (!safeName(name))
            return fail(code::UnsafeEntry,
                        QStringLiteral("The archive entry '%1' would be written outside the target folder.").arg(name));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Only entries marked as made on Unix carry a file type in the upper 16 bits; one marked
        // S_IFLNK is refused, and entries from other systems are not checked this way.
        if (zip_file_get_external_attributes(z.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            return fail(code::UnsafeEntry, QStringLiteral("The archive entry '%1' is a symbolic link.").arg(name));
        Entry e;
        // A trailing slash marks a folder entry; the slash is dropped from its name.
        e.folder = name.endsWith(QLatin1Char('/'));
        e.name = e.folder ? name.chopped(1) : name;
        e.size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        if (e.name.isEmpty())
            continue;
        // Names are compared without regard to case, so "Data.mdb" and "data.mdb" are refused
        // together; a file and a folder of the same name do not count as a pair.
        for (const Entry& other : entries)
            if (other.name.compare(e.name, Qt::CaseInsensitive) == 0 && other.folder == e.folder)
                return fail(code::UnsafeEntry, QStringLiteral("The archive holds '%1' twice.").arg(e.name));
        entries.push_back(e);
    }
    return {};
}

Outcome ZipArchive::extract(const QString& archive, const QString& folder, const Progress& progress)
{
    QList<Entry> entries;
    if (Outcome o = list(archive, entries); !o.ok())
        return o;
    int ze = 0;
    // Opened again without ZIP_CHECKCONS, since list already opened it with the checks.
    ZipPtr z(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &ze));
    if (!z)
        return fail(code::NotAnArchive, zipErrorText(ze));
    qint64 total = 0, done = 0;
    // Entries whose size libzip could not give count as 0 here.
    for (const Entry& e : entries)
        total += e.size;
    const QDir base(folder);
    for (const Entry& e : entries) {
        const QString path = base.filePath(e.name);
        if (e.folder) {
            if (!base.mkpath(e.name))
                return fail(code::CannotWrite, QStringLiteral("'%1' could not be created.").arg(native(path)));
            continue;
        }
        if (progress.cancelled())
            return fail(code::Cancelled, cancelledText());
        // The share done before this file: with total 200000 and done 50000 it is 25. With total 0
        // it stays 0.
        if (progress)
            progress(total > 0 ? static_cast<int>(done * 100 / total) : 0, e.name);
        // A file's parent folders are made even when the archive has no entry for them.
        if (!QFileInfo(path).absoluteDir().exists() && !QDir().mkpath(QFileInfo(path).absolutePath()))
            return fail(code::CannotWrite, QStringLiteral("'%1' could not be created.").arg(native(path)));
        const QByteArray entryName = (e.name).toUtf8();
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen(z.get(), entryName.constData(), 0), zip_fclose);
        if (!in)
            return fail(code::DamagedData, QStringLiteral("'%1' cannot be read from the archive: %2")
                                               .arg(e.name, QString::fromUtf8(zip_strerror(z.get()))));
        QFile out(path);
        // Truncate overwrites a file already at the path.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return fail(code::CannotWrite, QStringLiteral("'%1' could not be written.").arg(native(path)));
        char buffer[65536];
        for (;;) {
            // libzip checks the entry's CRC when the last byte has been read.
            const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
            if (n < 0)
                return fail(code::DamagedData, QStringLiteral("'%1' in the archive is damaged: %2")
                                                   .arg(e.name, QString::fromUtf8(zip_file_strerror(in.get()))));
            // A read of 0 bytes is the end of the entry, reached only after libzip's CRC check
            // passed.
            if (n == 0)
                break;
            if (out.write(buffer, n) != n) {
                // Unbuffered: errno is the system's answer to this write (a full disk, say).
                const int error = errno;
                return fail(code::CannotWrite, QStringLiteral("'%1' could not be written: %2")
                                                   .arg(native(path), QString::fromLocal8Bit(std::strerror(error))));
            }
            done += n;
        }
        if (!out.flush())
            return fail(code::CannotWrite, QStringLiteral("'%1' could not be written.").arg(native(path)));
    }
    if (progress)
        progress(100, QString());
    return {};
}

} // namespace vk::backup
