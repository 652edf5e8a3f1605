#include "PersonDialog.h"

#include "gui/TypingFilter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace vk::people {

namespace {

// The boxes of each row of the dialog, in tab order.
std::vector<QStringList> rowsOf(PersonKind kind)
{
    switch (kind) {
    case PersonKind::Customer:
        return {{QStringLiteral("Last Name"), QStringLiteral("First Name"), QStringLiteral("Middle Initial")},
                {QStringLiteral("AptNo"), QStringLiteral("Address")},
                {QStringLiteral("City"), QStringLiteral("State"), QStringLiteral("Zip Code"), QStringLiteral("County")},
                {QStringLiteral("Home Phone"), QStringLiteral("Work Phone")}};
    case PersonKind::Representative:
        return {{QStringLiteral("First"), QStringLiteral("Last")}, {QStringLiteral("HPhone")}};
    case PersonKind::Lienholder:
        return {{QStringLiteral("Name")},
                {QStringLiteral("Address")},
                {QStringLiteral("City"), QStringLiteral("State"), QStringLiteral("Zip Code")},
                {QStringLiteral("Telephone")}};
    case PersonKind::Dealer:
        return {{QStringLiteral("Name")},
                {QStringLiteral("Address")},
                {QStringLiteral("City"), QStringLiteral("State"), QStringLiteral("Zip Code")},
                {QStringLiteral("Phone Number"), QStringLiteral("DealerID")}};
    }
    return {};
}

QString qtMask(const QString& mask)
{
    QString m = mask;
    m.replace(QLatin1Char('#'), QLatin1Char('9'));
    return m + QStringLiteral(";_");
}

QString boxName(const QString& field)
{
    QString n = field;
    n.remove(QLatin1Char(' '));
    return QStringLiteral("txt") + n;
}

} // namespace

PersonDialog::PersonDialog(PersonEditor& editor, QWidget* parent)
    : QDialog(parent), m_editor(editor), m_header(new QLabel), m_id(new QLabel), m_done(new QPushButton)
{
    setObjectName(PersonEditor::moduleName(editor.kind()));
    setWindowTitle(editor.caption());
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    m_header->setObjectName(QStringLiteral("panHeader"));
    m_header->setFrameShape(QFrame::Panel);
    m_header->setFrameShadow(QFrame::Raised);
    m_header->setLineWidth(2);
    m_header->setMinimumHeight(30);
    QFont headerFont = m_header->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.3);
    m_header->setFont(headerFont);

    QFont boxFont = font();
    boxFont.setBold(true);
    QPalette boxColours = palette();
    boxColours.setColor(QPalette::Base, Qt::white);
    boxColours.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    const QFontMetrics metrics(boxFont);
    auto widthFor = [&](int chars) {
        return metrics.horizontalAdvance(QString(std::clamp(chars, 2, 36), QLatin1Char('N'))) + 12;
    };

    m_id->setObjectName(QStringLiteral("labID"));
    m_id->setFrameShape(QFrame::Panel);
    m_id->setFrameShadow(QFrame::Sunken);
    m_id->setFont(boxFont);
    m_id->setPalette(boxColours);
    m_id->setMinimumWidth(widthFor(8));
    auto* idRow = new QHBoxLayout;
    auto* idLabel = new QLabel(editor.idLabel());
    idRow->addWidget(idLabel);
    idRow->addWidget(m_id);
    idRow->addStretch();

    auto* typing = new TypingFilter(this);
    QList<QWidget*> order;
    auto* form = new QVBoxLayout;
    form->setSpacing(6);
    for (const QStringList& row : rowsOf(editor.kind())) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        bool rowFilled = false;
        for (const QString& name : row) {
            const PersonEditor::Field* f = editor.field(name);
            if (!f || f->hidden)
                continue;
            auto* box = new QLineEdit;
            box->setObjectName(boxName(f->name));
            box->setFont(boxFont);
            box->setPalette(boxColours);
            // A long box that ends its row reaches the dialog's right edge.
            const bool fills = f->mask.isEmpty() && f->maxLength >= 20 && name == row.back();
            if (fills) {
                box->setMaxLength(f->maxLength);
                box->setMinimumWidth(widthFor(f->maxLength));
                box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                rowFilled = true;
            } else if (f->mask.isEmpty()) {
                box->setMaxLength(f->maxLength);
                box->setFixedWidth(widthFor(f->maxLength));
            } else {
                box->setInputMask(qtMask(f->mask));
                box->setFixedWidth(metrics.horizontalAdvance(f->mask) + 16);
            }
            auto* label = new QLabel(f->label);
            label->setBuddy(box);
            auto* cell = new QVBoxLayout;
            cell->setSpacing(2);
            cell->addWidget(label);
            cell->addWidget(box);
            line->addLayout(cell);
            box->installEventFilter(typing);
            box->installEventFilter(this);
            const QString field = f->name;
            connect(box, &QLineEdit::textEdited, this, [this, field] { edited(field); });
            m_boxes[field] = box;
            order << box;
        }
        if (!rowFilled)
            line->addStretch();
        form->addLayout(line);
    }
    // Enter from the last box goes back to the first field.
    QLineEdit* first = box(editor.fields().front().name);
    typing->fallback = [first] { return first; };

    m_done->setObjectName(QStringLiteral("cmdDone"));
    m_done->setText(QStringLiteral("&Done"));
    m_done->setMinimumWidth(90);
    connect(m_done, &QPushButton::clicked, this, &PersonDialog::finish);
    order << m_done;

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_done);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 12);
    body->setSpacing(10);
    body->addLayout(idRow);
    body->addLayout(form);
    body->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addLayout(body);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A masked box gets its whole text selected too when Enter or Tab lands on it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        auto* box = qobject_cast<QLineEdit*>(now);
        if (box && box->window() == this && !box->inputMask().isEmpty())
            box->selectAll();
    });

    for (const auto& [field, box] : m_boxes)
        showValue(field);
    m_id->setText(editor.id() ? QString::number(editor.id()) : QString());
}

