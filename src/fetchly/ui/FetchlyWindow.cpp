/*
 * Builds the three-step update dialog over an UpdateWizard and mirrors the wizard's state on
 * screen. The wizard holds the step, the tip, the texts, the percent and the suggestion, and
 * refresh copies them into the widgets. The constructor installs the wizard's changed callback, so
 * each change repaints while a download is still running inside next(). pressNext lends the wizard
 * a progress dialog for one next() call, then takes it back before the dialog is destroyed. Two
 * list widgets are kept off-screen.
 */
#include "FetchlyWindow.h"

#include "gui/ProgressDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vk::fetchly {

namespace {
// Converts twips to pixels at 15 twips per pixel, the ratio at 96 dots per inch; integer division
// drops the remainder, so 6600 twips gives 440 pixels and 4230 gives 282.
constexpr int px(int twips)
{
    return twips / 15;
}

// A large centred glyph that stands in for a step's picture; the layout it is added to takes
// ownership.
QLabel* picture(const QString& glyph)
{
    auto* l = new QLabel(glyph);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel { color: #1f3b63; font-size: 34pt; }"));
    return l;
}
} // namespace

FetchlyWindow::FetchlyWindow(UpdateWizard& wizard, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_wizard(wizard)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(wizard.header());
    // 440 by 322 pixels (282 plus 40 for the header panel), fixed so the user cannot resize the
    // wizard.
    setFixedSize(px(6600), px(4230) + 40);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));

    panHeader = new QLabel(wizard.header());
    panHeader->setObjectName(QStringLiteral("panHeader"));
    panHeader->setAlignment(Qt::AlignCenter);
    panHeader->setStyleSheet(QStringLiteral("QLabel { background: #1f3b63; color: white; font-weight: bold; "
                                            "font-size: 13pt; padding: 6px; }"));

    tabUpdate = new QTabWidget;
    tabUpdate->setObjectName(QStringLiteral("tabUpdate"));
    // The headers show the step; Next moves between them.
    tabUpdate->tabBar()->setEnabled(false);

    auto* step1 = new QWidget;
    // The instruction is read only here; refresh never updates labInstruct.
    labInstruct = new QLabel(wizard.instruction());
    labInstruct->setObjectName(QStringLiteral("labInstruct"));
    labInstruct->setWordWrap(true);
    labInstruct->setStyleSheet(QStringLiteral("QLabel { font-family: 'Times New Roman', serif; font-size: 16pt; "
                                              "font-weight: bold; font-style: italic; }"));
    auto* l1 = new QHBoxLayout(step1);
    l1->addWidget(picture(QStringLiteral("\u21e9")));
    l1->addWidget(labInstruct, 1);

    auto* step2 = new QWidget;
    auto* label1 = new QLabel(QStringLiteral("Help us to better serve you by entering a suggestion below..."));
    txtSuggest = new QTextEdit;
    txtSuggest->setObjectName(QStringLiteral("txtSuggest"));
    txtSuggest->setAcceptRichText(false);
    txtSuggest->setPlainText(wizard.suggestion);
    // The filter lets eventFilter clear the placeholder text the first time the box gets focus.
    txtSuggest->installEventFilter(this);
    auto* l2 = new QVBoxLayout(step2);
    l2->addWidget(label1);
    l2->addWidget(txtSuggest, 1);

    auto* step3 = new QWidget;
    labDownload = new QLabel;
    labDownload->setObjectName(QStringLiteral("labDownload"));
    labDownload->setWordWrap(true);
    labDownload->setStyleSheet(QStringLiteral("QLabel { font-family: 'Times New Roman', serif; font-size: 14pt; }"));
    barDownload = new QProgressBar;
    barDownload->setObjectName(QStringLiteral("barDownload"));
    barDownload->setRange(0, 100);
    labBytes = new QLabel;
    labBytes->setObjectName(QStringLiteral("labBytes"));
    labBytes->setAlignment(Qt::AlignCenter);
    auto* l3 = new QVBoxLayout(step3);
    l3->addWidget(labDownload);
    l3->addWidget(barDownload);
    l3->addWidget(labBytes);
    l3->addWidget(picture(QStringLiteral("\u2601")), 1);

    tabUpdate->addTab(step1, QStringLiteral("Step 1"));
    tabUpdate->addTab(step2, QStringLiteral("Step 2"));
    tabUpdate->addTab(step3, QStringLiteral("Step 3"));

    labTip = new QLabel;
    labTip->setObjectName(QStringLiteral("labTip"));
    Command3 = new QPushButton;
    Command3->setObjectName(QStringLiteral("Command3"));
    Command1 = new QPushButton(QStringLiteral("&Next >>"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("&Cancel"));
    Command2->setObjectName(QStringLiteral("Command2"));
    // Room for the whole tip beside the three buttons.
    for (QPushButton* b : {Command3, Command1, Command2})
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 6px; }"));
    // The minimum width is the width of the initial tip text plus 4 pixels, so that text is never
    // cut off beside the buttons.
    labTip->setMinimumWidth(labTip->fontMetrics().horizontalAdvance(QStringLiteral("Click Next Button To Start >>")) + 4);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(labTip, 1);
    bottom->addWidget(Command3);
    bottom->addWidget(Command1);
    bottom->addWidget(Command2);

    // The folder listing arrives here; the lists are not meant to be seen.
    Directories = new QListWidget(this);
    Files = new QListWidget(this);
    // Parented to the dialog but outside every layout, 10 by 10 at negative coordinates, so they
    // exist as widgets yet never appear.
    Directories->setGeometry(-500, -500, 10, 10);
    Files->setGeometry(-500, -500, 10, 10);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(panHeader);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 0);
    body->addWidget(tabUpdate, 1);
    body->addLayout(bottom);
    layout->addLayout(body, 1);

    // The wizard calls this while next() is still running, so there is no return to the event loop
    // in between; processing events without user input repaints the labels and the bar but keeps
    // clicks from re-entering next().
    wizard.changed = [this] {
        refresh();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    refresh();
    // Next goes through pressNext, so the suggestion is saved and a progress sink is set for every
    // step.
    connect(Command1, &QPushButton::clicked, this, [this] { pressNext(); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command3, &QPushButton::clicked, this, [this] { m_wizard.changePort(); });
}

// Every shown value comes from the wizard; tab() selects the step page. The suggestion is written
// back only when it differs, because setPlainText would otherwise reset the cursor and the undo
// history on every repaint.
void FetchlyWindow::refresh()
{
    tabUpdate->setCurrentIndex(m_wizard.tab());
    labTip->setText(m_wizard.tip());
    Command3->setText(m_wizard.portCaption());
    Command1->setEnabled(m_wizard.nextEnabled());
    labDownload->setText(m_wizard.downloadText());
    barDownload->setValue(m_wizard.percent());
    labBytes->setText(m_wizard.bytesText());
    if (txtSuggest->toPlainText() != m_wizard.suggestion)
        txtSuggest->setPlainText(m_wizard.suggestion);
}

bool FetchlyWindow::pressNext()
{
    // Copied before next() so that the step which sends the suggestion sends what is on screen.
    m_wizard.suggestion = txtSuggest->toPlainText();
    // The download shows its bytes in a dialog with "Cancel" when it takes a while.
    ProgressDialog progress(this, m_wizard.header(), QStringLiteral("Download in progress..."), true);
    // The sink points at a stack object, so it is cleared right after next() returns and before
    // the dialog is destroyed at the end of this method.
    m_wizard.setProgressSink(&progress);
    const bool stays = m_wizard.next();
    m_wizard.setProgressSink(nullptr);
    refresh();
    // A false result closes the dialog, which ends window.exec() in main.
    if (!stays)
        reject();
    return stays;
}

bool FetchlyWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Clears the box only when it holds exactly the placeholder, so the user's own text survives
    // later focus changes; the base class still receives the event.
    if (watched == txtSuggest && event->type() == QEvent::FocusIn &&
        txtSuggest->toPlainText() == UpdateWizard::suggestionPlaceholder())
        txtSuggest->clear();
    return QDialog::eventFilter(watched, event);
}

} // namespace vk::fetchly
