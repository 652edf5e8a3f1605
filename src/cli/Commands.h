#pragma once

#include "CliSupport.h"

#include <QStringList>
#include <QTextStream>

// Commands of velkora-cli kept in their own files. Each takes the arguments after
// the command name (the global options already removed), writes its results to out
// and returns the exit status; a wrong command line throws UsageError.
namespace vk::cli {

// people: a people list with its search; credit-request: the credit request's send.
int cmdPeople(const QStringList& args, Session& s, QTextStream& out);
int cmdCreditRequest(const QStringList& args, Session& s, QTextStream& out);
// sales: lists the sales of a database folder.
int cmdSales(const QStringList& args, Session& s, QTextStream& out);
// sale: shows or changes one sale.
int cmdSale(const QStringList& args, Session& s, QTextStream& out);
// quote: the Sales Editor's rating of one stored sale.
int cmdQuote(const QStringList& args, Session& s, QTextStream& out);
// pool: the certificate pool's blocks and numbers; --request asks the server for a block.
int cmdPool(const QStringList& args, Session& s, QTextStream& out);
// pricing-apply, markup, conditions-list, conditions-set: the rating-table editors' work.
int cmdPricingApply(const QStringList& args, Session& s, QTextStream& out);
int cmdMarkup(const QStringList& args, Session& s, QTextStream& out);
int cmdConditionsList(const QStringList& args, Session& s, QTextStream& out);
int cmdConditionsSet(const QStringList& args, Session& s, QTextStream& out);
// transmit: the Host Communication window's send.
int cmdTransmit(const QStringList& args, Session& s, QTextStream& out);
// server-message: shows the server's notice and clears it, as the window does.
int cmdServerMessage(const QStringList& args, Session& s, QTextStream& out);
// print: a sale's contract or dealer form into a PDF file.
int cmdPrint(const QStringList& args, Session& s, QTextStream& out);
// report: a custom report (.rep) of the database folder into a PDF file.
int cmdReport(const QStringList& args, Session& s, QTextStream& out);
// invoice: the invoice of a transmitted batch into a PDF file.
int cmdInvoice(const QStringList& args, Session& s, QTextStream& out);
// dashboard: the sales dashboard's figures of a period; --png paints its charts.
int cmdDashboard(const QStringList& args, Session& s, QTextStream& out);
// True when the command line (without the program name) runs a command that draws
// widgets (the dashboard's charts), which needs a QApplication.
bool needsWidgets(const QStringList& args);

// Before a command works on a database folder: finishes or undoes a restore of it
// that was interrupted (and removes the work folders of killed backups and
// restores). What was done is said on standard error; when the folder's databases
// may be mixed (a restore that can be neither finished nor undone yet), throws
// vk::Error with the reason, whose number is the backup result code.
void recoverFolder(AppContext& ctx, const QString& folder);

// backup, restore, daily-backup: the Backup/Restore window and the automatic backup.
int cmdBackup(const QStringList& args, Session& s, QTextStream& out);
int cmdRestore(const QStringList& args, Session& s, QTextStream& out);
int cmdDailyBackup(const QStringList& args, Session& s, QTextStream& out);
// update-check, version-check, support-ticket, new-account, send-log: the server's
// update and support services; one JSON object each.
int cmdUpdateCheck(const QStringList& args, Session& s, QTextStream& out);
int cmdVersionCheck(const QStringList& args, Session& s, QTextStream& out);
int cmdSupportTicket(const QStringList& args, Session& s, QTextStream& out);
int cmdNewAccount(const QStringList& args, Session& s, QTextStream& out);
int cmdSendLog(const QStringList& args, Session& s, QTextStream& out);

} // namespace vk::cli
