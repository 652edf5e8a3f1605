/*
 * Builds the two-tab Credit Bureau Request window on top of a CreditRequest, which holds the
 * BureauProfile being edited. Each control writes its value straight into a profile field as the
 * user changes it, and showProfile copies the whole profile back into the controls. Enter moves
 * through a fixed control order, and for an individual request it skips the spouse's row.
 * Switching to the report tab loads the report text from the request. Send, delete, print and font
 * choice hand the work to the request and then refresh which report buttons are enabled.
 */
#include "CreditRequestWindow.h"

#include "CreditOptionsDialog.h"
#include "common/AppContext.h"
#include "data/Schema.h"
#include "gui/TypingFilter.h"
#include "print/PrintReport.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vk::credit {

namespace {

// The text boxes and their fields, with the entry limits of the controls.
struct TextBox {
    // The object name of the control. It is also its key in m_controls and the name that focusBox
    // and boxEdited look it up by.
    const char* name;
    // The profile field that the box shows and writes. The constructor, showProfile and boxEdited
    // all walk this table, so one entry here wires a box all three ways.
    QString BureauProfile::*field;
    // The maximum entry length. It also sets the box's width in the constructor.
    int length;
};
const TextBox kTextBoxes[] = {
    {"txtFirst0", &BureauProfile::appFirst, 15},    {"txtMiddle0", &BureauProfile::appMiddle, 1},
    {"txtLast0", &BureauProfile::appLast, 25},      {"txtFirst1", &BureauProfile::spouseFirst, 15},
    {"txtMiddle1", &BureauProfile::spouseMiddle, 1}, {"txtLast1", &BureauProfile::spouseLast, 25},
    {"txtStNo", &BureauProfile::stNo, 10},          {"txtStreetName", &BureauProfile::stName, 16},
    {"txtApt", &BureauProfile::aptNo, 5},           {"txtCity", &BureauProfile::city, 20},
    {"txtState", &BureauProfile::state, 2},         {"txtZip", &BureauProfile::zip, 5},
    {"txtNotes", &BureauProfile::notes, 72},
};

// The generation choices. Index 0 is a single space, so trimming it stores an empty string, and an
// empty or unknown stored value maps back to index 0 in showProfile.
const QStringList kGenerations = {QStringLiteral(" "),   QStringLiteral("Sr."), QStringLiteral("Jr."),
                                  QStringLiteral("1st"), QStringLiteral("2nd"), QStringLiteral("3rd"),
                                  QStringLiteral("4th"), QStringLiteral("5th"), QStringLiteral("6th"),
                                  QStringLiteral("7th"), QStringLiteral("8th"), QStringLiteral("9th")};
// The street directions, with the same blank first entry as the generations.
const QStringList kDirections = {QStringLiteral(" "),  QStringLiteral("N"),  QStringLiteral("S"),
                                 QStringLiteral("E"),  QStringLiteral("W"),  QStringLiteral("NE"),
                                 QStringLiteral("NW"), QStringLiteral("SE"), QStringLiteral("SW")};
// Code and name pairs. The combo box shows "AV  Avenue" but keeps and stores only the code as item
// data.
const std::pair<const char*, const char*> kStreetTypes[] = {
    {"AV", "Avenue"},  {"BV", "Boulevard"}, {"CI", "Circle"},  {"CT", "Court"},  {"CR", "Cresent"},
    {"DR", "Drive"},   {"HT", "Heights"},   {"HY", "Highway"}, {"LN", "Lane"},   {"LP", "Loop"},
    {"PK", "Park"},    {"PY", "Parkway"},   {"PL", "Place"},   {"PZ", "Plaza"},  {"RD", "Road"},
    {"ST", "Street"},  {"TE", "Terrace"},   {"TR", "Trail"},   {"WY", "Way"},
};

// Index 0 is the applicant and any other index is the spouse. This matches the 0 and 1 suffixes of
// the control names.
QString& ssnOf(BureauProfile& p, int index)
{
    return index == 0 ? p.appSsn : p.spouseSsn;
}

QString& generationOf(BureauProfile& p, int index)
{
    return index == 0 ? p.appGen : p.spouseGen;
}

} // namespace

