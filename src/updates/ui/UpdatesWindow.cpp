/*
 * Builds three Qt dialogs over the updates logic: the Update Notification, the Support Ticket
 * window and the New Account Setup window. The two form dialogs each own a Core object holding the
 * SupportTicket or AccountSetup state. They keep widgets and state in step by hand: toCore copies
 * the boxes in before an action, and the widgets are refilled from the core afterwards. Their done
 * overrides write the state back however the dialog closes. The notification reads its texts from
 * the settings each time it is shown.
 */
#include "UpdatesWindow.h"

#include "common/AppContext.h"
#include "gui/TypingFilter.h"
#include "server/UpdateCheck.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"
#include "updates/AccountSetup.h"
#include "updates/SupportTicket.h"
#include "updates/UpdateNotes.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vk::updates {

namespace {
// Sizes are given in twips and turned into pixels at 15 twips per pixel, the 96 dpi ratio; for
// example, px(6180) is 412.
constexpr int px(int twips)
{
    return twips / 15;
}
} // namespace

// Without WindowCloseButtonHint the customized title bar has no close button, so the window is
// left through its two buttons.
UpdatesWindow::UpdatesWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmUpdates"));
    setWindowTitle(QStringLiteral("Update Notification"));
    setModal(true);
    setFixedSize(px(6180), px(5250));
    setStyleSheet(QStringLiteral("QDialog { background: #80ffff; }"));

    labNotice = new QLabel(QStringLiteral("A newer version of this software is now available for download from our website!"));
    labNotice->setObjectName(QStringLiteral("labNotice"));
    labNotice->setWordWrap(true);
    labNotice->setStyleSheet(QStringLiteral("QLabel { color: #000080; font-size: 13pt; font-weight: bold; font-style: italic; }"));
    labVersion = new QLabel(QStringLiteral("Version (xxxx.xxx) includes the following changes..."));
    labVersion->setObjectName(QStringLiteral("labVersion"));
    txtNotes = new QTextEdit;
    txtNotes->setObjectName(QStringLiteral("txtNotes"));
    txtNotes->setReadOnly(true);
    txtNotes->setAcceptRichText(false);
    txtNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    OKButton = new QPushButton(QStringLiteral("&Update Me Now"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(QStringLiteral("&Remind Me Later"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labNotice);
    layout->addWidget(labVersion);
    layout->addWidget(txtNotes, 1);
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, [this] {
        // The main window closes once the updater runs: this window goes first.
        accept();
        server::startProgramUpdate(m_ctx);
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        Procedure proc(m_ctx.trace(), QStringLiteral("frmUpdates"), QStringLiteral("Sub CancelButton_Click"));
        // Storing the running version as UpdateVersion makes newerVersionAvailable false, because
        // equal texts do not count as newer. This lasts until a later checkVersion stores a newer
        // announced version.
        m_ctx.settings().save(settings::Settings, QStringLiteral("UpdateVersion"), runningVersion());
        reject();
    });
}

void UpdatesWindow::showEvent(QShowEvent* event)
{
    // The texts are read from the settings on every showing, so a check made after the window was
    // built shows its new version and notes.
    QDialog::showEvent(event);
    const SettingsStore& s = m_ctx.settings();
    labVersion->setText(versionCaption(s.read(settings::Settings, QStringLiteral("UpdateVersion"))));
    txtNotes->setPlainText(notesText(s.read(settings::Settings, QStringLiteral("UpdateNotes"))));
}

// Core only inherits SupportTicket's constructor; the window owns it through a raw pointer that
// the destructor deletes.
class SupportTicketWindow::Core : public SupportTicket {
public:
    using SupportTicket::SupportTicket;
};

SupportTicketWindow::SupportTicketWindow(AppContext& ctx, server::SoapClient& client, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_core(new Core(ctx, client))
{
    setObjectName(QStringLiteral("frmEmail"));
    setWindowTitle(QStringLiteral("Support Ticket"));
    setModal(true);
    setFixedSize(px(8070), px(6300));

    auto* labHeader = new QLabel(QStringLiteral(
        "Fill out the support form below and click the 'Submit' button to send the Support Ticket directly to our "
        "support group.  NOTE: You must have an active Internet connection for this feature to work."));
    labHeader->setWordWrap(true);
    labDlr = new QLabel;
    labDlr->setObjectName(QStringLiteral("labDlr"));
    labDlr->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    txtMsg0 = new QTextEdit;
    txtMsg0->setObjectName(QStringLiteral("txtMsg0"));
    txtMsg0->setAcceptRichText(false);
    txtMsg0->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The description uses the QTextEdit txtMsg0, so slot 0 of txtMsg stays null. Code that
    // indexes txtMsg must use 1 to 3, which match the Box values of Contact, Phone and EMail.
    txtMsg[0] = nullptr;
    for (int i = 1; i < 4; ++i) {
        txtMsg[i] = new QLineEdit;
        txtMsg[i]->setObjectName(QStringLiteral("txtMsg%1").arg(i));
    }
    // Contact and phone: upper case, Enter moves on (back to the phone box at the end).
    auto* typing = new TypingFilter(this);
    txtMsg[1]->installEventFilter(typing);
    txtMsg[2]->installEventFilter(typing);
    labNotSent = new QLabel(QStringLiteral("<< This message has not been sent yet! >>"));
    labNotSent->setObjectName(QStringLiteral("labNotSent"));
    labNotSent->setStyleSheet(QStringLiteral("QLabel { color: #d00000; font-weight: bold; }"));
    auto* note = new QLabel(QStringLiteral("NOTE: Our support team may respond to your questions either by phone or email."));
    note->setFrameShape(QFrame::Panel);
    note->setFrameShadow(QFrame::Sunken);
    cmdSubmit = new QPushButton(QStringLiteral("&Submit to Support Group"));
    cmdSubmit->setObjectName(QStringLiteral("cmdSubmit"));
    cmdSubmit->setToolTip(QStringLiteral("Submits Support Ticket"));
    cmdDone = new QPushButton(QStringLiteral("Do&ne"));
    cmdDone->setObjectName(QStringLiteral("cmdDone"));
    cmdDone->setToolTip(QStringLiteral("Exit the Support Ticket screen."));

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Message From")), 0, 0);
    form->addWidget(labDlr, 0, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("Detailed Description of Problem")), 1, 0, 1, 4);
    form->addWidget(txtMsg0, 2, 0, 1, 4);
    form->addWidget(new QLabel(QStringLiteral("Contact Person")), 3, 0);
    form->addWidget(txtMsg[1], 3, 1);
    form->addWidget(new QLabel(QStringLiteral("Phone Number")), 3, 2);
    form->addWidget(txtMsg[2], 3, 3);
    form->addWidget(new QLabel(QStringLiteral("Email Address")), 4, 0);
    form->addWidget(txtMsg[3], 4, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(labNotSent, 1);
    buttons->addWidget(cmdSubmit);
    buttons->addWidget(cmdDone);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labHeader);
    layout->addLayout(form, 1);
    layout->addWidget(note);
    layout->addLayout(buttons);

    // The core is activated before the first fromCore so that the boxes show the saved values and
    // the dealer name.
    m_core->activate();
    fromCore();
    txtMsg0->setFocus();

    connect(txtMsg0, &QTextEdit::textChanged, this, [this] {
        // setPlainText fires textChanged again, but the text is then at the limit, so the handler
        // does not loop. Example: pasting 10005 characters keeps the first 10000.
        if (txtMsg0->toPlainText().size() > 10000)
            txtMsg0->setPlainText(txtMsg0->toPlainText().left(10000));
    });
    connect(cmdSubmit, &QPushButton::clicked, this, [this] {
        toCore();
        // The box values go in first and come back afterwards, because submit may clear the
        // description. blank is a Box index: 0 is the text edit, 1 to 3 are the line edits, and -1
        // means no blank box.
        const int blank = m_core->submit();
        fromCore();
        if (blank == 0)
            txtMsg0->setFocus();
        else if (blank > 0)
            txtMsg[blank]->setFocus();
    });
    connect(cmdDone, &QPushButton::clicked, this, [this] {
        toCore();
        // done may run submit after its question. The window closes in every case, and the done
        // override then saves the boxes.
        m_core->done();
        fromCore();
        accept();
    });
}

SupportTicketWindow::~SupportTicketWindow()
{
    delete m_core;
}

void SupportTicketWindow::toCore()
{
    m_core->setBox(SupportTicket::Description, txtMsg0->toPlainText());
    for (int i = 1; i < 4; ++i)
        m_core->setBox(static_cast<SupportTicket::Box>(i), txtMsg[i]->text());
}

void SupportTicketWindow::fromCore()
{
    labDlr->setText(m_core->dealer());
    // The document is replaced only when it differs, which avoids a needless textChanged when
    // submit left the description as it was.
    if (txtMsg0->toPlainText() != m_core->box(SupportTicket::Description))
        txtMsg0->setPlainText(m_core->box(SupportTicket::Description));
    for (int i = 1; i < 4; ++i)
        txtMsg[i]->setText(m_core->box(static_cast<SupportTicket::Box>(i)));
    // Follows the core's rule for the notice: it is shown while the description is not blank.
    labNotSent->setVisible(!m_core->box(SupportTicket::Description).trimmed().isEmpty());
}

void SupportTicketWindow::done(int result)
{
    // However it closes, the boxes are kept for the next time.
    if (!m_closing) {
        // The flag limits the save to one pass for this window object, even if done is reached
        // more than once.
        m_closing = true;
        toCore();
        m_core->close();
    }
    QDialog::done(result);
}

class AccountSetupWindow::Core : public AccountSetup {
public:
    using AccountSetup::AccountSetup;
};

AccountSetupWindow::AccountSetupWindow(AppContext& ctx, server::SoapClient& client, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_core(new Core(ctx, client))
{
    setObjectName(QStringLiteral("frmSetup"));
    setModal(true);
    setFixedSize(px(6480), px(6480));
    panHeader = new QLabel;
    panHeader->setObjectName(QStringLiteral("panHeader"));
    panHeader->setWordWrap(true);
    panHeader->setFrameShape(QFrame::Panel);
    panHeader->setFrameShadow(QFrame::Raised);
    panHeader->setMargin(6);
    static const char* const names[8] = {"txtName", "txtAddress", "txtCity", "txtState",
                                         "txtZip",  "txtPhone",   "txtContact", "txtCorpID"};
    static const char* const labels[8] = {"Company Name", "Address", "City", "State", "Zip Code",
                                          "Phone   (example: 555-555-5555)", "Contact Person", "Corporate ID"};
    auto* form = new QFormLayout;
    for (int i = 0; i < 8; ++i) {
        boxes[i] = new QLineEdit;
        boxes[i]->setObjectName(QLatin1String(names[i]));
        // The window filters the events of all eight boxes: the corporate ID box for its focus,
        // the other seven for Enter.
        boxes[i]->installEventFilter(this);
        form->addRow(QLatin1String(labels[i]), boxes[i]);
    }
    // The box is read-only; its value comes only from corpIdFocus or from the server reply after a
    // submit.
    boxes[AccountSetup::CorpID]->setReadOnly(true);
    cmdSubmit = new QPushButton;
    cmdSubmit->setObjectName(QStringLiteral("cmdSubmit"));
    Command1 = new QPushButton(QStringLiteral("&I don't have Internet Access in this PC"));
    Command1->setObjectName(QStringLiteral("Command1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panHeader);
    layout->addLayout(form);
    layout->addWidget(cmdSubmit, 0, Qt::AlignRight);
    layout->addStretch(1);
    layout->addWidget(Command1);

    // load runs before the boxes are filled, so the first display shows the stored record, or the
    // new one with CorpID "0".
    m_core->load();
    for (int i = 0; i < 8; ++i)
        boxes[i]->setText(m_core->field(static_cast<AccountSetup::Field>(i)));
    showMode();

    // Each edit in the seven editable boxes passes through setField; the read-only corporate ID
    // box is left out.
    for (int i = 0; i < 7; ++i)
        connect(boxes[i], &QLineEdit::textEdited, this, [this, i](const QString& t) {
            m_core->setField(static_cast<AccountSetup::Field>(i), t);
            const QString shown = m_core->field(static_cast<AccountSetup::Field>(i));
            if (shown != t) {
                // The cursor moves back by the number of characters setField removed. Example:
                // typing "ab'" in the company name with the cursor at 3 shows "AB", so the cursor
                // goes to 2. setText does not emit textEdited, so resetting the box does not
                // re-enter this handler.
                const int at = boxes[i]->cursorPosition() - static_cast<int>(t.size() - shown.size());
                boxes[i]->setText(shown);
                boxes[i]->setCursorPosition(std::max(0, at));
            }
        });
    connect(Command1, &QPushButton::clicked, this, [this] { m_core->noInternet(); });
    connect(cmdSubmit, &QPushButton::clicked, this, [this] {
        toCore();
        int missing = -1;
        // Returns true only in Done mode, which closes the window. Otherwise the server reply may
        // have filled the corporate ID, so that box and the captions are refreshed.
        if (m_core->submit(&missing)) {
            accept();
            return;
        }
        boxes[AccountSetup::CorpID]->setText(m_core->field(AccountSetup::CorpID));
        showMode();
        // missing stays -1 unless submit reported a missing field.
        if (missing >= 0)
            boxes[missing]->setFocus();
    });
}

AccountSetupWindow::~AccountSetupWindow()
{
    delete m_core;
}

void AccountSetupWindow::toCore()
{
    for (int i = 0; i < 8; ++i)
        m_core->setField(static_cast<AccountSetup::Field>(i), boxes[i]->text());
}

void AccountSetupWindow::showMode()
{
    setWindowTitle(m_core->caption());
    cmdSubmit->setText(m_core->submitCaption());
    panHeader->setText(m_core->header());
}

bool AccountSetupWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the line edit still get its focus event. The box and the captions are
    // refreshed because the answer given in the input box can switch the mode.
    if (watched == boxes[AccountSetup::CorpID] && event->type() == QEvent::FocusIn) {
        toCore();
        m_core->corpIdFocus();
        boxes[AccountSetup::CorpID]->setText(m_core->field(AccountSetup::CorpID));
        showMode();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves on; after the last box back to the company name, selected.
            for (int i = 0; i < 7; ++i)
                if (watched == boxes[i]) {
                    // The corporate ID box is not in this loop, so Enter there gets the normal
                    // handling; returning true consumes the key so that it goes no further.
                    QLineEdit* next = i < 6 ? boxes[i + 1] : boxes[0];
                    next->setFocus();
                    next->selectAll();
                    return true;
                }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AccountSetupWindow::done(int result)
{
    // Saves on every close, accepted or rejected, after copying the boxes into the core.
    toCore();
    m_core->save();
    QDialog::done(result);
}

} // namespace vk::updates
