#pragma once

#include "PersonEditor.h"
#include "sales/ListSort.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vk {

class AppContext;
class Database;

namespace people {

// The list windows of the people (frmCustomers, frmDealers, frmLienH) and the
// representatives' grid of frmE_Emp: the live name search, the grid's rows in the
// stored order, and add, edit and delete with their messages.
class PeopleList {
public:
    struct Column {
        QString caption;
        QString field;
        QString mask;  // the phone column shows the telephone mask
    };

    PeopleList(AppContext& ctx, PersonKind kind);
    ~PeopleList();
    PeopleList(const PeopleList&) = delete;
    PeopleList& operator=(const PeopleList&) = delete;

    PersonKind kind() const { return m_kind; }
    // The window's module name in the trace (frmCustomers, frmDealers, frmLienH, frmE_Emp).
    QString module() const { return m_module; }
    // The window's caption, the grid's caption, the add button, the search label, the hint.
    QString caption() const;
    QString gridCaption() const;
    QString addCaption() const;
    QString searchLabel() const;
    QString hint() const;
    // The full editor's captions when opened from this list.
    QString editorEditCaption() const;
    QString editorAddCaption() const;
    const std::vector<Column>& columns() const;
    // The field the search matches: Last Name for customers and representatives, Name
    // for the others.
    QString searchField() const;

    // Load: the stored order, then the list. False when the sales database cannot be
    // opened or the list cannot be read (error() says why).
    bool load();
    // Why the list could not be read completely (its query, or a page of its rows);
    // "" while it is whole. A list with an error is never shown as complete.
    const QString& error() const { return m_error.text(); }
    // The error once, for the window's error box; "" when there is nothing new (the
    // same failure found again by the next rebuild is not new).
    QString takeNewError();
    bool hasNewError() const { return m_error.hasNew(); }
    // Activation: the record of the setting "LastRecord" becomes current.
    void activate();

    // Every change of the search text re-runs the query; the text is upper-cased.
    void setSearchText(const QString& text);
    const QString& searchText() const { return m_search; }
    // Re-runs the query with the current search and order; the first row is current.
    void buildList();

    int rowCount() const { return static_cast<int>(m_ids.size()); }
    long long idAt(int row) const { return m_ids.at(static_cast<size_t>(row)); }
    // The stored value of a column (loaded page by page).
    QVariant value(int row, int column);
    // The text the grid shows: phones in their mask.
    QString text(int row, int column);
    int rowOf(long long id) const;
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    bool selectId(long long id);
    // The current record's ID; 0 without one.
    long long currentId() const { return m_current < 0 ? 0 : idAt(m_current); }

    // "&Edit": the current record's ID; a beep and nothing without one.
    std::optional<long long> edit();
    // Add: appends an empty record and makes it current; its ID.
    std::optional<long long> addNew();
    // "&Delete ": asks, then deletes (a customer's credit bureau data first) and goes
    // to the first record. True when the record was deleted.
    bool deleteCurrent();
    // Column heading click: by that column, descending and ascending in turn.
    void headerClick(int column);
    // The order clause in use (" Order By [ID] Asc").
    const QString& order() const { return m_order; }

    // Closing: "Sorting" and "LastRecord" (representatives keep neither). False when
    // the settings store did not keep them (preferences only).
    bool saveSettings();

    // The search rule: the name starts with the typed text, letter case ignored; "*"
    // stands for any run of characters and "?" for one, every other character (also
    // "%", "_" and quotes) for itself.
    static bool matches(const QString& typed, const QString& name);

private:
    void runQuery();
    void readIds();
    void loadPage(size_t first);
    void setError(const QString& text);
    Database& db();
    QString section() const;

    AppContext& m_ctx;
    PersonKind m_kind;
    QString m_module;
    std::unique_ptr<Database> m_db;
    QString m_search;
    QString m_order;
    std::vector<long long> m_ids;
    std::unordered_map<long long, std::vector<QVariant>> m_rows;
    std::unordered_set<size_t> m_failedPages;  // not read again until the list is rebuilt
    listsort::ListError m_error;
    int m_current = -1;
};

} // namespace people
} // namespace vk
