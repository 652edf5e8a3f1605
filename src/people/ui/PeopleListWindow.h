#pragma once

#include "people/PeopleList.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vk {
class AppContext;
namespace people {

// The grid's view of a people list; rows are fetched as they show.
class PeopleListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PeopleListModel(PeopleList& list, QObject* parent = nullptr) : QAbstractTableModel(parent), m_list(list) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void reload();
    // Called (from the event loop, not while the grid paints) when a page of rows
    // could not be read.
    std::function<void()> onReadFailed;

private:
    PeopleList& m_list;
    mutable bool m_failureQueued = false;
};

// The list's new read error in an error box titled after the window; nothing when
// there is none. A list that could not be read is never shown as complete.
void showListError(AppContext& ctx, PeopleList& list);

// frmCustomers "Customers", frmDealers "Dealers", frmLienH "Lienholders": the live
// search, the grid and "&Edit", add and "&Delete ". The editor replaces the list.
class PeopleListWindow : public QWidget {
    Q_OBJECT
public:
    PeopleListWindow(AppContext& ctx, PersonKind kind, QWidget* parent = nullptr);

    PeopleList& list() { return m_list; }
    // Opens the kind's editor on a record with a caption (the main window closes
    // this list and shows the editor in its place).
    std::function<void(long long id, const QString& caption)> openEditor;

    QLineEdit* Text1;
    QPushButton* Command4;
    QTableView* SSDBGrid1;
    QPushButton* Command3;
    QPushButton* Command1;
    QPushButton* Command2;

    void edit();
    void addNew();
    void deleteRecord();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void afterRebuild();

    AppContext& m_ctx;
    PeopleList m_list;
    PeopleListModel* m_model;
    bool m_activated = false;
};

// The window header all people windows share: white bold text on dark blue.
QLabel* makeHeader(const QString& text);

} // namespace people
} // namespace vk