// Creates every control, lays out both tabs and loads the saved request. It then connects the
// buttons only after showProfile, so filling the controls from the loaded data does not write back
// through those handlers.
CreditRequestWindow::CreditRequestWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent), optIndividual(new QRadioButton(QStringLiteral("Individual"))),
      optJoint(new QRadioButton(QStringLiteral("Joint"))),
      chkAutoPrint(new QCheckBox(QStringLiteral("Automatically Print Report"))), labPID(new QLabel),
      labAddress(new QLabel), imgReport(new QLabel), fraSpouse(new QGroupBox(QStringLiteral("Spouse"))),
      cmdSend(new QPushButton(QStringLiteral("&Send"))), cmdAgreement(new QPushButton(QStringLiteral("&Dealer Agreement"))),
      cmdOptions(new QPushButton(QStringLiteral("&Custom Query Specifications"))), labFileDate(new QLabel),
      rtfReport(new QPlainTextEdit), cmdDelete(new QPushButton(QStringLiteral("&Delete"))),
      cmdPrint(new QPushButton(QStringLiteral("&Print"))), cmdFont(new QPushButton(QStringLiteral("&Font"))),
      m_ctx(ctx), m_request(ctx), m_tabs(new QTabWidget)
{
    setObjectName(QStringLiteral("frmCredit"));
    setWindowTitle(QStringLiteral("Credit Bureau Request"));
    optIndividual->setObjectName(QStringLiteral("optType0"));
    optJoint->setObjectName(QStringLiteral("optType1"));
    chkAutoPrint->setObjectName(QStringLiteral("chkAutoPrint"));
    labPID->setObjectName(QStringLiteral("labPID"));
    labAddress->setObjectName(QStringLiteral("labAddress"));
    imgReport->setObjectName(QStringLiteral("imgReport"));
    fraSpouse->setObjectName(QStringLiteral("fraSpouse"));
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdAgreement->setObjectName(QStringLiteral("cmdAgreement"));
    cmdOptions->setObjectName(QStringLiteral("cmdOptions"));
    labFileDate->setObjectName(QStringLiteral("labFileDate"));
    rtfReport->setObjectName(QStringLiteral("rtfReport"));
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdFont->setObjectName(QStringLiteral("cmdFont"));

    QFont boxFont = font();
    boxFont.setBold(true);
    QPalette boxColours = palette();
    boxColours.setColor(QPalette::Base, Qt::white);
    boxColours.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    // Widths are in average characters of the bold box font, so the boxes scale with that font.
    const int cw = QFontMetrics(boxFont).averageCharWidth();
    auto* typing = new TypingFilter(this);

    for (const TextBox& t : kTextBoxes) {
        auto* box = new QLineEdit;
        box->setObjectName(QLatin1String(t.name));
        box->setMaxLength(t.length);
        box->setFont(boxFont);
        box->setPalette(boxColours);
        // Boxes as wide as their entry limit; the notes fill their frame.
        if (QLatin1String(t.name) != QLatin1String("txtNotes"))
            box->setFixedWidth(std::max(std::min(t.length, 30), 3) * cw + 18);
        // For example, txtMiddle0 (limit 1) is clamped up to 3 characters, giving 3*cw+18, and
        // txtStreetName (16) gets 16*cw+18. Limits above 30 stop at 30 characters.
        const QString name = QLatin1String(t.name);
        // textEdited fires only on user edits, never on setText, so showProfile can fill the boxes
        // without writing back into the profile.
        connect(box, &QLineEdit::textEdited, this, [this, name] { boxEdited(name); });
        m_controls[name] = box;
    }
    for (int i = 0; i < 2; ++i) {
        auto* ssn = new QLineEdit;
        ssn->setObjectName(QStringLiteral("mskSS%1").arg(i));
        // The mask accepts digits only and shows underscores for empty places. The profile gets
        // whatever ssnDigits makes of the displayed text.
        ssn->setInputMask(QStringLiteral("999-99-9999;_"));
        ssn->setFont(boxFont);
        ssn->setPalette(boxColours);
        ssn->setFixedWidth(13 * cw + 18);
        connect(ssn, &QLineEdit::textEdited, this, [this, i, ssn] {
            ssnOf(m_request.profile(), i) = ssnDigits(ssn->displayText());
        });
        m_controls[ssn->objectName()] = ssn;
        auto* gen = new QComboBox;
        gen->setObjectName(QStringLiteral("cboSuffix%1").arg(i));
        gen->addItems(kGenerations);
        gen->setFont(boxFont);
        // activated fires only when the user picks an item, not when showProfile calls
        // setCurrentIndex. Trimming turns the blank entry into an empty string.
        connect(gen, &QComboBox::activated, this, [this, i, gen] {
            generationOf(m_request.profile(), i) = gen->currentText().trimmed();
        });
        m_controls[gen->objectName()] = gen;
    }
    auto* dir = new QComboBox;
    dir->setObjectName(QStringLiteral("cboDir"));
    dir->addItems(kDirections);
    dir->setFont(boxFont);
    connect(dir, &QComboBox::activated, this, [this, dir] {
        m_request.profile().stDir = dir->currentText().trimmed();
        updateAddress();
    });
    m_controls[dir->objectName()] = dir;
    auto* type = new QComboBox;
    type->setObjectName(QStringLiteral("dbcStType"));
    // An empty first item with empty data lets a profile with no street type show blank.
    type->addItem(QString(), QString());
    for (const auto& [code, name] : kStreetTypes)
        type->addItem(QLatin1String(code) + QStringLiteral("  ") + QLatin1String(name), QLatin1String(code));
    type->setFont(boxFont);
    connect(type, &QComboBox::activated, this, [this, type] {
        m_request.profile().stType = type->currentData().toString();
        updateAddress();
    });
    m_controls[type->objectName()] = type;

    // The Enter order, which is also the tab order. Each name must exist in m_controls, because
    // at() throws for a missing one. eventFilter relies on positions 4 (mskSS0) and 10 (txtStNo).
    for (const char* n : {"txtFirst0", "txtMiddle0", "txtLast0", "cboSuffix0", "mskSS0", "txtFirst1", "txtMiddle1",
                          "txtLast1", "cboSuffix1", "mskSS1", "txtStNo", "cboDir", "txtStreetName", "dbcStType",
                          "txtApt", "txtCity", "txtState", "txtZip", "txtNotes"}) {
        QWidget* w = m_controls.at(QLatin1String(n));
        m_enterOrder << w;
        // Qt calls the most recently installed filter first. That is why the window's own filter,
        // installed next, sees Enter before TypingFilter does.
        w->installEventFilter(typing);
        w->installEventFilter(this);  // runs first: Enter by tab position
    }
    auto labelled = [](const char* text, QWidget* w) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        auto* l = new QLabel(QLatin1String(text));
        l->setBuddy(w);
        cell->addWidget(l);
        cell->addWidget(w);
        return cell;
    };
    // Builds one person's row from the controls with suffix i: 0 for the applicant, 1 for the
    // spouse.
    auto personRow = [&](QGroupBox* frame, int i) {
        auto* row = new QHBoxLayout(frame);
        row->addLayout(labelled("First Name", control(QStringLiteral("txtFirst%1").arg(i))));
        row->addLayout(labelled("M.I.", control(QStringLiteral("txtMiddle%1").arg(i))));
        row->addLayout(labelled("Last Name", control(QStringLiteral("txtLast%1").arg(i))));
        row->addLayout(labelled("Generation", control(QStringLiteral("cboSuffix%1").arg(i))));
        row->addLayout(labelled("Soc. Sec. #", control(QStringLiteral("mskSS%1").arg(i))));
        row->addStretch();
    };

    // The request tab.
    auto* request = new QWidget;
    auto* instruction = new QLabel(
        QStringLiteral("Fill in the appropriate fields and click the \"Send\" button.  After the credit report has been "
                       "ordered it can be viewed and printed on the \"View Report\" tab."));
    instruction->setWordWrap(true);
    imgReport->setText(QStringLiteral("\u2709 Report on file"));
    imgReport->setStyleSheet(QStringLiteral("QLabel { color: #1f6b1f; font-weight: bold; }"));
    imgReport->setToolTip(QStringLiteral("A credit report is on file for this profile."));
    auto* top = new QHBoxLayout;
    top->addWidget(instruction, 1);
    top->addWidget(imgReport);

    auto* pidLabel = new QLabel(QStringLiteral("Profile ID#"));
    labPID->setFrameShape(QFrame::Panel);
    labPID->setFrameShadow(QFrame::Sunken);
    // The height is copied from a text box so that the profile number lines up with the boxes
    // beside it.
    labPID->setFixedSize(10 * cw + 18, control(QStringLiteral("txtCity"))->sizeHint().height());
    labPID->setFont(boxFont);
    auto* typeFrame = new QGroupBox(QStringLiteral("Credit Bureau Type"));
    auto* typeLayout = new QHBoxLayout(typeFrame);
    typeLayout->addWidget(optIndividual);
    typeLayout->addWidget(optJoint);
    auto* bureauFrame = new QGroupBox(QStringLiteral("Bureaus Requested"));
    auto* bureauLayout = new QHBoxLayout(bureauFrame);
    const char* bureauNames[] = {"Equifax", "Experian", "Trans Union"};
    for (int i = 0; i < 3; ++i) {
        chkBureau[i] = new QCheckBox(QLatin1String(bureauNames[i]));
        chkBureau[i]->setObjectName(QStringLiteral("chkBureau%1").arg(i));
        bureauLayout->addWidget(chkBureau[i]);
        // Bureau 0, 1 and 2 set efx, xpn and tuc. toggled also fires on setChecked in showProfile,
        // but that only writes back the value just read.
        connect(chkBureau[i], &QCheckBox::toggled, this, [this, i](bool on) {
            BureauProfile& p = m_request.profile();
            (i == 0 ? p.efx : i == 1 ? p.xpn : p.tuc) = on;
        });
    }
    auto* typeRow = new QHBoxLayout;
    auto* pidCell = new QVBoxLayout;
    pidCell->addWidget(pidLabel);
    pidCell->addWidget(labPID);
    typeRow->addLayout(pidCell);
    typeRow->addWidget(typeFrame);
    typeRow->addWidget(bureauFrame);
    typeRow->addStretch();

    auto* applicant = new QGroupBox(QStringLiteral("Applicant"));
    applicant->setObjectName(QStringLiteral("fraApplicant"));
    personRow(applicant, 0);
    personRow(fraSpouse, 1);

    auto* address = new QGroupBox(QStringLiteral("Address"));
    auto* addressGrid = new QVBoxLayout(address);
    auto* street = new QHBoxLayout;
    street->addLayout(labelled("Street #", control(QStringLiteral("txtStNo"))));
    street->addLayout(labelled("Dir", control(QStringLiteral("cboDir"))));
    street->addLayout(labelled("Street Name", control(QStringLiteral("txtStreetName"))));
    street->addLayout(labelled("Type", control(QStringLiteral("dbcStType"))));
    street->addLayout(labelled("Apt.#", control(QStringLiteral("txtApt"))));
    street->addStretch();
    auto* city = new QHBoxLayout;
    city->addLayout(labelled("City", control(QStringLiteral("txtCity"))));
    city->addLayout(labelled("State", control(QStringLiteral("txtState"))));
    city->addLayout(labelled("Zip", control(QStringLiteral("txtZip"))));
    city->addStretch();
    labAddress->setStyleSheet(QStringLiteral("QLabel { color: #000080; font-weight: bold; }"));
    addressGrid->addLayout(street);
    addressGrid->addLayout(city);
    addressGrid->addWidget(labAddress);

    auto* notes = new QGroupBox(QStringLiteral("Notes"));
    auto* notesLayout = new QHBoxLayout(notes);
    notesLayout->addWidget(control(QStringLiteral("txtNotes")));

    auto* actions = new QHBoxLayout;
    actions->addWidget(chkAutoPrint);
    actions->addStretch();
    actions->addWidget(cmdOptions);
    actions->addWidget(cmdAgreement);
    actions->addWidget(cmdSend);
    cmdSend->setMinimumWidth(100);

    auto* requestLayout = new QVBoxLayout(request);
    requestLayout->addLayout(top);
    requestLayout->addLayout(typeRow);
    requestLayout->addWidget(applicant);
    requestLayout->addWidget(fraSpouse);
    requestLayout->addWidget(address);
    requestLayout->addWidget(notes);
    requestLayout->addStretch();
    requestLayout->addLayout(actions);

    // The report tab.
    auto* report = new QWidget;
    rtfReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    rtfReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Menu action 0 deletes only the report, and action 1 deletes the profile and the report.
    auto* deleteMenu = new QMenu(cmdDelete);
    deleteMenu->setObjectName(QStringLiteral("mnuDelete"));
    connect(deleteMenu->addAction(QStringLiteral("Credit &Report Only")), &QAction::triggered, this,
            [this] { deleteInfo(0); });
    connect(deleteMenu->addAction(QStringLiteral("Pr&ofile && Report")), &QAction::triggered, this,
            [this] { deleteInfo(1); });
    cmdDelete->setMenu(deleteMenu);
    auto* reportButtons = new QHBoxLayout;
    reportButtons->addWidget(labFileDate, 1);
    reportButtons->addWidget(cmdFont);
    reportButtons->addWidget(cmdPrint);
    reportButtons->addWidget(cmdDelete);
    auto* reportLayout = new QVBoxLayout(report);
    reportLayout->addLayout(reportButtons);
    reportLayout->addWidget(rtfReport, 1);

    m_tabs->addTab(request, QStringLiteral("&Request Bureau"));
    m_tabs->addTab(report, QStringLiteral("&View Report"));
    auto* header = new QLabel(QStringLiteral(" Credit Bureau Request"));
    header->setObjectName(QStringLiteral("panHeader"));
    header->setStyleSheet(QStringLiteral("QLabel { background: #1f3b63; color: white; font-size: 15pt; font-weight: bold; "
                                         "padding: 6px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(m_tabs, 1);
    layout->addLayout(body, 1);

    // Chains the tab order in the same sequence the Enter key follows.
    for (qsizetype i = 1; i < m_enterOrder.size(); ++i)
        setTabOrder(m_enterOrder[i - 1], m_enterOrder[i]);

    // Load.
    m_request.load();
    // Runs after load so that the saved report font replaces the system fixed font set above. If
    // no font name was saved, the fixed font stays.
    applyFont();
    // The toggled handler that saves this value is connected only further down, so setting it here
    // does not write it back.
    chkAutoPrint->setChecked(m_request.autoPrint());
    labFileDate->setText(m_request.dateLine());
    showProfile();

    // These are clicked handlers, so setSpouse's own setChecked calls do not start them again. The
    // true argument moves focus to the box the request names.
    connect(optIndividual, &QRadioButton::clicked, this, [this] { setSpouse(0, true); });
    connect(optJoint, &QRadioButton::clicked, this, [this] { setSpouse(1, true); });
    connect(chkAutoPrint, &QCheckBox::toggled, this, [this](bool on) { m_request.setAutoPrint(on); });
    connect(cmdSend, &QPushButton::clicked, this, &CreditRequestWindow::send);
    connect(cmdAgreement, &QPushButton::clicked, this, [this] { m_request.dealerAgreement(); });
    // A modal dialog on the stack. Its done override saves the settings however it is closed.
    connect(cmdOptions, &QPushButton::clicked, this, [this] {
        CreditOptionsDialog options(m_ctx, this);
        options.exec();
    });
    connect(cmdPrint, &QPushButton::clicked, this, &CreditRequestWindow::print);
    connect(cmdFont, &QPushButton::clicked, this, &CreditRequestWindow::chooseFont);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CreditRequestWindow::tabChanged);
    connect(rtfReport, &QPlainTextEdit::textChanged, this, &CreditRequestWindow::updateReportState);
}

