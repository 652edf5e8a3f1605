#pragma once

#include "people/PersonEditor.h"

#include <QWidget>
#include <map>

class QComboBox;
class QLabel;
class QLineEdit;

namespace vk {
class TypingFilter;
namespace people {

// The boxes of one people record, bound to its PersonEditor: the record number, a
// row of boxes per line in tab order, upper-casing, Enter to the next box (from the
// last back to the first field) and the customer's trimming on leaving a box. The
// compact dialogs and the full editors are this form in different frames.
class PersonForm : public QWidget {
    Q_OBJECT
public:
    // withHidden: also the fields the compact dialogs keep hidden (the customer's
    // date of birth with the age, Social Security number and gender).
    PersonForm(PersonEditor& editor, bool withHidden, QWidget* parent = nullptr);

    // The box of a field; null for a field not shown or shown as a list.
    QLineEdit* box(const QString& field) const;
    // The list of a field shown as one (the organization type, the gender).
    QComboBox* list(const QString& field) const;
    QLabel* ageLabel() const { return m_age; }
    QWidget* firstBox() const;
    // The boxes show the editor's values again (after it loaded or started a record).
    void refresh();
    // A box that has the focus is left (a button's shortcut does not move the focus).
    void leaveFocused();
    // The ID the read-only label shows; the editor's own without one.
    void setShownId(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited(const QString& field);
    void showValue(const QString& field);

    PersonEditor& m_editor;
    QLabel* m_id;
    QLabel* m_age = nullptr;
    QString m_shownId;
    std::map<QString, QLineEdit*> m_boxes;
    std::map<QString, QComboBox*> m_lists;
};

} // namespace people
} // namespace vk
