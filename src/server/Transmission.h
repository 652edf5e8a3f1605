#pragma once

#include "common/Progress.h"
#include "SoapMethod.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QSqlRecord;

namespace vk {
class AppContext;
class Database;
}

namespace vk::server {

class SoapClient;

enum class TransType { Sales = 0, Cancellations = 1 };
// The lienholder list's entries, by index: "With Lien", "Without Lien", "ALL Records".
enum class LienFilter { WithLien = 0, WithoutLien = 1, All = 2 };

// One column of the transmission grid.
struct TransColumn {
    const char* caption;
    const char* field;
    bool editable;
};
inline constexpr int TransColumnCount = 15;
const std::array<TransColumn, TransColumnCount>& transColumns();
// Column numbers of the editable and switching columns.
namespace transcol {
constexpr int Selected = 0, Id = 1, Start = 2, Certificate = 3, Customer = 4, Reason = 5, Miles = 6,
              CancellationDate = 7, TransDate = 8, TransId = 9, Year = 10, LienId = 11, Make = 12, Model = 13,
              Vin = 14;
}

// One listed record, as the grid shows it.
struct TransRow {
    long long id = 0;
    std::array<QVariant, TransColumnCount> values;  // by column; "Selected" as bool
    bool selected() const { return values[transcol::Selected].toBool(); }
};

// What one "&SEND" did.
struct TransmitResult {
    QString transId;                  // the run's transaction ID; empty when no reply came
    std::vector<long long> sent;      // records whose request the server accepted, once each
    std::vector<long long> confirmed; // records stamped as reported (or cancelled)
    std::vector<long long> unstamped; // confirmed by the server but not marked here (kept in the journal)
    QString message;                  // the completion text; empty when none was shown
    QString error;                    // why the run failed or stopped short; empty when it did not
    bool completed = false;           // false when a refusal, a Cancel or a check stopped it
    bool succeeded() const { return completed && unstamped.empty() && error.isEmpty(); }
};

// frmTrans, "Host Communication": the list of finalized sales (or reported sales
// to cancel), the selection, and the two-phase transfer of "&SEND". The window
// binds its lists, grid, buttons and status frame to it.
class Transmission {
public:
    explicit Transmission(AppContext& ctx);
    ~Transmission();
    Transmission(const Transmission&) = delete;
    Transmission& operator=(const Transmission&) = delete;

    // Load and activation: the mode from "Internet Connection", "ALL Records",
    // "Report Sales", "Hide Splitter" from "Trans Split"; builds the list.
    void load();

    // "Process" mode ("Internet Connection" 2): no Internet access from this computer.
    bool processMode() const { return m_internet == 2; }
    QString header() const;       // panHeader's caption
    QString listLabel() const;    // labList
    QString sendCaption() const;  // "&SEND" or "&Process"
    bool typeFrameVisible() const { return !processMode(); }
    bool statusFrameVisible() const { return !processMode(); }
    bool obtainVisible() const { return processMode(); }
    static const QStringList& typeCaptions();  // "Report Sales", "Report Cancellations"
    static const QStringList& lienCaptions();  // "With Lien", "Without Lien", "ALL Records"

    TransType type() const { return m_type; }
    // The type switch: captions, columns, selections cleared when the type differs
    // from "LastLook", list rebuilt.
    void setType(TransType type);
    LienFilter lienFilter() const { return m_lien; }
    void setLienFilter(LienFilter f);

    bool hideSplitter() const { return m_hideSplitter; }
    void setHideSplitter(bool hide) { m_hideSplitter = hide; }
    // Closing the window: saves "Trans Split".
    void close();

    bool columnVisible(int column) const;

    // BuildList and Get_Count.
    void buildList();
    const std::vector<TransRow>& rows() const { return m_rows; }
    int rowOf(long long id) const;
    // labCount: the remaining certificates + " Remaining Certificates", or empty.
    const QString& countText() const { return m_count; }
    void getCount();

    // The grid's edits, written into the sale at once. Other columns are read-only;
    // false (and nothing written) for them or for a value that does not fit.
    bool setValue(long long id, int column, const QVariant& value);
    // The drop-down of "Reason for Cancellation (Required)": the reasons used so far.
    QStringList reasons();
    // Clicking a column head.
    void sortBy(int column);

    // "Select &All" (false and a beep on an empty list) and "Select &None".
    bool selectAll();
    void selectNone();
    // The search button: asks for a certificate number; the row found, or -1.
    int search();

    // "&SEND" / "&Process". The record the user stands on when a cancellation
    // lacks its reason is in focusRow() afterwards.
    TransmitResult send();
    int focusRow() const { return m_focusRow; }

    // The status frame while a run goes on.
    const QString& statusCaption() const { return m_statusCaption; }
    const QString& progressText() const { return m_progressText; }
    int progressValue() const { return m_progressValue; }
    int progressMax() const { return m_progressMax; }
    // The window-level transaction ID the invoice prints.
    const QString& windowTransId() const { return m_windowTransId; }
    // Called whenever the status frame or the list changed during a run, so the
    // window can repaint.
    std::function<void()> changed;
    // Told "Sending record N of M" / "Confirming record N of M" during "&SEND" and
    // asked between two records whether to stop; null: nobody.
    void setProgressSink(ProgressSink* sink) { m_sink = sink; }
    // Prints the transaction invoice (set by whoever prints; the command line sets
    // it to its PDF target).
    std::function<void(TransType type, const QString& transId)> printInvoice;

    // DealsSelected.
    int dealsSelected();
    // NewTransID: the highest TransID + 1 as text; "0" when there are no sales.
    QString newTransId();

private:
    struct Run;
    bool sendPhase(Run& run);
    // The request of one sale after UserName, UserID and TransID; throws when a
    // record it needs cannot be read.
    Values recordRequest(Database& db, Database* fin, const QSqlRecord& deal, const QString& version, int recordCount);
    void confirmPhase(Run& run);
    bool chkReasons();
    void deselectAll();
    void progress();
    bool stopRequested() const;

    AppContext& m_ctx;
    int m_internet = 1;
    TransType m_type = TransType::Sales;
    LienFilter m_lien = LienFilter::All;
    bool m_hideSplitter = false;
    QString m_order;
    std::vector<TransRow> m_rows;
    QString m_count;
    int m_focusRow = -1;
    QString m_statusCaption = QStringLiteral("Status");
    QString m_progressText = QStringLiteral("Ready");
    int m_progressValue = 0;
    int m_progressMax = 0;
    QString m_windowTransId;
    ProgressSink* m_sink = nullptr;
    qint64 m_sinkDone = 0;
};

// Check_Que: the start-up reminder of finalized sales not yet transmitted. True
// when the user answered Yes (the caller closes its windows and opens the
// transmission window).
bool checkQue(AppContext& ctx);

// IsCancelled: the sale exists and its cancellation was confirmed. Throws when
// the sales database cannot be read.
bool isCancelled(AppContext& ctx, long long id);

} // namespace vk::server
