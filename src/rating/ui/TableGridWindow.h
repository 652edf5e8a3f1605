#pragma once

#include "rating/TableGrid.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;

namespace vk {
class AppContext;
}

namespace vk::rating {

// A TableGrid shown in a view: code columns show their names, typed text is
// upper-cased, every edit is written at once.
class TableGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableGridModel(TableGrid& grid, QObject* parent = nullptr) : QAbstractTableModel(parent), m_grid(grid) {}

    // The name a code column shows for a stored value.
    void setNames(int column, std::function<QString(const QVariant&)> names) { m_names[column] = std::move(names); }
    void setUpperCase(bool on) { m_upper = on; }
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TableGrid& m_grid;
    std::map<int, std::function<QString(const QVariant&)>> m_names;
    bool m_upper = true;
};

// A drop-down that shows names and stores their codes.
class CodeDelegate : public QStyledItemDelegate {
public:
    CodeDelegate(std::vector<std::pair<QString, QVariant>> items, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_items(std::move(items))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    std::vector<std::pair<QString, QVariant>> m_items;
};

// The frame of the rating-table editors: the grid with its caption, "&Add" and
// "&Delete", header clicks that sort, and the window size kept in settings (twips).
class TableGridWindow : public QDialog {
    Q_OBJECT
public:
    TableGridWindow(AppContext& ctx, std::unique_ptr<TableGrid> grid, QString captionStem, QWidget* parent = nullptr);

    TableGrid& grid() { return *m_grid; }
    TableGridModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    QLabel* captionLabel() const { return m_caption; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* deleteButton() const { return m_delete; }

    // captionStem + "  [" + rows + "] Records".
    QString gridCaption() const;
    // Adds a row and makes it current; deletes the current row after asking.
    void addRow();
    void deleteRow();

protected:
    // Where a window puts its filter row (above the grid).
    QVBoxLayout* topLayout() const { return m_top; }
    void setSizeKeys(QString heightKey, QString widthKey, int defaultHeight, int defaultWidth);
    void refresh();
    // Closing by any way (button, Escape, the title bar) comes through here.
    void done(int r) override;
    virtual void closing() {}
    virtual void onSorted() {}

    AppContext& m_ctx;

private:
    std::unique_ptr<TableGrid> m_grid;
    QString m_stem;
    TableGridModel* m_model;
    QTableView* m_view;
    QLabel* m_caption;
    QPushButton* m_add;
    QPushButton* m_delete;
    QVBoxLayout* m_top;
    QString m_heightKey, m_widthKey;
};

int twipsToPixels(int twips);
int pixelsToTwips(int pixels);

} // namespace vk::rating
