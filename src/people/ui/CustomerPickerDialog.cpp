/*
 * Shows a fixed modal dialog for choosing one customer: an editable combo refilled from
 * CustomerPicker each time the dialog is shown, with prefix-matching completion and typed text
 * forced to capitals. Ok looks the combo's text up among its items, passes the ID (0 when nothing
 * matches) and the text to CustomerPicker::ok, and only when that agrees stores the ID and
 * accepts; Cancel rejects.
 */
#include "CustomerPickerDialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vk::people {

CustomerPickerDialog::CustomerPickerDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent), dbcCustomer(new QComboBox), okButton(new QPushButton(QStringLiteral("&Ok"))),
      cancelButton(new QPushButton(QStringLiteral("&Cancel"))), m_picker(ctx)
{
    setObjectName(QStringLiteral("frmCustSelect"));
    setWindowTitle(QStringLiteral("Select A Customer"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    dbcCustomer->setObjectName(QStringLiteral("dbcCustomer"));
    okButton->setObjectName(QStringLiteral("cmdAnswer0"));
    cancelButton->setObjectName(QStringLiteral("cmdAnswer1"));
    dbcCustomer->setEditable(true);
    // NoInsert keeps typed text out of the list, so only loaded customers carry IDs.
    dbcCustomer->setInsertPolicy(QComboBox::NoInsert);
    dbcCustomer->setMinimumWidth(360);
    dbcCustomer->completer()->setCompletionMode(QCompleter::PopupCompletion);
    dbcCustomer->completer()->setFilterMode(Qt::MatchStartsWith);
    // Typed characters become capitals, also those the completer's list passes on.
    QLineEdit* box = dbcCustomer->lineEdit();
    // textEdited fires for user edits but not for setText, so rewriting the text here does not
    // call this again; the cursor is put back where it was.
    connect(box, &QLineEdit::textEdited, this, [box](const QString& text) {
        if (text == text.toUpper())
            return;
        const int cursor = box->cursorPosition();
        box->setText(text.toUpper());
        box->setCursorPosition(cursor);
    });

    auto* instruction = new QLabel(QStringLiteral("Choose a customer from the drop down list and click 'Ok'."));
    auto* label = new QLabel(QStringLiteral("Customer Name"));
    label->setBuddy(dbcCustomer);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(instruction);
    layout->addSpacing(6);
    layout->addWidget(label);
    layout->addWidget(dbcCustomer);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &CustomerPickerDialog::ok);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void CustomerPickerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Activation: the list is loaded, the focus in it with its text selected.
    m_picker.load();
    // Signals are held while the list is rebuilt, so clearing and filling emit no changes.
    const QSignalBlocker quiet(dbcCustomer);
    dbcCustomer->clear();
    for (const CustomerPicker::Choice& c : m_picker.choices())
        dbcCustomer->addItem(c.customer, c.id);
    // No item is current and the box shows NONE, selected below so that typing replaces it.
    dbcCustomer->setCurrentIndex(-1);
    dbcCustomer->setEditText(QStringLiteral("NONE"));
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    dbcCustomer->setFocus();
    dbcCustomer->lineEdit()->selectAll();
}

void CustomerPickerDialog::ok()
{
    // The text must name one of the customers; anything else chooses nobody.
    const QString text = dbcCustomer->currentText();
    // MatchFixedString compares without case; an unknown text gives index -1 and so ID 0.
    const int index = dbcCustomer->findText(text, Qt::MatchFixedString);
    const long long id = index >= 0 ? dbcCustomer->itemData(index).toLongLong() : 0;
    // When CustomerPicker refuses, the dialog stays open and m_chosen keeps its value.
    if (!m_picker.ok(id, text))
        return;
    m_chosen = id;
    accept();
}

} // namespace vk::people