// Returns nullptr for an unknown name. Callers cast the result without checking, so they pass only
// names that the constructor created.
QWidget* CreditRequestWindow::control(const QString& name) const
{
    const auto it = m_controls.find(name);
    return it == m_controls.end() ? nullptr : it->second;
}

void CreditRequestWindow::setApplicant(long long customerId)
{
    m_request.setApplicant(customerId);
    showProfile();
}

// Copies every profile field into its control. The bureau type, address preview and report buttons
// are refreshed last, from the data just shown.
void CreditRequestWindow::showProfile()
{
    m_showing = true;
    BureauProfile& p = m_request.profile();
    // A profile number of 0 or less shows as blank.
    labPID->setText(p.profileId > 0 ? QString::number(p.profileId) : QString());
    for (const TextBox& t : kTextBoxes)
        static_cast<QLineEdit*>(control(QLatin1String(t.name)))->setText(p.*(t.field));
    for (int i = 0; i < 2; ++i) {
        static_cast<QLineEdit*>(control(QStringLiteral("mskSS%1").arg(i)))->setText(ssnDigits(ssnOf(p, i)));
        auto* gen = static_cast<QComboBox*>(control(QStringLiteral("cboSuffix%1").arg(i)));
        // indexOf gives -1 for an empty or unknown value, so the clamp to 0 picks the blank entry.
        gen->setCurrentIndex(std::max(0, static_cast<int>(kGenerations.indexOf(generationOf(p, i)))));
    }
    auto* dir = static_cast<QComboBox*>(control(QStringLiteral("cboDir")));
    // An empty direction is turned into the blank " " entry before the lookup. The result is the
    // same as the clamp would give.
    dir->setCurrentIndex(std::max(0, static_cast<int>(kDirections.indexOf(p.stDir.isEmpty() ? QStringLiteral(" ") : p.stDir))));
    auto* type = static_cast<QComboBox*>(control(QStringLiteral("dbcStType")));
    // An unknown or empty code has no matching data, so findData gives -1 and the clamp selects
    // the empty item.
    type->setCurrentIndex(std::max(0, type->findData(p.stType)));
    chkBureau[0]->setChecked(p.efx);
    chkBureau[1]->setChecked(p.xpn);
    chkBureau[2]->setChecked(p.tuc);
    m_showing = false;
    // Passes false so that loading a profile does not move focus.
    setSpouse(p.bureauType, false);
    updateAddress();
    updateReportState();
}

