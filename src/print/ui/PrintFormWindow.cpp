/*
 * frmMargin prints a warranty contract through the ContractPrint core. The constructor builds the
 * file label, the certificate row and three frames for the screen, printer and margin settings. It
 * then loads the core and gives it callbacks to run reports, send a PDF to the printer and show
 * the coverage section in a modal preview. setDeal chooses the deal, and refresh copies every
 * value from the core into the controls. After each edit the core's value is written back into the
 * box. The certificate can be edited only after a right-click on its label. On close it is stored,
 * and the core is closed once.
 */
#include "PrintFormWindow.h"

#include "PreviewWindow.h"
#include "PrintControls.h"
#include "PrintHooks.h"
#include "common/AppContext.h"
#include "print/ContractCertificate.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vk::print {

namespace {

// An option set: its buttons in order, the index as the button's id.
QButtonGroup* optionSet(QWidget* owner, const char* name, const QStringList& captions, QVBoxLayout* into)
{
    // The button group is parented to owner while the radio buttons go into the given layout. Ids
    // equal caption indexes, so the core's option numbers select buttons directly. Object names
    // run "dboScreen0", "dboScreen1" and so on.
    auto* set = new QButtonGroup(owner);
    set->setObjectName(QLatin1String(name));
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new QRadioButton(captions[i]);
        r->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i));
        set->addButton(r, i);
        into->addWidget(r);
    }
    return set;
}

} // namespace

