/*
 * Fetches one file from the update server with libcurl in up to three transfers, each on its own
 * easy handle: a listing of the folder, an optional FILE.sha256 checksum, then the file itself
 * into FILE.part. Each transfer shares one Transfer record with the write, debug and progress
 * callbacks. Those callbacks collect the body, watch the server's reply lines, and abort on a
 * refused reply or a cancel. fetch replaces the local file with the part file only after the
 * listed size and any checksum match, and every failure after the part file is opened deletes it.
 */
#include "FtpDownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <curl/curl.h>
#include <memory>

namespace vk::fetchly {

namespace {

// Frees the easy handle when its CurlPtr leaves scope, so each early return of fetch releases its
// handle.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

// What one transfer collects.
struct Transfer {
    // A transfer without a file (listing or checksum) keeps its body here; when file is set, the
    // body goes to the file instead.
    QByteArray memory;       // listing or checksum
    QFile* file = nullptr;   // the download
    bool writeFailed = false;
    // Only replies that arrive after RETR can count as refused, so the log-on and folder replies
    // never abort a fetch.
    bool retrSent = false;   // the fetch command has gone out
    // Holds the first rejected code after RETR; once it is nonzero, onProgress aborts at its next
    // call.
    int refused = 0;         // a reply not accepted during the fetch
    int lastCode = 0;
    qint64 size = 0;
    // These point at the FtpDownload members and are consulted only for the file transfer.
    const std::function<void(qint64, qint64)>* progress = nullptr;
    const std::function<bool()>* cancelled = nullptr;
    bool stopped = false;
};

// libcurl's write callback: returning fewer bytes than were handed in makes curl end the transfer
// with a write error. A short file write also sets writeFailed, so fetch reports a disk failure
// rather than a network one.
size_t writeData(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    // size * n is the byte count of this chunk.
    const qint64 bytes = static_cast<qint64>(size * n);
    if (t->file) {
        if (t->file->write(data, bytes) != bytes) {
            t->writeFailed = true;
            return 0;
        }
    } else {
        // A listing or checksum larger than this is no answer of the update server.
        if (t->memory.size() + bytes > 4 * 1024 * 1024)
            return 0;
        t->memory.append(data, bytes);
    }
    return static_cast<size_t>(bytes);
}

// A reply line counts only when it starts with a digit and is either exactly three characters long
// or has a blank as its fourth character, which is the last line of a reply. For example, "226
// Transfer complete" gives 226, while the continuation line "150-Opening" is skipped because its
// fourth character is "-".
int traceReplies(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const QByteArray line(data, static_cast<qsizetype>(size));
    if (type == CURLINFO_HEADER_OUT && line.startsWith("RETR "))
        t->retrSent = true;
    if (type == CURLINFO_HEADER_IN && line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
        (line.size() == 3 || line[3] == ' ')) {
        const int code = line.left(3).toInt();
        t->lastCode = code;
        if (t->retrSent && !FtpDownload::acceptedReply(code) && t->refused == 0)
            t->refused = code;
    }
    return 0;
}

// A nonzero return aborts the transfer. A refusal is checked first so it stops any transfer, while
// cancel is asked only while a file is being received.
int onProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->refused)
        return 1;  // abort the transfer
    if (t->cancelled && *t->cancelled && t->file && (*t->cancelled)()) {
        t->stopped = true;
        return 1;
    }
    // Progress is reported against the listed size from step 1, not curl's own total.
    if (t->progress && *t->progress && t->file)
        (*t->progress)(static_cast<qint64>(now), t->size);
    return 0;
}

