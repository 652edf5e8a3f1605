/*
 * Lays out a fixed-size modal grid with one column per bureau, holding check boxes for addresses
 * and fraud detection and a combo box for the risk model, backed by a CreditOptions model. The
 * constructor loads the model and shows it. take() copies the widgets into the model before
 * Defaults asks and before saving, and showOptions() copies the model back into the widgets. Every
 * close path goes through done(), which saves.
 */
#include "CreditOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk::credit {

CreditOptionsDialog::CreditOptionsDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent), cmdDefaults(new QPushButton(QStringLiteral("&Defaults"))),
      cmdConnection(new QPushButton(QStringLiteral("&Connection Settings"))),
      cmdDone(new QPushButton(QStringLiteral("&Done"))), m_options(ctx)
{
    setObjectName(QStringLiteral("frmCreditOptions"));
    setWindowTitle(QStringLiteral("Custom Credit Query Specifications"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    cmdDefaults->setObjectName(QStringLiteral("cmdDefaults"));
    cmdConnection->setObjectName(QStringLiteral("cmdConnection"));
    cmdDone->setObjectName(QStringLiteral("cmdDone"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    grid->addWidget(new QLabel(QStringLiteral("Credit Grantor Addresses")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Fraud Detection")), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Risk Score")), 3, 0);
    // Row 0 holds the headings and column 0 the labels, so bureau b sits in column b + 1.
    for (int b = 0; b < CreditOptions::Bureaus; ++b) {
        auto* heading = new QLabel(CreditOptions::heading(b));
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        grid->addWidget(heading, 0, b + 1, Qt::AlignHCenter);
        chkAddress[b] = new QCheckBox;
        chkAddress[b]->setObjectName(QStringLiteral("chkAddress%1").arg(b));
        chkFraud[b] = new QCheckBox;
        chkFraud[b]->setObjectName(QStringLiteral("chkFraud%1").arg(b));
        dbcRisk[b] = new QComboBox;
        dbcRisk[b]->setObjectName(QStringLiteral("dbcRisk%1").arg(b));
        // The first entry has empty text and data and stands for no risk model; an empty stored
        // code selects it.
        dbcRisk[b]->addItem(QString(), QString());
        for (const auto& [code, name] : CreditOptions::riskModels(b))
            dbcRisk[b]->addItem(name.isEmpty() ? code : code + QStringLiteral("  ") + name, code);
        dbcRisk[b]->setMinimumWidth(dbcRisk[b]->fontMetrics().averageCharWidth() * 30);
        grid->addWidget(chkAddress[b], 1, b + 1, Qt::AlignHCenter);
        grid->addWidget(chkFraud[b], 2, b + 1, Qt::AlignHCenter);
        grid->addWidget(dbcRisk[b], 3, b + 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdDefaults);
    buttons->addWidget(cmdConnection);
    buttons->addStretch();
    buttons->addWidget(cmdDone);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // SetFixedSize sizes the dialog to its contents and stops resizing.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_options.load();
    showOptions(m_options);
    connect(cmdDefaults, &QPushButton::clicked, this, [this] {
        // The boxes are copied into the model first, so a No answer keeps the model equal to what
        // is shown and a Yes overwrites it.
        take();
        if (m_options.restoreDefaults())
            showOptions(m_options);
    });
    connect(cmdConnection, &QPushButton::clicked, this, [this] { m_options.connectionSettings(); });
    connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
}

void CreditOptionsDialog::showOptions(const CreditOptions& o)
{
    for (int b = 0; b < CreditOptions::Bureaus; ++b) {
        const size_t i = static_cast<size_t>(b);
        chkAddress[b]->setChecked(o.address[i]);
        chkFraud[b]->setChecked(o.fraud[i]);
        // The stored code, also one the list does not know.
        const int at = dbcRisk[b]->findData(o.risk[i]);
        if (at >= 0) {
            dbcRisk[b]->setCurrentIndex(at);
        } else {
            // An unknown code becomes its own entry, with the code as both text and data, so
            // take() gives it back unchanged on save.
            dbcRisk[b]->addItem(o.risk[i], o.risk[i]);
            dbcRisk[b]->setCurrentIndex(dbcRisk[b]->count() - 1);
        }
    }
}

void CreditOptionsDialog::take()
{
    for (int b = 0; b < CreditOptions::Bureaus; ++b) {
        const size_t i = static_cast<size_t>(b);
        m_options.address[i] = chkAddress[b]->isChecked();
        m_options.fraud[i] = chkFraud[b]->isChecked();
        // currentData() is the code, not the shown text, e.g. "RM-3" rather than "RM-3  NATIONAL
        // RISK MODEL".
        m_options.risk[i] = dbcRisk[b]->currentData().toString();
    }
}

void CreditOptionsDialog::done(int result)
{
    // Closing by any way saves the nine settings.
    take();
    // save() writes the model, so the take() just above is what carries the on-screen edits into
    // the settings.
    m_options.save();
    QDialog::done(result);
}

} // namespace vk::credit
