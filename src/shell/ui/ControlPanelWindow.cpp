/*
 * Builds the modal Control Panel dialog over a ControlPanel model. The model is loaded once in the
 * constructor, and its values fill two tabs: program options and server addresses. Nothing is
 * written back until done(); the warranty-group reset is the only action that works through the
 * model at once, after which refreshGroups() redraws the table from the model's rows. done() first
 * checks a changed service host, then copies every control back into the model and saves it.
 * Accept and reject both pass through done(), so Escape saves just as Close does.
 */
#include "ControlPanelWindow.h"

#include "common/AppContext.h"
#include "common/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vk {

ControlPanelWindow::ControlPanelWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Tool), txtReorder(new QSpinBox), txtDisclaimer(new QPlainTextEdit),
      groups(new QTableWidget(0, 2)), combo1(new QComboBox), txtServiceHost(new QLineEdit), m_ctx(ctx), m_model(ctx)
{
    setObjectName(QStringLiteral("frmIcons"));
    setWindowTitle(QStringLiteral("Control Panel"));
    setModal(true);
    m_model.load();

    auto* page1 = new QWidget;
    auto* p1 = new QVBoxLayout(page1);
    auto* flagBox = new QGridLayout;
    // The eight flags are laid out four rows high: index i goes to row i % 4 and column i / 4, so
    // flag 5 lands in row 1 of the second column.
    for (size_t i = 0; i < flags.size(); ++i) {
        flags[i] = new QCheckBox(QLatin1String(ControlPanel::flagCaptions()[i]));
        flags[i]->setChecked(m_model.flags[i]);
        flagBox->addWidget(flags[i], static_cast<int>(i % 4), static_cast<int>(i / 4));
    }
    p1->addLayout(flagBox);
    auto* reorderRow = new QHBoxLayout;
    reorderRow->addWidget(new QLabel(QStringLiteral("Get more certificates when supply drops to -------------------------------------->")));
    txtReorder->setRange(0, 32767);
    txtReorder->setValue(m_model.reorderAt);
    reorderRow->addWidget(txtReorder);
    p1->addLayout(reorderRow);
    p1->addWidget(new QLabel(QStringLiteral("Factory Disclaimer")));
    txtDisclaimer->setPlainText(m_model.disclaimer);
    txtDisclaimer->setMaximumHeight(70);
    // Keeps the disclaimer at 255 characters while typing. A longer text is cut, with signals
    // blocked so setPlainText does not re-enter this handler. The cursor is then moved back to the
    // end because setPlainText resets it.
    connect(txtDisclaimer, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = txtDisclaimer->toPlainText();
        if (t.size() > 255) {
            const QSignalBlocker block(txtDisclaimer);
            txtDisclaimer->setPlainText(t.left(255));
            txtDisclaimer->moveCursor(QTextCursor::End);
        }
    });
    p1->addWidget(txtDisclaimer);
    auto* groupRow = new QHBoxLayout;
    auto* groupBox = new QVBoxLayout;
    groupBox->addWidget(new QLabel(QStringLiteral("Warranty Groups")));
    groups->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Caption")});
    groups->horizontalHeader()->setStretchLastSection(true);
    groups->verticalHeader()->hide();
    groups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groupBox->addWidget(groups);
    auto* reset = new QPushButton(QStringLiteral("&Reset Warranty Groups"));
    // resetGroups() reports whether anything changed, and the table is redrawn only in that case.
    connect(reset, &QPushButton::clicked, this, [this] {
        if (m_model.resetGroups())
            refreshGroups();
    });
    groupBox->addWidget(reset);
    groupRow->addLayout(groupBox, 1);
    auto* tracking = new QVBoxLayout;
    tracking->addWidget(new QLabel(QStringLiteral("Program Error Tracking Options")));
    combo1->addItems({QStringLiteral("OFF"), QStringLiteral("ON (NO DISPLAY)"), QStringLiteral("ON (DISPLAY)")});
    // A stored value outside 0..2 shows as OFF. Since done() saves the combo index, closing the
    // dialog then stores 0.
    combo1->setCurrentIndex(m_model.errorTracking >= 0 && m_model.errorTracking <= 2 ? m_model.errorTracking : 0);
    tracking->addWidget(combo1);
    tracking->addStretch();
    groupRow->addLayout(tracking);
    p1->addLayout(groupRow);

    auto* page2 = new QWidget;
    auto* p2 = new QFormLayout(page2);
    // The host of every address that is not set on its own ("host" or "host:port").
    txtServiceHost->setObjectName(QStringLiteral("txtServiceHost"));
    txtServiceHost->setText(m_model.serviceHost);
    m_shownHost = m_model.serviceHost;
    p2->addRow(QStringLiteral("Service Host"), txtServiceHost);
    for (size_t i = 0; i < addresses.size(); ++i) {
        addresses[i] = new QLineEdit(m_model.addresses[i]);
        addresses[i]->setMinimumWidth(360);
        p2->addRow(QLatin1String(ControlPanel::addressLabels()[i]), addresses[i]);
    }
    // An address that still is the host's own follows a new host; one typed in stays.
    connect(txtServiceHost, &QLineEdit::textEdited, this, [this](const QString& host) {
        // textEdited fires only for user edits, so setText calls never reach this handler. For
        // example, with m_shownHost "a", an address equal to hostAddress(i, "a") becomes
        // hostAddress(i, "b") when the user types "b"; an address typed by hand stays as it is.
        for (size_t i = 0; i < addresses.size(); ++i)
            if (addresses[i]->text() == m_model.hostAddress(i, m_shownHost))
                addresses[i]->setText(m_model.hostAddress(i, host));
        // Tracks the host last followed, not the stored one, so each keystroke compares against
        // the result of the previous keystroke.
        m_shownHost = host;
    });

    auto* tabs = new QTabWidget;
    tabs->addTab(page1, QStringLiteral("Page 1"));
    tabs->addTab(page2, QStringLiteral("Server Addresses"));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(close, 0, Qt::AlignRight);
    refreshGroups();
}

