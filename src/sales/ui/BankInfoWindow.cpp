/*
 * Builds the modal finance dialog for a deal and keeps its boxes and the FinanceInfo record in
 * step. The constructor opens the record, fills the boxes from it and only then connects each
 * box's change signal to the matching FinanceInfo setter. Term and down payment also recompute the
 * payment amount, while a chosen payment method and each window activation re-decide which card or
 * bank boxes are enabled. Enter moves focus by FinanceInfo::enterTarget over the positions that
 * m_inputs stands for, and closing stores the record, so a failed save keeps the window open.
 */
#include "BankInfoWindow.h"

#include "gui/TypingFilter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <initializer_list>
#include <tuple>

namespace vk::sales {

namespace {

// The window's green also serves as the background of every enabled box.
const QColor kWindowColour(0xC0, 0xFF, 0xC0);
const QColor kDisabledColour(0xC0, 0xC0, 0xC0);
// Dark enough to read on the grey: a disabled box still shows what it holds.
const QColor kDisabledText(0x50, 0x50, 0x50);

// Editable with NoInsert, so typed text is accepted without being added to the list; index -1
// starts the box with no item chosen and empty text.
QComboBox* comboBox(const char* name, const QStringList& items)
{
    auto* c = new QComboBox;
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(-1);
    return c;
}

QLineEdit* textBox(const char* name, bool centred = false)
{
    auto* t = new QLineEdit;
    t->setObjectName(QLatin1String(name));
    if (centred)
        t->setAlignment(Qt::AlignCenter);
    return t;
}

QLabel* framedLabel(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

// A caption above its box.
QVBoxLayout* captioned(const QString& caption, QWidget* box)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(new QLabel(caption));
    column->addWidget(box);
    return column;
}

// One row of captioned boxes, each with its share of the width.
QHBoxLayout* row(std::initializer_list<std::tuple<QString, QWidget*, int>> boxes)
{
    auto* r = new QHBoxLayout;
    r->setSpacing(6);
    for (const auto& [caption, box, stretch] : boxes)
        r->addLayout(captioned(caption, box), stretch);
    return r;
}

// A combo box keeps its text in its line edit, so the selection is made there; either way the next
// keystroke replaces the whole value.
void selectWhole(QWidget* w)
{
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->lineEdit())
            c->lineEdit()->selectAll();
    } else if (auto* t = qobject_cast<QLineEdit*>(w)) {
        t->selectAll();
    }
}

} // namespace

