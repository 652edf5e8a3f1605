#pragma once

#include "print/ReportsModel.h"

#include <QWidget>
#include <array>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vk {
class AppContext;
}

namespace vk::print {

// frmReports, "Reports": the dealer's ".rep" reports over the sales database, shown
// by the main window as a maximized child.
class ReportsWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReportsWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~ReportsWindow() override;

    ReportsModel& model() { return m_model; }
    // "Print to &Screen" / "Print to &Printer" with the boxes as they stand.
    bool runReport(bool toPrinter, const QString& pdfOut = {});

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showRange();
    void commit();
    void save();

    ReportsModel m_model;
    bool m_saved = false;
    QListWidget* File1;
    QComboBox* cboDate;
    QDateEdit* dteFrom;
    QDateEdit* dteTo;
    std::array<QLineEdit*, 4> m_margins{};
    QPushButton* cmdScreen;
    QPushButton* cmdPrinter;
    QPushButton* cmdPrtSU;
};

} // namespace vk::print
