#pragma once

#include "common/Progress.h"
#include "FetchlyCommandLine.h"
#include "FtpDownload.h"

#include <QString>
#include <functional>

namespace vk {
class AppContext;
class SettingsStore;
}

namespace vk::fetchly {

// The product the updater serves, decided by the files beside it.
struct Product {
    QString name;          // "Velkora" or "ZENTRO"
    QString settingsApp;   // the main program's settings application name
    QString updateProgram; // the downloaded program of an ordinary update
};
Product productIn(const QString& programFolder);

// The state of the update wizard (frmUpdate) and its steps. The window shows it;
// the FTP download, the unpacking and the two server requests run here.
// ctx carries the main program's settings (the support address, the service
// host), the prompter and the trace; own holds the updater's settings (section
// "Settings": Port, Host, User, Password, Server Message).
class UpdateWizard {
public:
    UpdateWizard(AppContext& ctx, SettingsStore& own, QString programFolder, const QString& commandLine);

    // Start: false when there is no user name (the refusal was shown; the program ends).
    bool start();

    const Product& product() const { return m_product; }
    const CommandLine& commandLine() const { return m_args; }
    int tab() const { return m_tab; }
    QString header() const { return m_product.name + QStringLiteral(" Update Wizard"); }
    QString instruction() const;
    QString tip() const { return m_tip; }
    QString downloadText() const { return m_download; }
    QString bytesText() const { return m_bytes; }
    int percent() const { return m_percent; }
    bool nextEnabled() const { return m_nextEnabled; }
    bool downloaded() const { return m_downloaded; }
    QString portCaption() const { return QStringLiteral("Port (") + QString::number(m_port) + QLatin1Char(')'); }
    int port() const { return m_port; }
    QString fileToFetch() const;
    QString localFile() const;
    // Where the download is written until it has been checked (and, for a crucial
    // update, unpacked).
    QString downloadFile() const;
    QString remoteFolder() const;

    QString suggestion;  // txtSuggest
    static QString suggestionPlaceholder() { return QStringLiteral("Enter Suggestions here"); }

    // Told of the bytes of the download and asked while it runs whether to stop
    // (what arrived is deleted); null: nobody.
    void setProgressSink(ProgressSink* sink) { m_sink = sink; }

    // "&Next >>". False when the updater is to close (update started or done, or
    // the download aborted).
    bool next();
    // "Port (...)": the input box; a positive number becomes the port.
    void changePort();

    // Called whenever a text or the progress changes (the window repaints).
    std::function<void()> changed;
    // Starts the downloaded update program (an argument list, no shell); true when it ran.
    std::function<bool(const QString& program)> startProgram;

    // The requests to the administrator's server.
    void sendSuggestion(const QString& text);
    void reportUpdate();

private:
    bool download();
    bool unpack();
    void notify();

    AppContext& m_ctx;
    SettingsStore& m_own;
    QString m_programFolder;
    Product m_product;
    CommandLine m_args;
    int m_port = 21;
    int m_tab = 0;
    bool m_downloaded = false;
    bool m_nextEnabled = true;
    QString m_tip = QStringLiteral("Click Next Button To Start >>");
    QString m_download = QStringLiteral("Downloading update, please wait...");
    QString m_bytes;
    int m_percent = 0;
    ProgressSink* m_sink = nullptr;
};

} // namespace vk::fetchly