// Every callback receives &t, so t must outlive the perform of the returned handle. A failed
// curl_easy_init yields a null handle.
CurlPtr easy(const FtpAccount& a, const QString& url, Transfer& t)
{
    CurlPtr c(curl_easy_init());
    if (!c)
        return c;
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, u.constData());
    curl_easy_setopt(c.get(), CURLOPT_USERNAME, a.user.toUtf8().constData());
    curl_easy_setopt(c.get(), CURLOPT_PASSWORD, a.password.toUtf8().constData());
    // The update server is asked directly, never through a proxy of the environment.
    curl_easy_setopt(c.get(), CURLOPT_NOPROXY, "*");
    // The connection must be made within 30 s, and a transfer that stays below 1 byte/s for 60 s
    // is ended.
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, writeData);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c.get(), CURLOPT_DEBUGFUNCTION, traceReplies);
    curl_easy_setopt(c.get(), CURLOPT_DEBUGDATA, &t);
    // libcurl calls the debug callback only when verbose is on, so traceReplies depends on this
    // line.
    curl_easy_setopt(c.get(), CURLOPT_VERBOSE, 1L);
    // Progress calls are off by default in libcurl; this turns them on so onProgress can run.
    curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &t);
    return c;
}

QString curlText(CURLcode rc)
{
    return QString::fromUtf8(curl_easy_strerror(rc));
}

// One line of a Unix-style listing: "-rw-r--r-- 1 owner group SIZE Mon DD HH:MM NAME".
bool parseListLine(const QByteArray& raw, QString& name, qint64& size, bool& folder)
{
    // Lines with fewer than nine fields, such as "total 12", are skipped.
    const QByteArray line = raw.trimmed();
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() < 9 || line.isEmpty())
        return false;
    // A folder is marked by "d" as the first character of the permission field.
    folder = line.startsWith('d');
    bool ok = false;
    size = parts[4].toLongLong(&ok);
    if (!ok)
        return false;
    // The name is everything after the eighth field, blanks included.
    qsizetype at = 0;
    // Walks the trimmed line itself instead of the split parts, so runs of blanks inside a name
    // are kept. For example, "-rw-r--r-- 1 o g 1024 Jan 05 10:30 my  file.zip" gives the size 1024
    // and the name "my  file.zip".
    for (int field = 0; field < 8; ++field) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        while (at < line.size() && line[at] != ' ')
            ++at;
    }
    while (at < line.size() && line[at] == ' ')
        ++at;
    name = QString::fromUtf8(line.mid(at));
    return !name.isEmpty();
}

} // namespace

// 125 and 150 open the data connection, and 226 and 250 report the transfer done.
bool FtpDownload::acceptedReply(int code)
{
    return code == 125 || code == 150 || code == 226 || code == 250;
}

