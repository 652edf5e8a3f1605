#pragma once

#include "credit/CreditRequest.h"

#include <QWidget>
#include <map>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace vk {
class AppContext;
namespace credit {

// frmCredit "Credit Bureau Request": the profile on the "&Request Bureau" tab, the
// report file on the "&View Report" tab. The boxes are the profile; the core checks,
// writes and starts.
class CreditRequestWindow : public QWidget {
    Q_OBJECT
public:
    explicit CreditRequestWindow(AppContext& ctx, QWidget* parent = nullptr);

    // Set_Applicant then GoTo_Bureau: the window on the customer's profile.
    void setApplicant(long long customerId);
    CreditRequest& request() { return m_request; }

    // Shows the background window and closes this one (the profile deleted).
    std::function<void()> closeToBackground;

    // The boxes by control name ("txtFirst0", "mskSS1", "txtStreetName", ...).
    QWidget* control(const QString& name) const;
    QTabWidget* tabs() const { return m_tabs; }
    QRadioButton* optIndividual;
    QRadioButton* optJoint;
    QCheckBox* chkBureau[3];
    QCheckBox* chkAutoPrint;
    QLabel* labPID;
    QLabel* labAddress;
    QLabel* imgReport;
    QGroupBox* fraSpouse;
    QPushButton* cmdSend;
    QPushButton* cmdAgreement;
    QPushButton* cmdOptions;
    QLabel* labFileDate;
    QPlainTextEdit* rtfReport;
    QPushButton* cmdDelete;
    QPushButton* cmdPrint;
    QPushButton* cmdFont;

    void send();
    void deleteInfo(int which);
    void print();
    void chooseFont();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showProfile();
    void boxEdited(const QString& name);
    void setSpouse(int type, bool moveFocus);
    void updateAddress();
    void updateReportState();
    void tabChanged(int index);
    void focusBox(const QString& name);
    void applyFont();

    AppContext& m_ctx;
    CreditRequest m_request;
    QTabWidget* m_tabs;
    std::map<QString, QWidget*> m_controls;
    QList<QWidget*> m_enterOrder;
    bool m_showing = false;
};

} // namespace credit
} // namespace vk
