#pragma once

#include "server/Transmission.h"

#include <QAbstractTableModel>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;

namespace vk {

class AppContext;
class Prompter;
class TypingFilter;

namespace server {

// The grid's view of the transmission list. Edits of the editable columns go to
// the sale at once through Transmission::setValue.
class TransmissionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TransmissionModel(Transmission& trans, Prompter& prompter, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_trans(trans), m_prompter(prompter)
    {
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void reload();
    void refreshAll();
    // While a run goes on nothing can be edited.
    void setLocked(bool locked) { m_locked = locked; }

private:
    Transmission& m_trans;
    Prompter& m_prompter;
    bool m_locked = false;
};

// frmTrans, "Host Communication": the finalized sales (or the reported sales to
// cancel), their selection, and "&SEND" with its status frame. A child of the main
// window, opened maximized.
class HostCommunicationWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostCommunicationWindow(AppContext& ctx, QWidget* parent = nullptr);

    Transmission& transmission() { return m_trans; }
    // True when the column shows in the grid, left of the splitter or right of it.
    bool columnShown(int column) const;
    // Writes the edit open in the grid, as leaving the row would.
    void commitPending();

    QLabel* panHeader;
    QToolButton* Command1;
    QGroupBox* fraLien;
    QComboBox* Combo2;
    QGroupBox* Frame1;
    QComboBox* Combo1;
    QLabel* labList;
    QSplitter* splitter;
    QTableView* dbgQuotesSplit;  // the first five columns, left of the splitter
    QTableView* dbgQuotes;
    QPushButton* cmdSelect0;
    QPushButton* cmdSelect1;
    QPushButton* cmdSend;
    QPushButton* cmdObtain;
    QGroupBox* fraStatus;
    QProgressBar* prgProgress;
    QLabel* labProgress;
    QCheckBox* chkSplit;
    QLabel* labCount;

    void chooseType(int index);
    void chooseLien(int index);
    void search();
    void selectAll();
    void selectNone();
    void send();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupGrid(QTableView* view);
    void showCaptions();
    void applyColumns();
    void applySplit();
    void showStatus();
    void showCount();
    void reloadGrid();
    void goToRow(int row);
    void setRunning(bool running);
    int twipsToPixels(int twips) const;

    AppContext& m_ctx;
    Transmission m_trans;
    TransmissionModel* m_model;
    TypingFilter* m_typing;
    bool m_running = false;
};

} // namespace server
} // namespace vk
