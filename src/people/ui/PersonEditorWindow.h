#pragma once

#include "people/PersonEditor.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vk {
class AppContext;
namespace people {

class PersonForm;

// The full editors, children of the main window bound to one record: frmE_Cust
// "Customers" (with its "&Done" and the customer's date of birth, age, Social
// Security number and gender), frmE_Dlr "Dealer Editor", frmE_Lien "Lienholder
// Editor" and frmE_Co "Organization" (the one Finance Company record). The record is
// written when the window closes.
class PersonEditorWindow : public QWidget {
    Q_OBJECT
public:
    // id: the record to edit (0 for the organization: its first record, or a new one).
    PersonEditorWindow(AppContext& ctx, PersonKind kind, long long id, const QString& caption = QString(),
                       QWidget* parent = nullptr);

    PersonEditor& editor() { return m_editor; }
    PersonForm* form() const { return m_form; }
    QPushButton* doneButton() const { return m_done; }

    static QString moduleName(PersonKind kind);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& m_ctx;
    PersonEditor m_editor;
    PersonForm* m_form;
    QPushButton* m_done = nullptr;
    // The organization record could not be read: nothing is shown to edit, and
    // nothing is written when the window closes (a new record would be a second one).
    bool m_unreadable = false;
};

} // namespace people
} // namespace vk
