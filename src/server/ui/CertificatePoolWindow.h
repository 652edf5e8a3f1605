#pragma once

#include "server/CertificatePool.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace vk {
class AppContext;
}

namespace vk::server {

// frmCert, "Certificate Pool": the blocks of the pool with the unused count, and
// behind the unlock text the "Add Block Utility" and "&Remove All Certificates".
class CertificatePoolWindow : public QDialog {
    Q_OBJECT
public:
    explicit CertificatePoolWindow(AppContext& ctx, QWidget* parent = nullptr);

    CertificatePool& pool() { return m_pool; }
    // "Certificate Pool ... " + the pool location.
    QString gridCaption() const;
    bool isLocked() const;

    QLineEdit* txtPassword;
    QGroupBox* fraAdd;
    QLineEdit* txtStart;
    QLineEdit* txtEnd;
    QPushButton* Command1;
    QPushButton* cmdRemove;
    QLabel* dbgPoolCaption;
    QTableView* dbgPool;
    QLabel* panCerts;

private:
    void build();
    void fill();
    void applyLock();
    void addBlock();
    void removeAll();

    CertificatePool m_pool;
    QStandardItemModel* m_model;
};

} // namespace vk::server
