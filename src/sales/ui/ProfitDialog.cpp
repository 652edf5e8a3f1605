/*
 * Shows a profit model's cost, profit, selling price, tax rate and taxes in boxes, as text the
 * model formats, with only the tax rate typed into. The adjust button asks the model for a new
 * price and repaints when the model agrees. Each key released in the tax rate box passes the rate
 * to the model and shows the new taxes. showValues colours profit and price whenever the model
 * reports them adjusted. Closing by any route goes through done, which hands the tax rate and
 * manager password back to the model and closes it once.
 */
#include "ProfitDialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk::sales {

namespace {

// A profit other than the one the dialog opened with, and the price it gives.
const QColor kAdjusted(192, 0, 0);

QLineEdit* amountBox(const char* name, bool readOnly)
{
    auto* t = new QLineEdit;
    t->setObjectName(QLatin1String(name));
    t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setReadOnly(readOnly);
    // Wide enough for a nine-character amount such as 123456.78, plus room for the frame and
    // margins.
    t->setMinimumWidth(t->fontMetrics().horizontalAdvance(QStringLiteral("000000.00")) + 16);
    if (readOnly) {
        t->setFocusPolicy(Qt::NoFocus);
        // Shown, not typed into: only the tax rate is an input.
        QPalette p = t->palette();
        // A base painted in the window colour marks the box as not editable.
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        t->setPalette(p);
    }
    return t;
}

void setColour(QLineEdit* box, const QColor& colour)
{
    QPalette p = box->palette();
    // When the colour already matches, no palette is set, so repeated showValues calls change
    // nothing.
    if (p.color(QPalette::Text) == colour)
        return;
    p.setColor(QPalette::Text, colour);
    box->setPalette(p);
}

} // namespace

ProfitDialog::ProfitDialog(ProfitModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_cost(amountBox("txtCost", true)), m_price(amountBox("txtSell", true)),
      m_profit(amountBox("txtProfit", true)), m_taxes(amountBox("txtTaxes", true)),
      m_taxRate(amountBox("txtTaxRate", false)), m_adjust(new QPushButton(QStringLiteral("..."))),
      m_passwordRow(new QWidget), m_password(new QLineEdit), m_ok(new QPushButton(QStringLiteral("&OK")))
{
    setObjectName(QStringLiteral("frmProfit"));
    setWindowTitle(QStringLiteral("Warranty Profit"));
    setModal(true);

    m_adjust->setObjectName(QStringLiteral("cmdAdjust"));
    m_adjust->setToolTip(QStringLiteral("Price Adjustment"));
    // A width tied to the button's height keeps the ellipsis button about square.
    m_adjust->setFixedWidth(m_adjust->sizeHint().height() + 6);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    m_password->setObjectName(QStringLiteral("txtAlternate"));
    // The password shows while it is being typed and is masked otherwise.
    m_password->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    m_taxRate->setText(m_model.taxRate());
    // The dialog watches the tax rate box through its own eventFilter.
    m_taxRate->installEventFilter(this);
    m_password->setText(m_model.password());

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const auto caption = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(caption(QStringLiteral("Cost"), m_cost), 0, 0);
    grid->addWidget(m_cost, 0, 1);
    grid->addWidget(caption(QStringLiteral("Profit"), m_profit), 1, 0);
    grid->addWidget(m_profit, 1, 1);
    grid->addWidget(m_adjust, 1, 2);
    grid->addWidget(caption(QStringLiteral("Selling Price"), m_price), 2, 0);
    grid->addWidget(m_price, 2, 1);
    grid->addWidget(caption(QStringLiteral("Tax Rate"), m_taxRate), 3, 0);
    grid->addWidget(m_taxRate, 3, 1);
    grid->addWidget(caption(QStringLiteral("Taxes"), m_taxes), 4, 0);
    grid->addWidget(m_taxes, 4, 1);

    auto* passwordRow = new QHBoxLayout(m_passwordRow);
    passwordRow->setContentsMargins(0, 0, 0, 0);
    passwordRow->addWidget(caption(QStringLiteral("Manager Password"), m_password));
    passwordRow->addWidget(m_password, 1);
    // Only where the cost is hidden from the salesman does the manager change it here.
    m_passwordRow->setVisible(m_model.passwordVisible());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->setSpacing(10);
    layout->addLayout(grid);
    layout->addWidget(m_passwordRow);
    layout->addLayout(buttons);
    // The dialog keeps to its contents' size, so it shrinks when the password row is hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_adjust, &QPushButton::clicked, this, [this] {
        // A false return leaves the shown values as they were.
        if (m_model.adjust())
            showValues();
    });
    showValues();
}

void ProfitDialog::showValues()
{
    m_cost->setText(m_model.cost());
    m_price->setText(m_model.sellingPrice());
    m_profit->setText(m_model.profit());
    m_taxes->setText(m_model.taxes());
    const QColor colour = m_model.adjusted() ? kAdjusted : QColor(Qt::black);
    setColour(m_profit, colour);
    setColour(m_price, colour);
}

bool ProfitDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Key release rather than press, so the box's text already includes the typed key.
    if (watched == m_taxRate && event->type() == QEvent::KeyRelease) {
        m_model.setTaxRate(m_taxRate->text());
        m_taxes->setText(m_model.taxes());
    }
    // The event still goes on to the box; the filter only reacts to it.
    return QDialog::eventFilter(watched, event);
}

void ProfitDialog::done(int result)
{
    // Accept, reject and the close button all end here. The flag makes sure the model gets the
    // final text and is closed only once, even if done runs again.
    if (!m_closed) {
        m_closed = true;
        // The rate is read from the box again because an edit made without a key, such as a paste
        // from the context menu, raises no key release.
        m_model.setTaxRate(m_taxRate->text());
        m_model.setPassword(m_password->text());
        m_model.close();
    }
    QDialog::done(result);
}

} // namespace vk::sales
