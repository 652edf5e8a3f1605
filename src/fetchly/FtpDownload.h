#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vk::fetchly {

struct FtpAccount {
    QString host;
    int port = 21;
    QString user;
    QString password;
};

struct FtpResult {
    bool ok = false;
    // The last reply code of the server, and the first one that was not accepted
    // while the file was fetched (0 when none).
    int replyCode = 0;
    int refusedCode = 0;
    QString error;           // what went wrong, in plain words
    qint64 listedSize = -1;  // the size the listing gave for the file
    qint64 received = 0;
    QStringList directories; // the folder listing
    QStringList files;
};

// One download by FTP through libcurl: log on, list the remote folder, fetch the
// file in binary into a temporary file beside the local one. The file takes the
// local name only when it has exactly the listed size and, when the folder also
// holds FILE.sha256, its SHA-256 matches; a short, failed or mismatched download
// is deleted.
class FtpDownload {
public:
    explicit FtpDownload(FtpAccount account) : m_account(std::move(account)) {}

    // Replies accepted while the file is fetched; any other aborts the transfer.
    static bool acceptedReply(int code);

    // received so far and the listed size; runs the window's events.
    std::function<void(qint64 received, qint64 size)> progress;
    // Asked while the file arrives; true stops the transfer and deletes what came
    // (the local file stays as it was).
    std::function<bool()> cancelled;

    // remoteFolder as the server names it ("/wwwroot/PUF" from the root, or
    // "wwwroot/_private" below the log-on folder).
    FtpResult fetch(const QString& remoteFolder, const QString& remoteFile, const QString& localFile);

    // The URL of a remote folder (ending in "/").
    QString folderUrl(const QString& remoteFolder) const;

private:
    FtpAccount m_account;
};

} // namespace vk::fetchly
