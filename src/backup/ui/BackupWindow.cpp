/*
 * Shows the Backup/Restore window as a view over a BackupRestore core: the core holds the choice,
 * drive, folder, texts and progress, and refresh() copies them into the widgets. The constructor
 * builds the layout, loads the core, seeds the drive list and then sets the core's changed
 * callback, so each change the core reports during its work redraws the window at once. The combo
 * boxes, the folder field and Start only forward to the core. Start lends the core a modal
 * progress dialog for as long as start() runs. AutoBackupWindow is a separate small frameless
 * panel with its own progress bar.
 */
#include "BackupWindow.h"

#include "common/AppContext.h"
#include "gui/ProgressDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vk::backup {

BackupWindow::BackupWindow(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx), m_core(ctx)
{
    setObjectName(QStringLiteral("frmBackup"));
    setWindowTitle(QStringLiteral("Backup/Restore"));
    // Qt deletes the window after it closes, so no pointer to it or its widgets may be used once
    // closeEvent has run.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* header = new QLabel(QStringLiteral(" Backup / Restore"));
    header->setStyleSheet(QStringLiteral("QLabel { background: #1f3b63; color: white; font-weight: bold; font-size: 14pt; "
                                         "padding: 6px; }"));
    Label1_2 = new QLabel(BackupRestore::generalLine());
    Label1_2->setObjectName(QStringLiteral("Label1_2"));
    Label1_2->setWordWrap(true);

    Combo1 = new QComboBox;
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->addItems({QStringLiteral("Backup all my important data to floppy disks"),
                      QStringLiteral("Restore data from a previously created backup")});
    Combo1->setToolTip(QStringLiteral("Use this combo to choose between backing up or restoring data."));
    SSCommand1 = new QPushButton(QStringLiteral("Start"));
    SSCommand1->setObjectName(QStringLiteral("SSCommand1"));
    SSCommand1->setToolTip(QStringLiteral("Click this button to start the backup or restore operation."));
    auto* what = new QHBoxLayout;
    what->addWidget(new QLabel(QStringLiteral("What would you like to do?")));
    what->addWidget(Combo1, 1);
    what->addWidget(SSCommand1);

    fraStatus = new QGroupBox(QStringLiteral("Status"));
    labStat = new QLabel;
    labStat->setObjectName(QStringLiteral("labStat"));
    bar = new QProgressBar;
    bar->setRange(0, 100);
    auto* status = new QVBoxLayout(fraStatus);
    status->addWidget(labStat);
    status->addWidget(bar);

    auto* where = new QGroupBox(QStringLiteral("Backup/Restore Directory"));
    cboBU = new QComboBox;
    cboBU->setObjectName(QStringLiteral("cboBU"));
    cboBU->setEditable(false);
    labPath = new QLineEdit;
    labPath->setObjectName(QStringLiteral("labPath"));
    // The path cannot be typed in: the event filter installed next turns a click on it into the
    // folder chooser.
    labPath->setReadOnly(true);
    labPath->setToolTip(QStringLiteral("Click to choose a folder"));
    labPath->installEventFilter(this);
    labWhere = new QLabel;
    labWhere->setObjectName(QStringLiteral("labWhere"));
    labWhere->setWordWrap(true);
    auto* grid = new QVBoxLayout(where);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("DRIVE:")));
    row->addWidget(cboBU, 1);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Optional Folder Directory")));
    row->addWidget(labPath, 2);
    grid->addLayout(row);
    grid->addWidget(labWhere);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->addWidget(Label1_2);
    body->addSpacing(8);
    body->addLayout(what);
    body->addWidget(fraStatus);
    body->addWidget(where);
    body->addStretch(1);
    layout->addLayout(body, 1);

    // Default chooser. eventFilter calls it only through this member and only when it is set, so a
    // caller may replace it with a function that returns a fixed path; an empty return is passed
    // on like a cancelled dialog.
    chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Choose A Directory"), start);
    };

    // The core is loaded before the drive list is filled so its stored drive is known. A drive
    // missing from BackupRestore::drives() is appended because setCurrentText on a non-editable
    // combo only selects an item that already exists.
    m_core.load();
    cboBU->addItems(BackupRestore::drives());
    if (cboBU->findText(m_core.drive()) < 0)
        cboBU->addItem(m_core.drive());
    cboBU->setCurrentText(m_core.drive());
    // The callback is set only after the widgets are seeded. Reports during an operation then
    // redraw with repaint, while the first draw below processes no events.
    m_core.changed = [this] { refresh(true); };
    refresh(false);

    // activated fires only for a user's choice, so the setCurrentText calls in refresh() never
    // feed back into the core. Item 1 is the restore line; any other index means backup.
    connect(Combo1, &QComboBox::activated, this,
            [this](int i) { m_core.setChoice(i == 1 ? BackupRestore::Restore : BackupRestore::Backup); });
    connect(cboBU, &QComboBox::activated, this, [this](int) { m_core.chooseDrive(cboBU->currentText()); });
    connect(SSCommand1, &QPushButton::clicked, this, [this] {
        // The button stays disabled until start() returns, so a second operation cannot be started
        // on top of the first.
        SSCommand1->setEnabled(false);
        {
            // Both stop cleanly until the archive or the restored files are committed.
            ProgressDialog dialog(this, QStringLiteral("Backup/Restore"),
                                  m_core.choice() == BackupRestore::Backup ? QStringLiteral("Backing Up Data ...")
                                                                           : QStringLiteral("Restoring Data ..."),
                                  true);
            m_core.setProgressSink(&dialog);
            m_core.start();
            // The sink is cleared inside the block, before the dialog is destroyed, so the core
            // never keeps a pointer to a dead dialog.
            m_core.setProgressSink(nullptr);
        }
        SSCommand1->setEnabled(true);
        // Redraws the final state without processing events.
        refresh(false);
    });
}

