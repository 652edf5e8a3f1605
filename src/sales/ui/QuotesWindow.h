#pragma once

#include "sales/SalesList.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vk {

class AppContext;
class TypingFilter;

namespace sales {

// The grid's view of the sales list: rows are fetched from the list as they show.
class SalesListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SalesListModel(SalesList& list, QObject* parent = nullptr) : QAbstractTableModel(parent), m_list(list) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void reload();
    void rowChanged(int row);
    // Called (from the event loop, not while the grid paints) when a page of rows
    // could not be read.
    std::function<void()> onReadFailed;

private:
    SalesList& m_list;
    mutable bool m_failureQueued = false;
};

// frmQuotes "Warranty Sales": the sales list with its filter row and buttons.
class QuotesWindow : public QWidget {
    Q_OBJECT
public:
    explicit QuotesWindow(AppContext& ctx, QWidget* parent = nullptr);

    SalesList& list() { return m_list; }
    // Opens the Sales Editor on a sale (the main window replaces this list with it).
    std::function<void(long long)> openEditor;

    QLineEdit* Text1;
    QLineEdit* txtRep;
    QLineEdit* txtTransID;
    QPushButton* Command4;
    QComboBox* cboStatus;
    QLabel* labCount;
    QTableView* dbgQuotes;
    QPushButton* Command3;
    QPushButton* Command1;
    QPushButton* Command6;
    QPushButton* Command2;

    void edit();
    void addNewSale();
    void markFinalized();
    void deleteSale();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showFilters();
    void setupGrid();
    void afterRebuild();
    void showCurrent();
    // The list's new read error in the error box.
    void showListError();
    int twipsToPixels(int twips) const;
    int pixelsToTwips(int pixels) const;

    AppContext& m_ctx;
    SalesList m_list;
    SalesListModel* m_model;
    TypingFilter* m_typing;
    bool m_activated = false;
};

} // namespace sales
} // namespace vk
