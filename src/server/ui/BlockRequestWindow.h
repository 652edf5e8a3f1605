#pragma once

#include "server/BlockRequest.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vk {
class AppContext;
}

namespace vk::server {

// frmObtain, "Certificate Block Request": a block given by telephone, entered with
// a site code and the administrator's validation code.
class BlockRequestWindow : public QDialog {
    Q_OBJECT
public:
    explicit BlockRequestWindow(AppContext& ctx, QWidget* parent = nullptr);

    BlockRequest& request() { return m_request; }
    // The note as the window shows it (carriage returns between its paragraphs).
    static const QString& noteText();

    QLabel* labNote;
    QLineEdit* txtStart;
    QLineEdit* txtEnd;
    QToolButton* Image1;
    QLineEdit* labSiteCode;
    QLineEdit* txtVCode;
    QPushButton* cmdValidate;
    QPushButton* Command2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void makeSiteCode();
    void validate();
    void blockEdited();
    void applyValidate();

    BlockRequest m_request;
};

} // namespace vk::server
