#pragma once

#include "ListSort.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vk {

class AppContext;
class Database;
class Procedure;

namespace sales {

// One column of the sales list's grid.
struct SaleColumn {
    const char* caption;
    const char* field;
};
inline constexpr int SaleColumnCount = 13;
const std::array<SaleColumn, SaleColumnCount>& saleColumns();

// The status filter's list, by list index.
enum class StatusFilter { All = 0, Pending = 1, FinalizedNotTransmitted = 2, FinalizedTransmitted = 3, Cancellations = 4 };
const QStringList& statusFilterCaptions();

// frmQuotes: the sales list's filters, its rows and its commands. The window binds
// the filter boxes, the grid and the buttons to it.
class SalesList {
public:
    explicit SalesList(AppContext& ctx);
    ~SalesList();
    SalesList(const SalesList&) = delete;
    SalesList& operator=(const SalesList&) = delete;

    // Load: the status filter from the settings, then BuildList. False when the
    // sales database cannot be opened or its list cannot be read (error() says why).
    bool load();
    // Why the list could not be read completely: its query failed, or a page of its
    // rows (value()) could not be read; "" while it is whole. A list with an error is
    // never complete, however many rows it shows.
    const QString& error() const { return m_error.text(); }
    // The error once: what the window shows in its error box after a rebuild or a
    // page that could not be read; "" when there is nothing new (the same failure
    // found again by the next rebuild is not new).
    QString takeNewError();
    bool hasNewError() const { return m_error.hasNew(); }
    // Activation: the sale of the setting "LastRecord" becomes current.
    void activate();

    // The filter row. Each change rebuilds the list as the window's events do.
    const QString& customerName() const { return m_customerName; }
    const QString& repId() const { return m_repId; }
    const QString& transId() const { return m_transId; }
    int status() const { return m_status; }
    void setCustomerName(const QString& text);
    void setRepId(const QString& text);
    void setTransId(const QString& text);
    // A status chosen from the list: SetupGrid, the Trans-ID box emptied, BuildList.
    void chooseStatus(int index);
    // "&Clear".
    void clearFilters();

    // BuildList: the query from the filters (every typed value a bound parameter)
    // and the stored order, then the rows.
    void buildList();
    // The list's query as text, with "?" where the typed values go.
    QString recordSource() const;
    const QVariantList& parameters() const { return m_params; }

    // SetupGrid: which of the two transaction-number columns (4 or 5) is shown.
    bool columnVisible(int column) const;

    int rowCount() const { return static_cast<int>(m_ids.size()); }
    long long idAt(int row) const { return m_ids.at(static_cast<size_t>(row)); }
    // The stored value of a column of a row (loaded page by page). A page that
    // cannot be read shows only its IDs and sets error().
    QVariant value(int row, int column);
    // The row of a sale ID; -1 when the list does not hold it.
    int rowOf(long long id) const;

    int currentRow() const { return m_current; }
    // Reposition; -1 for no current row.
    void setCurrentRow(int row);
    bool selectId(long long id);

    // What the reposition shows.
    bool finalizeEnabled() const { return m_finalizeEnabled; }
    QString finalizeCaption() const { return m_finalizeCaption; }
    QString countText() const;

    // "&Mark as Finalized" (Status_Change on the current row). True when the
    // sale's status changed.
    bool markFinalized();
    // "&Add New Sale": stores a new sale with its starting values; its ID.
    std::optional<long long> addNewSale();
    // "&Edit": the current sale's ID; a beep and nothing without a current row.
    std::optional<long long> edit();
    // "&Delete ": true when the sale was deleted.
    bool deleteCurrent();
    // Column header click: sorts by that column, descending and ascending in turn.
    void headerClick(int column);

    // Get_GridLayout / Save_GridLayout: column widths in twips (0: the designed width).
    std::array<int, SaleColumnCount> gridLayout() const;
    void saveGridLayout(const std::array<int, SaleColumnCount>& twips);
    // Save_Settings (the status, the order, the current sale). False when the
    // settings store did not keep them (a preference only: nothing else depends on it).
    bool saveSettings();

private:
    struct Row {
        std::array<QVariant, SaleColumnCount> values;
    };
    void reposition();
    // Runs the list's query with its current order and moves to the first row.
    void runQuery();
    void loadPage(size_t first);
    void setError(const QString& text);
    // A command's body: a failure is reported (error trace and error box) and the
    // command did nothing. False when it failed.
    template <class F>
    bool actionRun(Procedure& proc, const QString& notDone, F&& body);
    Database& db();

    AppContext& m_ctx;
    std::unique_ptr<Database> m_db;
    QString m_customerName;
    QString m_repId;
    QString m_transId;
    int m_status = 0;
    int m_gridStatus = 0;  // the status SetupGrid last saw
    QString m_where;
    QVariantList m_params;
    QString m_order;
    std::vector<long long> m_ids;
    std::unordered_map<long long, Row> m_rows;
    std::unordered_set<size_t> m_failedPages;  // not read again until the list is rebuilt
    listsort::ListError m_error;
    int m_current = -1;
    bool m_finalizeEnabled = true;
    QString m_finalizeCaption = QStringLiteral("Mark as Finalized");
};

} // namespace sales
} // namespace vk