// Finds the table entry by name and stores the box's full text. Any box edit refreshes the address
// preview, even a name box.
void CreditRequestWindow::boxEdited(const QString& name)
{
    auto* box = static_cast<QLineEdit*>(control(name));
    for (const TextBox& t : kTextBoxes) {
        if (name == QLatin1String(t.name)) {
            m_request.profile().*(t.field) = box->text();
            break;
        }
    }
    updateAddress();
}

// The request decides the type and returns the control to focus. The radio shown follows
// spouseEnabled, not the type asked for, so a refused Joint leaves Individual checked.
void CreditRequestWindow::setSpouse(int type, bool moveFocus)
{
    const QString focus = m_request.setSpouse(type);
    {
        // Blocks toggled and similar signals while the checked button is forced.
        const QSignalBlocker a(optIndividual), b(optJoint);
        (m_request.spouseEnabled() ? optJoint : optIndividual)->setChecked(true);
    }
    fraSpouse->setEnabled(m_request.spouseEnabled());
    if (moveFocus)
        focusBox(focus);
}

void CreditRequestWindow::focusBox(const QString& name)
{
    // The bureau check boxes are not in m_controls. Off the request tab such a name finds nothing
    // and returns below without switching tabs.
    if (name.startsWith(QLatin1String("chkBureau")) && m_tabs->currentIndex() == 0) {
        chkBureau[0]->setFocus();
        return;
    }
    QWidget* w = control(name);
    if (!w)
        return;
    // Switches to the request tab first, so the box is visible before it takes focus.
    m_tabs->setCurrentIndex(0);
    w->setFocus(Qt::TabFocusReason);
    if (auto* box = qobject_cast<QLineEdit*>(w))
        box->selectAll();
}