QString FtpDownload::folderUrl(const QString& remoteFolder) const
{
    QString path;
    for (const QString& part : remoteFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path += QString::fromLatin1(QUrl::toPercentEncoding(part)) + QLatin1Char('/');
    // A folder from the root starts with an encoded "/" (curl's way of saying CWD /).
    const QString root = remoteFolder.startsWith(QLatin1Char('/')) ? QStringLiteral("%2F") : QString();
    return QStringLiteral("ftp://%1:%2/").arg(m_account.host).arg(m_account.port) + root + path;
}

FtpResult FtpDownload::fetch(const QString& remoteFolder, const QString& remoteFile, const QString& localFile)
{
    // curl_global_init runs once, on the first fetch; its outcome is kept, so later fetches fail
    // the same way if it failed.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    FtpResult r;
    if (!initialised) {
        r.error = QStringLiteral("The FTP library could not be started.");
        return r;
    }
    const QString folder = folderUrl(remoteFolder);

    // 1. Log on, change to the folder and list it.
    {
        // A URL ending in "/" makes curl list the folder, and the listing lands in t.memory.
        Transfer t;
        CurlPtr c = easy(m_account, folder, t);
        const CURLcode rc = curl_easy_perform(c.get());
        // The last reply code is recorded before the result is checked, so a failed log-on still
        // reports it.
        r.replyCode = t.lastCode;
        if (rc != CURLE_OK) {
            r.error = QStringLiteral("The update server could not be reached or refused the folder: ") + curlText(rc);
            return r;
        }
        // Unparsable lines are ignored. listedSize stays -1 unless remoteFile appears as a
        // non-folder entry.
        for (const QByteArray& line : t.memory.split('\n')) {
            QString name;
            qint64 size = 0;
            bool isFolder = false;
            if (!parseListLine(line, name, size, isFolder))
                continue;
            (isFolder ? r.directories : r.files) << name;
            if (!isFolder && name == remoteFile)
                r.listedSize = size;
        }
    }
    if (r.listedSize < 0) {
        r.error = QStringLiteral("The update server does not offer '%1'.").arg(remoteFile);
        return r;
    }

    // 2. The checksum, when the server offers one.
    QByteArray expectedSha;
    // The checksum is fetched only when the listing names exactly remoteFile plus ".sha256".
    if (r.files.contains(remoteFile + QStringLiteral(".sha256"))) {
        Transfer t;
        CurlPtr c = easy(m_account, folder + QString::fromLatin1(QUrl::toPercentEncoding(remoteFile + QStringLiteral(".sha256"))), t);
        const CURLcode rc = curl_easy_perform(c.get());
        if (rc != CURLE_OK) {
            r.error = QStringLiteral("The checksum of '%1' could not be fetched: ").arg(remoteFile) + curlText(rc);
            return r;
        }
        // Keeps the first word up to any blank or tab, lowercased, so "HEX  name" or "HEX\tname"
        // both yield HEX. Only its length of 64 is then tested.
        expectedSha = t.memory.trimmed().split(' ').value(0).split('\t').value(0).toLower();
        if (expectedSha.size() != 64) {
            r.error = QStringLiteral("The checksum file of '%1' is not valid.").arg(remoteFile);
            return r;
        }
    }

    // 3. The file, in binary, into a temporary file beside the local one.
    const QString part = localFile + QStringLiteral(".part");
    QFile out(part);
    // Truncate overwrites any .part file left by an earlier run.
    if (!QDir().mkpath(QFileInfo(localFile).absolutePath()) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        r.error = QStringLiteral("'%1' could not be written.").arg(QDir::toNativeSeparators(part));
        return r;
    }
    Transfer t;
    t.file = &out;
    t.size = r.listedSize;
    t.progress = &progress;
    t.cancelled = &cancelled;
    CurlPtr c = easy(m_account, folder + QString::fromLatin1(QUrl::toPercentEncoding(remoteFile)), t);
    // Binary mode keeps the bytes unchanged, so the file can match the listed size and checksum.
    curl_easy_setopt(c.get(), CURLOPT_TRANSFERTEXT, 0L);
    const CURLcode rc = curl_easy_perform(c.get());
    // The file is closed before its size and hash are read, so buffered data is on disk.
    out.close();
    r.replyCode = t.lastCode;
    r.refusedCode = t.refused;
    r.received = QFileInfo(part).size();
    // Deletes the part file, sets the message and returns a copy of r.
    auto failWith = [&](const QString& why) {
        QFile::remove(part);
        r.error = why;
        return r;
    };
    // A cancel or refusal also makes curl return an abort code, so these two are tested before rc
    // to give the specific reason.
    if (t.stopped)
        return failWith(QStringLiteral("The download was cancelled; nothing of it was kept."));
    if (t.refused)
        return failWith(QStringLiteral("The update server answered %1 during the transfer.").arg(t.refused));
    if (t.writeFailed)
        return failWith(QStringLiteral("'%1' could not be written.").arg(QDir::toNativeSeparators(part)));
    if (rc != CURLE_OK)
        return failWith(QStringLiteral("The download failed: ") + curlText(rc));
    // Catches a transfer that ended early even though curl reported success.
    if (r.received != r.listedSize)
        return failWith(QStringLiteral("The download is incomplete: %1 of %2 bytes arrived.").arg(r.received).arg(r.listedSize));
    if (!expectedSha.isEmpty()) {
        QFile check(part);
        QCryptographicHash sha(QCryptographicHash::Sha256);
        if (!check.open(QIODevice::ReadOnly) || !sha.addData(&check))
            return failWith(QStringLiteral("The download could not be checked."));
        check.close();
        if (sha.result().toHex() != expectedSha)
            return failWith(QStringLiteral("The download does not match its SHA-256 checksum."));
    }
    // QFile::rename does not overwrite an existing file, so the old local file is removed first.
    QFile::remove(localFile);
    if (!QFile::rename(part, localFile))
        return failWith(QStringLiteral("'%1' could not be written.").arg(QDir::toNativeSeparators(localFile)));
    r.ok = true;
    return r;
}

} // namespace vk::fetchly
