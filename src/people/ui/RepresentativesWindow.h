#pragma once

#include "people/PeopleList.h"
#include "people/PersonEditor.h"

#include <QWidget>

class QPushButton;
class QTableView;

namespace vk {
class AppContext;
namespace people {

class PeopleListModel;
class PersonForm;

// frmE_Emp "Representatives": the record editor above the list of all
// representatives, both on the current record. A pending edit is written when the
// list moves to another row and at "&Add New"; one not followed by either is
// dropped when the window closes.
class RepresentativesWindow : public QWidget {
    Q_OBJECT
public:
    explicit RepresentativesWindow(AppContext& ctx, QWidget* parent = nullptr);

    PeopleList& list() { return m_list; }
    PersonEditor& editor() { return m_editor; }
    PersonForm* form() const { return m_form; }
    QTableView* grid() const { return m_grid; }
    QPushButton* Command1;
    QPushButton* Command2;

    void addNew();
    void deleteRecord();

private:
    void moveTo(int row);
    void showRow(int row);

    AppContext& m_ctx;
    PeopleList m_list;
    PersonEditor m_editor;
    PersonForm* m_form;
    PeopleListModel* m_model;
    QTableView* m_grid;
};

} // namespace people
} // namespace vk