BankInfoWindow::BankInfoWindow(AppContext& ctx, long long dealId, const QString& sellPriceText, QWidget* parent)
    : QDialog(parent),
      m_finance(ctx),
      m_vendor(comboBox("cmbVendor", {QStringLiteral("APFC"), QStringLiteral("MEPCO"), QStringLiteral("SPP")})),
      m_term(textBox("txtTerm", true)),
      m_pmtMethod(comboBox("cmbPmtMethod", {QStringLiteral("CREDIT"), QStringLiteral("DEBIT")})),
      m_cardNo(textBox("txtCardNo")),
      m_expDate(textBox("txtExpDate", true)),
      m_pmtType(comboBox("cmbPmtType", {QStringLiteral("VISA"), QStringLiteral("MASTERCARD"), QStringLiteral("DISCOVER")})),
      m_bankName(textBox("txtBankName")),
      m_transitNo(textBox("txtTransitNo")),
      m_checkingNo(textBox("txtCheckingNo")),
      m_downAmt(textBox("txtDownAmt", true)),
      m_warrSell(framedLabel("lblWarrSell")),
      m_pmtAmt(framedLabel("lblPmtAmt")),
      m_done(new QPushButton(QStringLiteral("&Done")))
{
    setObjectName(QStringLiteral("frmBankInfo"));
    setWindowTitle(QStringLiteral("Finance Info"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kWindowColour);
    setPalette(p);
    setAutoFillBackground(true);
    m_done->setObjectName(QStringLiteral("cmdDone"));
    // The order is the Enter order: index 0 is FinanceInfo::PosVendor and index 9 PosDownPay,
    // which inputAt, positionOf and the tab order in build() all rely on.
    m_inputs = {m_vendor, m_term, m_pmtMethod, m_cardNo, m_expDate, m_pmtType, m_bankName, m_transitNo, m_checkingNo, m_downAmt};
    build();
    // At 96 dpi this is 5190 * 96 / 1440 = 346 by 4485 * 96 / 1440 = 299 pixels.
    setFixedSize(twipsToPixels(5190), twipsToPixels(4485));

    // When the record cannot be opened the window stays empty and unbound; exec() then returns
    // Rejected at once and done() skips the save.
    m_loaded = m_finance.open(dealId, sellPriceText);
    if (!m_loaded)
        return;
    // The boxes are filled before any signal is connected, so setting their text here does not run
    // the setters and write the values back into the record.
    showValues();
    m_finance.setBoxes();
    applyBoxes();

    // Takes a pointer to a FinanceInfo setter, so one helper serves every text box and each box
    // forwards its new text to its own field.
    const auto bind = [this](QLineEdit* box, void (FinanceInfo::*set)(const QString&)) {
        connect(box, &QLineEdit::textChanged, this, [this, set](const QString& t) { (m_finance.*set)(t); });
    };
    const auto bindCombo = [this](QComboBox* box, void (FinanceInfo::*set)(const QString&)) {
        connect(box, &QComboBox::currentTextChanged, this, [this, set](const QString& t) { (m_finance.*set)(t); });
    };
    bindCombo(m_vendor, &FinanceInfo::setVendor);
    bindCombo(m_pmtMethod, &FinanceInfo::setPmtMethod);
    bindCombo(m_pmtType, &FinanceInfo::setPmtType);
    bind(m_cardNo, &FinanceInfo::setCardNo);
    bind(m_expDate, &FinanceInfo::setCardExp);
    bind(m_bankName, &FinanceInfo::setBankName);
    bind(m_transitNo, &FinanceInfo::setRoutingNo);
    bind(m_checkingNo, &FinanceInfo::setCheckingNo);
    // Term and down payment feed the payment calculation, so besides storing the value they
    // refresh the payment amount label.
    connect(m_term, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_finance.setTerm(t);
        paymentChanged();
    });
    connect(m_downAmt, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_finance.setDownPay(t);
        paymentChanged();
    });
    // Only a method chosen from the list switches the boxes; a typed one waits for activation.
    connect(m_pmtMethod, &QComboBox::activated, this, [this] {
        m_finance.setPmtMethod(m_pmtMethod->currentText());
        m_finance.setBoxes();
        applyBoxes();
    });
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
}