BackupWindow::~BackupWindow() = default;

void BackupWindow::refresh(bool repaint)
{
    Label1_2->setText(m_core.instruction());
    fraStatus->setTitle(m_core.statusFrame());
    labStat->setText(m_core.status());
    bar->setValue(m_core.progress());
    // The combo is touched only when it differs from the core, which may have changed the drive
    // itself, for example after a browse.
    if (cboBU->currentText() != m_core.drive()) {
        if (cboBU->findText(m_core.drive()) < 0)
            cboBU->addItem(m_core.drive());
        cboBU->setCurrentText(m_core.drive());
    }
    labPath->setText(QDir::toNativeSeparators(m_core.folder()));
    // Where the archive goes, and that it holds the dealer's private data.
    labWhere->setText(QStringLiteral("Archive: ") + QDir::toNativeSeparators(m_core.archive()) +
                      QStringLiteral("  (it holds payment and Social Security data and is written readable by your "
                                     "user account only)"));
    // repaint() paints at once, and processEvents without user input lets the window update during
    // a long operation without letting clicks reach it.
    if (repaint) {
        labStat->repaint();
        bar->repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool BackupWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A mouse release on the path field opens the chooser at the core's browse start. The result,
    // empty when the dialog was cancelled, goes to setBrowsed, and returning true keeps the field
    // from handling the click.
    if (watched == labPath && event->type() == QEvent::MouseButtonRelease) {
        const QString chosen = chooseFolder ? chooseFolder(m_core.browseStart()) : QString();
        m_core.setBrowsed(chosen);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BackupWindow::closeEvent(QCloseEvent* event)
{
    // The core is closed before the closed callback runs, so whatever that callback loads sees the
    // core already shut.
    m_core.close();
    if (closed)
        closed();
    event->accept();
}

AutoBackupWindow::AutoBackupWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmAutBU"));
    auto* panel = new QLabel(QStringLiteral("Unloading Velkora..."));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; font-size: 11pt; padding: 8px; }"));
    bar = new QProgressBar;
    bar->setRange(0, 100);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(bar);
    setFixedSize(320, 100);
    // Centering comes after setFixedSize so rect() has its final 320 by 100 size. With no primary
    // screen the window stays where Qt puts it.
    if (const QScreen* s = QApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

} // namespace vk::backup
