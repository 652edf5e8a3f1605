#pragma once

#include <QDialog>

class QStandardItemModel;
class QTableView;

namespace vk::sales {

class SaleEditor;

// frmOther ("Other Vehicle Details"): every item the decoder gave for the Sales
// Editor's VIN and the sale's certificate details, in one grid, opened modally.
class OtherDetailsWindow : public QDialog {
    Q_OBJECT
public:
    OtherDetailsWindow(SaleEditor& editor, QWidget* parent = nullptr);

    QTableView* dbgOther = nullptr;
    int twipsToPixels(int twips) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QStandardItemModel* m_model = nullptr;
};

} // namespace vk::sales