void ControlPanelWindow::refreshGroups()
{
    const QStringList rows = m_model.groupRows();
    groups->setRowCount(static_cast<int>(rows.size()));
    // Each row is "ID<tab>Caption". cols.value returns an empty string for a missing part, so a
    // row without a tab gets an empty caption. setItem gives the item to the table and replaces
    // any earlier item in that cell.
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cols = rows[r].split(QLatin1Char('\t'));
        for (int c = 0; c < 2; ++c)
            groups->setItem(r, c, new QTableWidgetItem(cols.value(c)));
    }
}

void ControlPanelWindow::done(int result)
{
    // A host typed here that would make no address keeps the window open and changes
    // nothing; the stored one, left as it is, is kept as it is.
    const bool hostChanged = txtServiceHost->text().trimmed() != m_model.serviceHost;
    if (hostChanged && !ControlPanel::validServiceHost(txtServiceHost->text())) {
        m_ctx.prompter().message(QStringLiteral("The Service Host \"%1\" is not a host name or address with an "
                                                "optional port (for example service.quillfern.com or 127.0.0.1:8080).")
                                     .arg(txtServiceHost->text()),
                                 QStringLiteral("Service Host"), MsgIcon::Warning, MsgButtons::Ok);
        txtServiceHost->setFocus();
        return;
    }
    m_model.serviceHost = txtServiceHost->text().trimmed();
    for (size_t i = 0; i < flags.size(); ++i)
        m_model.flags[i] = flags[i]->isChecked();
    m_model.reorderAt = txtReorder->value();
    m_model.disclaimer = txtDisclaimer->toPlainText().left(255);
    m_model.errorTracking = combo1->currentIndex();
    for (size_t i = 0; i < addresses.size(); ++i)
        m_model.addresses[i] = addresses[i]->text();
    // Saves whatever the result, Rejected included; the base done() after it hides the dialog and
    // sets the result.
    m_model.save();
    QDialog::done(result);
}

} // namespace vk
