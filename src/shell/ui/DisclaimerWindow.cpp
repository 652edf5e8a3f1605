/*
 * Shows the factory disclaimer from ProgramData in a modal dialog with two checkboxes. Their
 * states are read from the OneTimeMessages and Flasher settings and written back to them.
 */
#include "DisclaimerWindow.h"

#include "common/AppContext.h"
#include "data/ProgramData.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk {

DisclaimerWindow::DisclaimerWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), chkOneTime(new QCheckBox(QStringLiteral("Don't show this message in the future"))),
      chkFlasher(new QCheckBox(QStringLiteral("Don't show flashing warning in status bar"))), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmDisclaimer"));
    setWindowTitle(QStringLiteral("IMPORTANT NOTICE"));
    setModal(true);
    auto* text = new QLabel(ProgramData(ctx).factoryDisclaimer());
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    // Any stored value other than 0 counts as checked.
    chkOneTime->setChecked(ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("OneTimeMessages")) != 0);
    chkFlasher->setChecked(ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("Flasher")) != 0);
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(chkOneTime);
    layout->addWidget(chkFlasher);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

void DisclaimerWindow::done(int result)
{
    // Saved whenever the dialog ends, through OK or Escape: -1 for checked and 0 for unchecked. A
    // saved -1 reads back as checked through the non-zero test in the constructor.
    m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("OneTimeMessages"), chkOneTime->isChecked() ? -1 : 0);
    m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("Flasher"), chkFlasher->isChecked() ? -1 : 0);
    QDialog::done(result);
}

} // namespace vk