void CreditRequestWindow::updateAddress()
{
    labAddress->setText(m_request.addressPreview());
}

// Enables delete, print and font, and shows the "on file" mark, only when a report exists. The
// viewer's textChanged signal also calls this.
void CreditRequestWindow::updateReportState()
{
    const bool exists = m_request.reportExists();
    cmdDelete->setEnabled(exists);
    cmdPrint->setEnabled(exists);
    cmdFont->setEnabled(exists);
    imgReport->setVisible(exists);
}

void CreditRequestWindow::tabChanged(int index)
{
    // Every visit to the report tab reloads the report and its date line from the request.
    if (index == 1) {
        m_request.viewReport();
        labFileDate->setText(m_request.dateLine());
        rtfReport->setPlainText(m_request.reportText());
    }
    updateReportState();
}

// Handles Enter and Return only for controls in m_enterOrder. Any other key or widget goes to the
// base filter.
bool CreditRequestWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const qsizetype at = m_enterOrder.indexOf(static_cast<QWidget*>(watched));
            if (at >= 0) {
                // By tab position; an individual request skips the spouse's row (4 to 10).
                qsizetype next = at + 1;
                // For example, Enter in mskSS0 (position 4) on an individual request jumps to
                // txtStNo (10). Enter in txtNotes (18) wraps around to txtFirst0.
                if (!m_request.spouseEnabled() && at == 4)
                    next = 10;
                QWidget* target = next < m_enterOrder.size() ? m_enterOrder[next] : m_enterOrder.front();
                target->setFocus(Qt::TabFocusReason);
                if (auto* box = qobject_cast<QLineEdit*>(target))
                    box->selectAll();
                // The key is consumed, so neither TypingFilter nor the control itself receives
                // this Enter.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CreditRequestWindow::send()
{
    // A box being typed in counts with what it shows.
    const CreditRequest::SendResult r = m_request.send();
    // A non-empty focus names the control that the request wants the user to fix.
    if (!r.focus.isEmpty())
        focusBox(r.focus);
    updateReportState();
}

// The value of which is 0 for the report only and 1 for the profile and report. A true result from
// the request means the window should give way to the background window.
void CreditRequestWindow::deleteInfo(int which)
{
    const bool closing = m_request.deleteInfo(which);
    labFileDate->setText(m_request.dateLine());
    {
        // The viewer is cleared quietly, and the report state is then refreshed once, explicitly,
        // below.
        const QSignalBlocker quiet(rtfReport);
        rtfReport->clear();
    }
    updateReportState();
    if (closing && closeToBackground)
        closeToBackground();
}

void CreditRequestWindow::print()
{
    const QString text = rtfReport->toPlainText();
    // A true result means the request printed the text itself. Otherwise the fallback below
    // renders the text to a PDF.
    if (m_request.print(text))
        return;
    // Without the report template: the viewer's text (its selection when there is
    // one) goes to the printer through the printer's PDF place.
    const QString selected = rtfReport->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
    const QString body = selected.isEmpty() ? text : selected;
    const QString pdf = print::printerPdfPath(m_ctx, dbfile::path(m_ctx.dbFolder, QStringLiteral("credit.rep")));
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    // Letter pages with 18 mm margins on every side.
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Credit Report"));
    QTextDocument doc;
    doc.setDefaultFont(rtfReport->font());
    doc.setPlainText(body);
    doc.print(&writer);
    // The hook is optional. Without one, the PDF is left at its path.
    if (const print::PrinterHook& hook = print::printerHook())
        hook(pdf, QStringLiteral("Credit Report"));
}

void CreditRequestWindow::chooseFont()
{
    bool ok = false;
    // Offers only monospaced fonts, starting from the viewer's current font.
    const QFont chosen = QFontDialog::getFont(&ok, rtfReport->font(), this, QStringLiteral("Font"),
                                              QFontDialog::MonospacedFonts);
    if (!ok)
        return;
    CreditRequest::Font f;
    f.name = chosen.family();
    // pointSizeF is -1 for a font sized in pixels, so 9 points is used in that case.
    f.size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : 9;
    f.bold = chosen.bold();
    f.italic = chosen.italic();
    m_request.setFont(f);
    applyFont();
}

void CreditRequestWindow::applyFont()
{
    const CreditRequest::Font& f = m_request.font();
    // An empty saved name means no font was chosen, so the viewer keeps its font.
    if (f.name.isEmpty())
        return;
    QFont font(f.name);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    rtfReport->setFont(font);
}

// Saves the auto-print choice and closes the request. The close is always accepted.
void CreditRequestWindow::closeEvent(QCloseEvent* event)
{
    m_request.setAutoPrint(chkAutoPrint->isChecked());
    m_request.close();
    event->accept();
}

} // namespace vk::credit