QLineEdit* PersonDialog::box(const QString& field) const
{
    const auto it = m_boxes.find(field);
    return it == m_boxes.end() ? nullptr : it->second;
}

void PersonDialog::showValue(const QString& field)
{
    QLineEdit* b = box(field);
    if (!b)
        return;
    const QString v = m_editor.value(field);
    const QString mask = m_editor.field(field)->mask;
    if (mask.isEmpty() ? b->text() != v : PersonEditor::applyMask(mask, b->displayText()) != v) {
        const int cursor = b->cursorPosition();
        b->setText(v);
        if (b->hasFocus())
            b->setCursorPosition(std::min(cursor, static_cast<int>(v.size())));
    }
}

void PersonDialog::edited(const QString& field)
{
    QLineEdit* b = box(field);
    m_editor.setValue(field, b->inputMask().isEmpty() ? b->text() : b->displayText());
    // A pasted text comes back upper-cased and cut; a masked box already shows its value.
    if (b->inputMask().isEmpty())
        showValue(field);
}

bool PersonDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        for (const auto& [field, b] : m_boxes) {
            if (b == watched) {
                m_editor.leaveField(field);
                showValue(field);
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PersonDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setWindowTitle(m_editor.caption());
    m_header->setText(m_editor.header());
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    if (QLineEdit* first = box(m_editor.fields().front().name)) {
        first->setFocus(Qt::TabFocusReason);
        first->selectAll();
    }
}

void PersonDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_header->setText(m_editor.header());
}

void PersonDialog::finish()
{
    // "&Done" by its shortcut leaves the box without a focus change.
    for (const auto& [field, b] : m_boxes) {
        if (b->hasFocus()) {
            m_editor.leaveField(field);
            showValue(field);
        }
    }
    if (m_editor.done())
        accept();
}

void PersonDialog::reject()
{
    m_editor.write();
    QDialog::reject();
}

} // namespace vk::people
