/*
 * Drives the update wizard. start needs a user name on the command line and reads the FTP port.
 * Each call to next moves from the instruction tab to the download tab, then downloads, then
 * either unpacks a crucial archive into the target folder or starts the downloaded update program.
 * A target folder on the command line chooses the crucial path: the named file is fetched from a
 * folder under the server root into a hidden file. Otherwise, the update program is fetched from a
 * folder below the log-on folder into the program folder. The window's state lives in members, and
 * each change is announced through changed.
 */
#include "UpdateWizard.h"

#include "backup/StagedRestore.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "common/VbText.h"
#include "server/SoapClient.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace vk::fetchly {

namespace {

// The section of the wizard's own settings that holds the port, the log-on details and the server
// message.
const QString S = QStringLiteral("Settings");

// "#,###,###,###,###,###": thousands separated by commas.
QString grouped(qint64 n)
{
    // A fixed US English locale keeps the comma separator whatever the system locale; for example,
    // 1234567 gives "1,234,567".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

} // namespace

// The product is chosen by whether the program folder holds the one executable tested here;
// otherwise the other product is assumed.
Product productIn(const QString& programFolder)
{
    if (QFileInfo::exists(QDir(programFolder).filePath(QStringLiteral("zentro.exe"))))
        return {QStringLiteral("ZENTRO"), QStringLiteral("Zentro"), QStringLiteral("ZNUpdate.exe")};
    return {QStringLiteral("Velkora"), QStringLiteral("Velkora"), QStringLiteral("VKUpdate.exe")};
}

UpdateWizard::UpdateWizard(AppContext& ctx, SettingsStore& own, QString programFolder, const QString& commandLine)
    : m_ctx(ctx), m_own(own), m_programFolder(std::move(programFolder)), m_args(parseCommandLine(commandLine))
{
}

bool UpdateWizard::start()
{
    // A stored port that reads as zero or less falls back to 21.
    const int port = static_cast<int>(text::val(m_own.read(S, QStringLiteral("Port"), QStringLiteral("21"))));
    m_port = port > 0 ? port : 21;
    m_tab = 0;
    m_downloaded = false;
    m_product = productIn(m_programFolder);
    // next treats an unchanged placeholder as no suggestion.
    suggestion = suggestionPlaceholder();
    // Without a user name on the command line, the wizard shows a notice, and start returns false.
    if (m_args.userName.isEmpty()) {
        m_ctx.prompter().message(QStringLiteral("The update wizard can only be run from within ") + m_product.name +
                                     QLatin1Char('!'),
                                 QStringLiteral("Notice"), MsgIcon::Information, MsgButtons::Ok);
        return false;
    }
    return true;
}

QString UpdateWizard::instruction() const
{
    return m_args.crucial() ? QStringLiteral("This wizard will download the latest crucial program update and install it.  "
                                             "Log-on to the internet now and click the 'Next' button to begin...")
                            : QStringLiteral("This wizard will download the latest program update and install it.  "
                                             "Log-on to the internet now and click the 'Next' button to begin...");
}

QString UpdateWizard::fileToFetch() const
{
    return m_args.crucial() ? m_args.remoteFile : m_product.updateProgram;
}

// For a normal update, this is also downloadFile, so FtpDownload's final rename puts the program
// in place directly.
QString UpdateWizard::localFile() const
{
    return m_args.crucial() ? QDir(m_args.targetFolder).filePath(QStringLiteral("au.zip"))
                            : QDir(m_programFolder).filePath(m_product.updateProgram);
}

QString UpdateWizard::downloadFile() const
{
    // The crucial archive becomes "au.zip" (the marker of the installed data) only
    // once it has been unpacked.
    return m_args.crucial() ? QDir(m_args.targetFolder).filePath(QStringLiteral(".au.zip.download")) : localFile();
}

QString UpdateWizard::remoteFolder() const
{
    // The leading "/" makes folderUrl start at the server root; the other folder is relative to
    // the log-on folder.
    return m_args.crucial() ? QStringLiteral("/wwwroot/PUF") : QStringLiteral("wwwroot/_private");
}

void UpdateWizard::notify()
{
    if (changed)
        changed();
}

void UpdateWizard::changePort()
{
    const QString answer = m_ctx.prompter().inputBox(
        QStringLiteral("NOTICE: Please do not change this setting without the help from your qualified ") +
            m_product.name + QStringLiteral(" support technician!\r\n\r\nEnter the port for data transfer?"),
        QStringLiteral("Access Port"), QString::number(m_port));
    // Only ports from 1 to 65535 are taken. An empty or out-of-range answer keeps the old port,
    // which is saved again either way.
    if (!answer.isEmpty() && text::val(answer) > 0 && text::val(answer) < 65536)
        m_port = static_cast<int>(text::val(answer));
    m_own.save(S, QStringLiteral("Port"), QString::number(m_port));
    notify();
}

bool UpdateWizard::next()
{
    // Capped at 2: from tab 0 the wizard moves to tab 1, and from tab 1 or 2 it downloads or
    // finishes.
    const int step = std::min(m_tab + 1, 2);
    if (step == 1) {
        m_tip = QStringLiteral("Click Next To Continue >>");
        m_tab = 1;
        notify();
        return true;
    }
    if (!m_downloaded) {
        m_tab = 2;
        m_tip = QStringLiteral("Download in progress...");
        if (suggestion == suggestionPlaceholder())
            suggestion.clear();
        notify();
        // The suggestion goes out before the download, and no outcome of sending it stops the
        // download.
        if (!suggestion.trimmed().isEmpty())
            sendSuggestion(suggestion);
        return download();
    }
    // Reached only after a successful download. A true return keeps the wizard open, and false
    // ends it.
    if (m_args.crucial())
        return unpack();
    const QString program = QDir(m_programFolder).filePath(m_product.updateProgram);
    // The wizard ends only when the update program exists and startProgram is set and reports
    // success. Otherwise it shows the message and stays open.
    if (QFileInfo::exists(program) && startProgram && startProgram(program))
        return false;
    m_ctx.prompter().message(QStringLiteral("Update file not found!  You will need to re-run the update wizard from "
                                            "within ") +
                                 m_product.name + QLatin1Char('.'),
                             QStringLiteral("Error"), MsgIcon::Information, MsgButtons::Ok);
    return true;
}

bool UpdateWizard::download()
{
    Prompter& ui = m_ctx.prompter();
    ui.setBusy(true);
    // Next stays disabled until a download succeeds. After a failure it stays disabled and the
    // wizard ends.
    m_nextEnabled = false;
    notify();
    // The log-on details come from the wizard's own settings; the port is m_port, which changePort
    // may have altered.
    FtpAccount account{m_own.read(S, QStringLiteral("Host"), QStringLiteral("ftp.quillfern.com")), m_port,
                       m_own.read(S, QStringLiteral("User"), QStringLiteral("vkupdate")),
                       m_own.read(S, QStringLiteral("Password"), QStringLiteral("qmv5081"))};
    FtpDownload ftp(account);
    ftp.progress = [this](qint64 received, qint64 size) {
        // A size of zero gives 0% instead of dividing by zero. For example, 250 of 1000 bytes
        // gives 25.
        m_percent = size > 0 ? static_cast<int>(std::min<qint64>(100, received * 100 / size)) : 0;
        m_bytes = grouped(received) + QStringLiteral(" received out of ") + grouped(size);
        if (m_sink)
            m_sink->step(size > 0 ? std::min(received, size) : 0, std::max<qint64>(size, 1), m_bytes);
        notify();
    };
    if (m_sink)
        ftp.cancelled = [this] { return m_sink->cancelled(); };
    const FtpResult r = ftp.fetch(remoteFolder(), fileToFetch(), downloadFile());
    ui.setBusy(false);
    if (!r.ok) {
        // Nothing half-fetched is kept: the wizard tells why and ends.
        ui.message(QStringLiteral("Unable to download file at this time!  Please try again later!\r\nAborting...") +
                       QStringLiteral("\r\n\r\n") + r.error,
                   QStringLiteral("Download error"), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    m_percent = 100;
    m_bytes = QStringLiteral("DONE!");
    m_download = QStringLiteral("Download completed!  Click the next button to run the update...");
    m_tip = QStringLiteral("Done... Click Next >>");
    m_nextEnabled = true;
    m_downloaded = true;
    notify();
    return true;
}

bool UpdateWizard::unpack()
{
    Prompter& ui = m_ctx.prompter();
    ui.setBusy(true);
    m_download = QStringLiteral("Extracting files from archive, please wait...");
    m_percent = 0;
    notify();
    backup::StagedRestore::Options options;
    options.requireDatabase = false;
    const backup::Outcome o = backup::StagedRestore::run(downloadFile(), m_args.targetFolder, options,
                                                         [this](int percent, const QString&) {
                                                             m_percent = percent;
                                                             notify();
                                                         });
    // On success, the archive takes the au.zip name, replacing any earlier one, and the update is
    // reported. On failure, the downloaded archive is deleted. Either way, false ends the wizard.
    if (o.ok()) {
        QFile::remove(localFile());
        QFile::rename(downloadFile(), localFile());
        reportUpdate();
        ui.message(QStringLiteral("Crucial update was successful!  Click Ok to exit the Update Wizard..."),
                   QStringLiteral("NOTICE"), MsgIcon::Information, MsgButtons::Ok);
    } else {
        QFile::remove(downloadFile());
        ui.message(QStringLiteral("Error #") + QString::number(o.code) +
                       QStringLiteral("... Crucial update was Unsuccessful!\r\n\r\n") + o.description +
                       QStringLiteral("\r\nNo file of the folder was changed."),
                   QStringLiteral("NOTICE"), MsgIcon::Information, MsgButtons::Ok);
    }
    ui.setBusy(false);
    return false;
}

// Called only after a crucial update has been unpacked, so a failing server cannot turn it into a
// failure.
void UpdateWizard::reportUpdate()
{
    // The reply is not read; every failure is ignored.
    Procedure::ignoreErrors([&] {
        server::SoapClient client(m_ctx);
        client.call(server::Method::CreditRequest,
                    {{QStringLiteral("UserName"), m_args.userName}, {QStringLiteral("UserID"), m_args.userId}});
    });
}

void UpdateWizard::sendSuggestion(const QString& text)
{
    Prompter& ui = m_ctx.prompter();
    server::SoapClient client(m_ctx);
    // Repeats the call while the user answers Retry to a local or server error; any other answer,
    // or success, ends it.
    for (;;) {
        ui.setBusy(true);
        const server::CallResult r = client.call(server::Method::SupportTicket,
                                                 {{QStringLiteral("UserName"), m_args.userName},
                                                  {QStringLiteral("UserID"), m_args.userId},
                                                  {QStringLiteral("Message"), QStringLiteral("SUGGESTION...\r\n") + text},
                                                  {QStringLiteral("AppVersion"), QStringLiteral("N/A")}});
        ui.setBusy(false);
        // The end-user message is saved before the failure checks, so it is kept even when the
        // call failed.
        const QString endUser = r.value(QStringLiteral("EndUserMSG")).trimmed();
        if (!endUser.isEmpty())
            m_own.save(S, QStringLiteral("Server Message"), endUser);
        if (r.failure) {
            if (client.showLocalError(*r.failure) == MsgAnswer::Retry)
                continue;
            return;
        }
        // A ServerERRORNum above zero is a server-side error; zero or absent counts as success.
        if (text::val(r.value(QStringLiteral("ServerERRORNum"))) > 0) {
            if (client.showServerError(r.value(QStringLiteral("ServerERRORNum")),
                                       r.value(QStringLiteral("ServerERROR"))) == MsgAnswer::Retry)
                continue;
        }
        return;
    }
}

} // namespace vk::fetchly
