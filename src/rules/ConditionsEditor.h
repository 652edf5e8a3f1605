#pragma once

#include "ConditionLanguage.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace vk {
class AppContext;
}

namespace vk::rules {

// One row of Conditions as the editor shows it.
struct ConditionRow {
    long long rowid = 0;
    long long id = 0;
    double groupId = 0;
    double priority = 0;
    bool locked = false;
    QString formula;
    QString notes;
    // Stored while the tester rejected it: kept, but the rating skips it until a
    // formula the tester passes is stored.
    bool draft = false;
};

// The core of the "Warranty Conditions Editor" (frmConditions): the conditions of
// one group or of all, one of them current and edited through its bound boxes, the
// priority order, locking, the tester and the print of the list.
class ConditionsEditor {
public:
    explicit ConditionsEditor(AppContext& ctx);

    // The fields of the sale table (the tester's and the rating's vocabulary).
    static QStringList dealFields(AppContext& ctx);

    // The three lists, sorted: fields of Deal, functions, operators.
    QStringList fieldList() const;
    static QStringList functionList();
    static QStringList operatorList();
    // The distinct groups of ProgramA, as texts.
    QStringList groups();

    // "Show Group": blank shows every group.
    void setShowGroup(const QString& group);
    const QString& showGroup() const { return m_showGroup; }
    // Set_Filters: the conditions shown, by GroupID then Priority; the current row
    // stays on the same condition when it is still shown.
    void setFilters();
    // A column header click: the shared direction toggles, "Conditions Order" keeps it.
    void sortBy(int column);

    const std::vector<ConditionRow>& rows() const { return m_rows; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // "Warranty Conditions  [n] Records".
    QString caption() const;
    int indexOfId(long long id) const;

    // The current condition; moving stores the pending edits of the one left.
    int current() const { return m_current; }
    bool setCurrent(int row);
    const ConditionRow* currentRow() const;
    // The "Condition Formula" frame is enabled with a condition; its boxes while
    // that condition is not locked.
    bool frameEnabled() const { return currentRow() != nullptr; }
    bool editable() const;

    // The bound boxes: pending until stored (moving, closing, an action) or undone.
    struct Edit {
        QString formula, notes, groupId;
        bool locked = false;
    };
    const Edit& edit() const { return m_edit; }
    void setFormula(const QString& formula) { m_edit.formula = formula; }
    void setNotes(const QString& notes) { m_edit.notes = notes.left(225); }
    void setGroup(const QString& group) { m_edit.groupId = group; }
    void setLocked(bool locked) { m_edit.locked = locked; }
    bool dirty() const;
    // Writes the pending edits of the current condition; false when that failed.
    bool store();
    // "Undo": the boxes show the stored values again.
    void undo();
    // The pending formula would be stored as a draft (the tester rejects it).
    bool editIsDraft() const { return isDraft(m_edit.formula); }
    bool isDraft(const QString& formula) const;

    // A list item as it is inserted: a field in brackets.
    static QString itemText(int list, const QString& item);
    // A click on a list item: it becomes the remembered item.
    void remember(int list, const QString& item) { m_remembered = itemText(list, item); }
    const QString& remembered() const { return m_remembered; }
    // Inserts text at the caret of the pending formula followed by one blank; the
    // caret goes to the end. A beep and false when the formula cannot be edited.
    bool insert(const QString& text, int caret, int& newCaret);
    // "Paste": the text as it is, caret to the end.
    bool paste(const QString& text, int caret, int& newCaret);

    // Conditions menu.
    int add();  // asks for the group; the new row's index or -1
    bool remove();
    void lockUnlock(bool locked);
    // "Test": the tester on the pending formula; caret gets the tester's position.
    bool test(int& caret);

    // Priorities.
    double newPriority(double groupId);
    bool priorityChange(long long id, double groupId, double newPriority, double oldPriority);
    bool moveUp();    // to the current priority - 1
    bool moveDown();  // + 1
    bool renumber();  // asks for the first number; only with a group shown

    // Find: asks, moves to the next condition whose formula holds the text.
    int find();

    // "Browse Data": the distinct non-empty values of a field of the sale table.
    struct Browse {
        QString label;  // field + " ... " + type name
        QStringList values;
        bool text = false;
    };
    Browse browse(const QString& field);
    static QString browseInsertText(const QString& value, bool textField);

    // Print: the list shown, with "Conditions : Page n" and "Printed <date> <time>",
    // into pdfPath, or to the printer (its PDF place, then the printer hook). The file
    // written; empty on failure.
    QString print(const QString& pdfPath = QString());
    // The report template text of that print (HTML of the report engine).
    QString printTemplate() const;

    // For velkora-cli and other callers without a window: a formula that the tester
    // rejects is refused.
    struct SetOutcome {
        bool found = false;
        bool locked = false;  // a locked condition is not changed
        bool stored = false;
        TestResult test;
    };
    SetOutcome setConditionFormula(long long id, const QString& formula);

private:
    void loadEdit();
    QString path() const;

    AppContext& m_ctx;
    QStringList m_fields;
    QString m_showGroup;
    QString m_order;  // a header sort, empty for GroupID, Priority
    std::vector<ConditionRow> m_rows;
    int m_current = -1;
    Edit m_edit;
    QString m_remembered;
    bool m_hasDraft = false;  // a program database from before the draft mark has none
};

} // namespace vk::rules
