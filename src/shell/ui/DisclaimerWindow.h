#pragma once

#include <QDialog>

class QCheckBox;

namespace vk {

class AppContext;

// frmDisclaimer "IMPORTANT NOTICE": the factory disclaimer with its two one-time choices.
class DisclaimerWindow : public QDialog {
    Q_OBJECT
public:
    explicit DisclaimerWindow(AppContext& ctx, QWidget* parent = nullptr);
    QCheckBox* chkOneTime;
    QCheckBox* chkFlasher;

protected:
    void done(int result) override;

private:
    AppContext& m_ctx;
};

} // namespace vk