PrintFormWindow::PrintFormWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_ctx(ctx), m_contract(ctx),
      labFileName(new QLabel), Label2(new QLabel(QStringLiteral("Warranty Certificate #"))),
      txtCertificate(digitsBox("txtCertificate", 14)), txtCopies(digitsBox("txtCopies", 3)),
      txtTop(digitsBox("txtTop", 6)), txtLeft(digitsBox("txtLeft", 6)),
      cmdScreen(printButton("cmdScreen", QStringLiteral("Print to &Screen"))),
      cmdPrinter(printButton("cmdPrinter", QStringLiteral("Print to &Printer"))),
      cmdSetup(printButton("cmdSetup", QStringLiteral("Printer Se&tup"))),
      cmdDone(printButton("cmdDone", QStringLiteral("&Done")))
{
    setObjectName(QStringLiteral("frmMargin"));
    setWindowTitle(QStringLiteral("Print Form..."));
    labFileName->setObjectName(QStringLiteral("labFileName"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setToolTip(QStringLiteral("Right mouse button: edit the certificate number"));
    QFont bold = labFileName->font();
    bold.setBold(true);
    labFileName->setFont(bold);
    labFileName->setAlignment(Qt::AlignCenter);
    // Read-only until a right-click on Label2 makes it editable, through eventFilter.
    txtCertificate->setReadOnly(true);
    // As many digits as the most copies one print takes.
    txtCopies->setMaxLength(QString::number(ContractPrint::MaxCopies).size());
    txtCertificate->setFont(bold);
    Label2->installEventFilter(this);

    auto* certRow = new QHBoxLayout;
    certRow->addWidget(Label2);
    certRow->addWidget(txtCertificate);
    certRow->addStretch(1);
    certRow->addWidget(cmdDone);

    auto* screenFrame = new QGroupBox;
    screenFrame->setObjectName(QStringLiteral("fraScreen"));
    auto* screenOptions = new QVBoxLayout;
    dboScreen = optionSet(this, "dboScreen", {QStringLiteral("Warranty Section"), QStringLiteral("Coverage Section")},
                          screenOptions);
    auto* screenLayout = new QVBoxLayout(screenFrame);
    screenLayout->addWidget(cmdScreen);
    screenLayout->addLayout(screenOptions);
    screenLayout->addStretch(1);

    auto* printerFrame = new QGroupBox;
    printerFrame->setObjectName(QStringLiteral("fraPrinter"));
    auto* printerOptions = new QVBoxLayout;
    dboPrinter = optionSet(this, "dboPrinter",
                           {QStringLiteral("Warranty Section"), QStringLiteral("Coverage Section"),
                            QStringLiteral("Both Sections")},
                           printerOptions);
    auto* copiesRow = new QHBoxLayout;
    auto* copiesLabel = new QLabel(QStringLiteral("Copies"));
    copiesLabel->setBuddy(txtCopies);
    copiesRow->addWidget(copiesLabel);
    copiesRow->addWidget(txtCopies);
    copiesRow->addStretch(1);
    auto* printerLayout = new QVBoxLayout(printerFrame);
    printerLayout->addWidget(cmdPrinter);
    printerLayout->addLayout(printerOptions);
    printerLayout->addLayout(copiesRow);

    auto* marginFrame = new QGroupBox;
    marginFrame->setObjectName(QStringLiteral("fraMargins"));
    auto* margins = new QGridLayout(marginFrame);
    auto* topLabel = new QLabel(QStringLiteral("Top Margin"));
    topLabel->setBuddy(txtTop);
    auto* leftLabel = new QLabel(QStringLiteral("Left Margin"));
    leftLabel->setBuddy(txtLeft);
    margins->addWidget(topLabel, 0, 0);
    margins->addWidget(txtTop, 0, 1);
    margins->addWidget(leftLabel, 1, 0);
    margins->addWidget(txtLeft, 1, 1);
    margins->addWidget(cmdSetup, 2, 0, 1, 2);

    auto* frames = new QHBoxLayout;
    frames->addWidget(screenFrame);
    frames->addWidget(printerFrame);
    frames->addWidget(marginFrame);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labFileName);
    layout->addLayout(certRow);
    layout->addLayout(frames);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Load.
    m_contract.load();
    m_contract.runReport = reportRunner(ctx);
    m_contract.printPdf = [&ctx](const QString& pdf) { return sendToPrinter(ctx, pdf, pdf); };
    // The viewer is modal and blocks until closed. It is created without owning the file, so the
    // coverage PDF is not deleted when it closes.
    m_contract.showCoverage = [this, &ctx](const QString& pdf) {
        // frmPDF: the coverage section of the contract.
        PreviewWindow viewer(pdf, QStringLiteral("Warranty Coverage Section"), this);
        viewer.setObjectName(QStringLiteral("frmPDF"));
        viewer.setCloseCaption(QStringLiteral("&Done"));
        viewer.setPrinter([&ctx](const QString& file) { return sendToPrinter(ctx, file, file); });
        viewer.exec();
    };

    // The id passed is the option index that optionSet gave the button.
    connect(dboScreen, &QButtonGroup::idClicked, this, [this](int id) { m_contract.setScreenOption(id); });
    connect(dboPrinter, &QButtonGroup::idClicked, this, [this](int id) { m_contract.setPrinterOption(id); });
    // Each handler writes the box to the core and then shows whatever the core holds, so the box
    // always shows the stored value.
    connect(txtCopies, &QLineEdit::editingFinished, this, [this] {
        m_contract.setCopies(txtCopies->text());
        txtCopies->setText(m_contract.copies());
    });
    connect(txtTop, &QLineEdit::editingFinished, this, [this] {
        m_contract.setTopMargin(txtTop->text());
        txtTop->setText(m_contract.topMargin());
    });
    connect(txtLeft, &QLineEdit::editingFinished, this, [this] {
        m_contract.setLeftMargin(txtLeft->text());
        txtLeft->setText(m_contract.leftMargin());
    });
    connect(txtCertificate, &QLineEdit::editingFinished, this, &PrintFormWindow::certificateLeft);
    connect(cmdScreen, &QPushButton::clicked, this, [this] { m_contract.printToScreen(); });
    // Only the printer path refreshes afterwards, so the controls show the core's values after
    // that print.
    connect(cmdPrinter, &QPushButton::clicked, this, [this] {
        m_contract.printToPrinter();
        refresh();
    });
    connect(cmdSetup, &QPushButton::clicked, this, &PrintFormWindow::printerSetup);
    connect(cmdDone, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
}

PrintFormWindow::~PrintFormWindow() = default;

// When the core rejects the id, nothing else changes: m_dealId keeps its old value and activate is
// not called.
bool PrintFormWindow::setDeal(long long id, long long groupId, const QString& planCode)
{
    if (!m_contract.setDeal(id))
        return false;
    m_dealId = id;
    m_contract.activate(groupId, planCode);
    refresh();
    return true;
}

QString PrintFormWindow::certificateText() const
{
    return txtCertificate->text();
}

// button returns null for an id outside the group, so an out-of-range option from the core leaves
// the current check as it is.
void PrintFormWindow::refresh()
{
    labFileName->setText(m_contract.fileLabel());
    txtCertificate->setText(m_contract.certificate());
    txtCopies->setText(m_contract.copies());
    txtTop->setText(m_contract.topMargin());
    txtLeft->setText(m_contract.leftMargin());
    if (auto* b = dboScreen->button(m_contract.screenOption()))
        b->setChecked(true);
    if (auto* b = dboPrinter->button(m_contract.printerOption()))
        b->setChecked(true);
}

// A right-press on Label2 toggles editing, because the current read-only state is passed as the
// new editable state. The event is consumed. All other events go to the base class.
bool PrintFormWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label2 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        setCertificateEditable(txtCertificate->isReadOnly());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PrintFormWindow::setCertificateEditable(bool editable)
{
    txtCertificate->setReadOnly(!editable);
    // The red label marks edit mode. Focus and select-all make the first keystroke replace the
    // number.
    Label2->setStyleSheet(editable ? QStringLiteral("color: red;") : QString());
    if (editable) {
        txtCertificate->setFocus();
        txtCertificate->selectAll();
    }
}

// Does nothing while read-only, so it stores only after an edit session. The box is locked first,
// so a second call returns early.
void PrintFormWindow::certificateLeft()
{
    if (txtCertificate->isReadOnly())
        return;
    setCertificateEditable(false);
    storeCertificate(m_ctx, m_dealId, txtCertificate->text());
    // The core reads the stored number again.
    m_contract.setDeal(m_dealId);
    txtCertificate->setText(m_contract.certificate());
}

void PrintFormWindow::printerSetup()
{
    print::printerSetup(m_ctx, this);
}

// m_closed makes the store and the close run only once, even if done is called again.
// certificateLeft runs before close, so an open edit is stored while the core is still open.
void PrintFormWindow::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        certificateLeft();
        m_contract.close();
    }
    QDialog::done(result);
}

} // namespace vk::print