void BankInfoWindow::build()
{
    // The shared filter upper-cases what is typed; this window, installed after it,
    // sees Enter first and moves by its own order.
    auto* typing = new TypingFilter(this);
    // Every input gets the shared filter first and this window second; an editable combo box's
    // keys arrive at its line edit, so both filters go there too.
    for (QWidget* input : m_inputs) {
        setBoxColour(input, true);
        input->installEventFilter(typing);
        input->installEventFilter(this);
        if (auto* c = qobject_cast<QComboBox*>(input)) {
            c->lineEdit()->installEventFilter(typing);
            c->lineEdit()->installEventFilter(this);
        }
    }
    // The framed labels line up with the boxes beside them.
    const int boxHeight = m_downAmt->sizeHint().height();
    m_warrSell->setFixedHeight(boxHeight);
    m_pmtAmt->setFixedHeight(boxHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(0);
    layout->addLayout(row({{QStringLiteral("Vendor"), m_vendor, 3},
                           {QStringLiteral("Term"), m_term, 2},
                           {QStringLiteral("Payment Method"), m_pmtMethod, 4}}));
    layout->addStretch(1);
    layout->addLayout(row({{QStringLiteral("Credit Card Number"), m_cardNo, 5},
                           {QStringLiteral("Exp."), m_expDate, 2},
                           {QStringLiteral("Card Type"), m_pmtType, 4}}));
    layout->addStretch(1);
    layout->addLayout(row({{QStringLiteral("Financial Institution Name"), m_bankName, 1}}));
    layout->addStretch(1);
    layout->addLayout(row({{QStringLiteral("Transit Routing #"), m_transitNo, 1},
                           {QStringLiteral("Checking Account #"), m_checkingNo, 1}}));
    layout->addStretch(1);
    layout->addLayout(row({{QStringLiteral("Down Payment"), m_downAmt, 1},
                           {QStringLiteral("Selling Price"), m_warrSell, 1},
                           {QStringLiteral("Payment Amount"), m_pmtAmt, 1}}));
    layout->addStretch(2);
    layout->addWidget(m_done, 0, Qt::AlignHCenter);

    // Tab follows the same order as m_inputs and ends on Done.
    for (size_t i = 1; i < m_inputs.size(); ++i)
        setTabOrder(m_inputs[i - 1], m_inputs[i]);
    setTabOrder(m_inputs.back(), m_done);
}

// A twip is 1/1440 inch; adding 0.5 rounds to the nearest pixel, and without a screen 96 dpi is
// assumed.
int BankInfoWindow::twipsToPixels(int twips) const
{
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

void BankInfoWindow::showValues()
{
    m_vendor->setEditText(m_finance.vendor());
    m_term->setText(m_finance.term());
    m_pmtMethod->setEditText(m_finance.pmtMethod());
    m_cardNo->setText(m_finance.cardNo());
    m_expDate->setText(m_finance.cardExp());
    m_pmtType->setEditText(m_finance.pmtType());
    m_bankName->setText(m_finance.bankName());
    m_transitNo->setText(m_finance.routingNo());
    m_checkingNo->setText(m_finance.checkingNo());
    m_downAmt->setText(m_finance.downPay());
    m_warrSell->setText(m_finance.sellPrice());
    m_pmtAmt->setText(m_finance.pmtAmt());
}

void BankInfoWindow::paymentChanged()
{
    m_finance.getPmts();
    m_pmtAmt->setText(m_finance.pmtAmt());
}

void BankInfoWindow::setBoxColour(QWidget* box, bool enabled)
{
    box->setEnabled(enabled);
    QPalette p = box->palette();
    // Base is set for every colour group, so a disabled box shows grey, and the darker disabled
    // text keeps its contents readable.
    p.setColor(QPalette::All, QPalette::Base, enabled ? kWindowColour : kDisabledColour);
    p.setColor(QPalette::Disabled, QPalette::Text, kDisabledText);
    box->setPalette(p);
}

void BankInfoWindow::applyBoxes()
{
    // The casts give the list one element type, because a list of a QLineEdit and a QComboBox
    // pointer cannot be deduced; the second list holds only line edits.
    for (QWidget* box : {static_cast<QWidget*>(m_cardNo), static_cast<QWidget*>(m_expDate), static_cast<QWidget*>(m_pmtType)})
        setBoxColour(box, m_finance.cardBoxesEnabled());
    for (QWidget* box : {m_bankName, m_transitNo, m_checkingNo})
        setBoxColour(box, m_finance.bankBoxesEnabled());
}

QWidget* BankInfoWindow::inputAt(int position) const
{
    // Positions outside 1-10 give null, and Enter is then consumed without moving focus.
    if (position < FinanceInfo::PosVendor || position > FinanceInfo::PosDownPay)
        return nullptr;
    return m_inputs[static_cast<size_t>(position - FinanceInfo::PosVendor)];
}

int BankInfoWindow::positionOf(const QObject* input) const
{
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        const QWidget* w = m_inputs[i];
        const auto* c = qobject_cast<const QComboBox*>(w);
        if (input == w || (c && input == c->lineEdit()))
            return FinanceInfo::PosVendor + static_cast<int>(i);
    }
    // 0 is no position, and eventFilter passes the events of such objects on unchanged.
    return 0;
}

bool BankInfoWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int position = positionOf(watched);
    if (position == 0)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const int target =
            FinanceInfo::enterTarget(position, m_finance.cardBoxesEnabled(), m_finance.bankBoxesEnabled());
        if (QWidget* next = inputAt(target)) {
            next->setFocus(Qt::TabFocusReason);
            selectWhole(next);
        }
        // Enter is consumed even when no target is found, so neither the box nor the dialog
        // receives it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool BankInfoWindow::event(QEvent* event)
{
    // Each activation recomputes which boxes are enabled from the record, but only once the record
    // has been opened.
    if (event->type() == QEvent::WindowActivate && m_loaded) {
        m_finance.setBoxes();
        applyBoxes();
    }
    return QDialog::event(event);
}

void BankInfoWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred after the base class has shown the window, when frameGeometry includes the window
    // frame.
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

int BankInfoWindow::exec()
{
    if (!m_loaded)
        return QDialog::Rejected;
    return QDialog::exec();
}

void BankInfoWindow::done(int result)
{
    // The record is stored as the window closes, whichever way it closes.
    if (m_loaded && !m_finance.save())
        return;
    QDialog::done(result);
}

} // namespace vk::sales
