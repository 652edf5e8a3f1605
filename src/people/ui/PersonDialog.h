#pragma once

#include "people/PersonEditor.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vk::people {

class PersonForm;

// The compact people dialogs the Sales Editor opens on a new or an existing record:
// frmE_Cust1, frmE_Emp1, frmE_Lien1 and frmE_Dlr1, one design configured by the
// editor's kind. The boxes are the editor's record; "&Done" chooses it, closing the
// dialog another way only writes it.
class PersonDialog : public QDialog {
    Q_OBJECT
public:
    explicit PersonDialog(PersonEditor& editor, QWidget* parent = nullptr);

    // The box of a field; null for a hidden field.
    QLineEdit* box(const QString& field) const;
    QLabel* headerPanel() const { return m_header; }
    QPushButton* doneButton() const { return m_done; }
    PersonForm* form() const { return m_form; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void finish();

    PersonEditor& m_editor;
    QLabel* m_header;
    PersonForm* m_form;
    QPushButton* m_done;
};

} // namespace vk::people
