#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <set>
#include <vector>

namespace vk {
class AppContext;
class Database;
class Error;
} // namespace vk

namespace vk::people {

// The order is the Sales Editor's people index (its combos 0..3); the organization
// record is edited the same way but is no person of a sale.
enum class PersonKind { Customer = 0, Representative = 1, Lienholder = 2, Dealer = 3, Organization = 4 };

// The data of one people dialog: one record of Customers, Employee, Lienholders or
// Selling Dealers in the sales database, held as the texts of its boxes. What the
// user types is the record: it is written when the dialog is done or closed.
class PersonEditor {
public:
    struct Field {
        QString name;       // the table's field
        QString label;      // the text above its box
        int maxLength;      // the longest text the box takes
        QString mask;       // "#" for a digit, "" for a plain box
        bool hidden;        // kept bound but not shown
    };

    // module: the window in the trace; empty for the kind's compact dialog.
    PersonEditor(AppContext& ctx, PersonKind kind, const QString& module = QString());

    PersonKind kind() const { return m_kind; }

    // "&Add New Record": a new, empty record with the add caption.
    void startNew();
    // "&Edit Record": the stored record with this ID and the edit caption; false when
    // there is no such record (the editor is then left as it was).
    bool loadRecord(long long id);

    QString caption() const { return m_caption; }
    // The list windows give their editor the list's add or edit caption.
    void setCaption(const QString& caption) { m_caption = caption; }
    // What the header panel shows.
    QString header() const { return QLatin1Char(' ') + m_caption; }
    // The read-only record number's label ("ID#", "Record ID#").
    QString idLabel() const;

    // The kind's fields in tab order; the first is where Enter wraps to.
    const std::vector<Field>& fields() const;
    const Field* field(const QString& name) const;
    QString value(const QString& field) const;
    // Upper-cases and cuts to the box's length; a masked text is laid into its mask
    // ("" when it holds no digit).
    void setValue(const QString& field, const QString& text);
    // Leaving a plain box of a customer trims its text unless it is shorter than
    // two characters.
    void leaveField(const QString& field);

    // Get_Age of the customer editors: the whole years from the date of birth to
    // today; "0" without a valid date of birth.
    QString age() const;
    // Whole years from born to on: a year counts from the birthday itself (born on
    // 29 February: from 1 March in other years). 0 when on is before born.
    static int ageOn(const QDate& born, const QDate& on);

    // The organization's types; OrgType takes no other text.
    static const QStringList& orgTypes();

    // "&Done": writes the record and makes it the chosen record. False when the write
    // failed and the user chose Cancel (nothing was chosen, the stored record is as it
    // was). A new record with every field blank is not stored and chooses no record.
    bool done();
    // Writes without choosing (the dialog closed another way). False when the write
    // failed and the user chose Cancel.
    bool write();

    long long id() const { return m_id; }  // 0 for a new record not yet written
    long long chosenId() const { return m_chosenId; }
    // Customer: Last Name; dealer and lienholder: Name; representative: Last.
    QString chosenName() const { return m_chosenName; }
    bool isNew() const { return m_isNew; }
    // True while the boxes hold changes that are not stored.
    bool isDirty() const { return m_isNew ? !isBlank() : !m_changed.empty(); }

    // The texts of the table's record name in the kind's captions ("Customer",
    // "Employee", ...) and the trace's module name ("frmE_Cust1", ...).
    static QString noun(PersonKind kind);
    static QString moduleName(PersonKind kind);
    static QString tableName(PersonKind kind);
    static QString displayField(PersonKind kind);

    // A text laid into a mask of "#" digits: the digits keep their places when the
    // text has the mask's layout, otherwise they fill it from the left; empty places
    // show "_". "" when the text holds no digit.
    static QString applyMask(const QString& mask, const QString& text);

private:
    bool isBlank() const;
    bool save();
    void store(Database& db);
    QVariant dbValue(const Field& f) const;
    QString failureText(const Error& e) const;
    int indexOf(const QString& field) const;

    AppContext& m_ctx;
    PersonKind m_kind;
    QString m_module;
    QString m_caption;
    std::vector<QString> m_values;   // one per field
    std::set<int> m_changed;         // fields set since the record was loaded or stored
    long long m_id = 0;
    bool m_isNew = true;
    long long m_chosenId = 0;
    QString m_chosenName;
};

} // namespace vk::people
