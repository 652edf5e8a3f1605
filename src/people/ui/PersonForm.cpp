/*
 * Lays out one record's fields as labelled boxes, row by row, for a PersonEditor: rowsOf gives
 * each kind's rows, and the editor's field definitions give each box its label, length and mask.
 * Fields unknown to the editor, and hidden ones in compact mode, are skipped. Typing in a box sets
 * the editor's value and shows back what the editor kept; leaving a box, by focus loss or
 * leaveFocused, lets the editor finish the field, and lists write their choice straight to the
 * editor. refresh pulls every value back from the editor and is needed after the editor loads or
 * starts a record.
 */
#include "PersonForm.h"

#include "gui/TypingFilter.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace vk::people {

namespace {

// The boxes of each row, in tab order.
std::vector<QStringList> rowsOf(PersonKind kind, bool withHidden)
{
    // Names are the editor's field names; a kind not in the switch gets no rows, so the form shows
    // only the record number.
    switch (kind) {
    case PersonKind::Customer: {
        std::vector<QStringList> rows = {
            {QStringLiteral("Last Name"), QStringLiteral("First Name"), QStringLiteral("Middle Initial")},
            {QStringLiteral("AptNo"), QStringLiteral("Address")},
            {QStringLiteral("City"), QStringLiteral("State"), QStringLiteral("Zip Code"), QStringLiteral("County")},
            {QStringLiteral("Home Phone"), QStringLiteral("Work Phone")}};
        // These three appear only in the full customer editor.
        if (withHidden)
            rows.push_back({QStringLiteral("DOB"), QStringLiteral("Social Security"), QStringLiteral("Gender")});
        return rows;
    }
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
    case PersonKind::Organization:
        return {{QStringLiteral("CorpID"), QStringLiteral("Region ID")},
                {QStringLiteral("OrgType")},
                {QStringLiteral("Name")},
                {QStringLiteral("Address")},
                {QStringLiteral("City"), QStringLiteral("State"), QStringLiteral("Zip Code")},
                {QStringLiteral("Phone"), QStringLiteral("Fax")}};
    }
    return {};
}

QString qtMask(const QString& mask)
{
    // Turns a mask into Qt's input-mask syntax: each '#' becomes a required digit and '_' marks
    // blanks, so "###-##" becomes "999-99;_".
    QString m = mask;
    m.replace(QLatin1Char('#'), QLatin1Char('9'));
    return m + QStringLiteral(";_");
}

QString boxName(const QString& field, const char* prefix)
{
    // Object names drop spaces, e.g. "Zip Code" with "txt" gives "txtZipCode".
    QString n = field;
    n.remove(QLatin1Char(' '));
    return QLatin1String(prefix) + n;
}

// The gender option set stores M or F.
const QStringList kGenders = {QString(), QStringLiteral("Male"), QStringLiteral("Female")};

} // namespace

PersonForm::PersonForm(PersonEditor& editor, bool withHidden, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_id(new QLabel)
{
    QFont boxFont = font();
    boxFont.setBold(true);
    QPalette boxColours = palette();
    boxColours.setColor(QPalette::Base, Qt::white);
    boxColours.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    boxColours.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    boxColours.setColor(QPalette::Window, Qt::white);  // the read-only labels look like boxes
    const QFontMetrics metrics(boxFont);
    // Width of a run of 'N's in the bold box font plus 12 pixels, with the count held between 2
    // and 36, so a 50-character field is sized as 36 and a 1-character one as 2.
    auto widthFor = [&](int chars) {
        return metrics.horizontalAdvance(QString(std::clamp(chars, 2, 36), QLatin1Char('N'))) + 12;
    };

    m_id->setObjectName(QStringLiteral("labID"));
    m_id->setFrameShape(QFrame::Panel);
    m_id->setFrameShadow(QFrame::Sunken);
    m_id->setFont(boxFont);
    m_id->setPalette(boxColours);
    m_id->setAutoFillBackground(true);
    m_id->setMinimumWidth(widthFor(8));
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel(editor.idLabel()));
    idRow->addWidget(m_id);
    idRow->addStretch();

    auto* typing = new TypingFilter(this);
    QList<QWidget*> order;
    auto* form = new QVBoxLayout;
    form->setSpacing(6);
    for (const QStringList& row : rowsOf(editor.kind(), withHidden)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        bool rowFilled = false;
        for (const QString& name : row) {
            const PersonEditor::Field* f = editor.field(name);
            // Fields the editor does not know, and hidden ones in compact mode, leave no gap in
            // their row.
            if (!f || (f->hidden && !withHidden))
                continue;
            QWidget* input = nullptr;
            QString label = f->label;
            const bool isList = f->name == QLatin1String("OrgType") || f->name == QLatin1String("Gender");
            if (isList) {
                auto* list = new QComboBox;
                list->setObjectName(boxName(f->name, "cbo"));
                list->setFont(boxFont);
                // The gender list's first entry is blank, so an unset gender shows empty.
                list->addItems(f->name == QLatin1String("Gender") ? kGenders : PersonEditor::orgTypes());
                list->setMinimumWidth(widthFor(12));
                if (label.isEmpty())
                    label = QStringLiteral("Gender");
                const QString field = f->name;
                // Only a user's choice (activated, not an index change) writes the value, so
                // refresh setting the index writes nothing back; gender stores its first letter,
                // e.g. "Female" as "F".
                connect(list, &QComboBox::activated, this, [this, list, field] {
                    const QString t = list->currentText();
                    m_editor.setValue(field, field == QLatin1String("Gender") ? t.left(1) : t);
                });
                list->installEventFilter(typing);
                m_lists[field] = list;
                input = list;
            } else {
                auto* box = new QLineEdit;
                box->setObjectName(boxName(f->name, "txt"));
                box->setFont(boxFont);
                box->setPalette(boxColours);
                // A long box that ends its row reaches the form's right edge.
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
                    // A masked box is as wide as the mask text itself plus 16 pixels.
                    box->setFixedWidth(metrics.horizontalAdvance(f->mask) + 16);
                }
                box->installEventFilter(typing);
                // The form watches its own boxes for focus loss; see eventFilter.
                box->installEventFilter(this);
                const QString field = f->name;
                // textEdited fires only on typing, not on setText, so showValue rewriting the box
                // does not loop back into the editor.
                connect(box, &QLineEdit::textEdited, this, [this, field] { edited(field); });
                m_boxes[field] = box;
                input = box;
            }
            auto* caption = new QLabel(label);
            caption->setBuddy(input);
            auto* cell = new QVBoxLayout;
            cell->setSpacing(2);
            cell->addWidget(caption);
            cell->addWidget(input);
            line->addLayout(cell);
            if (f->name == QLatin1String("DOB")) {
                // Get_Age's box beside the date of birth.
                m_age = new QLabel(QStringLiteral("0"));
                m_age->setObjectName(QStringLiteral("labAge"));
                m_age->setFrameShape(QFrame::Panel);
                m_age->setFrameShadow(QFrame::Sunken);
                m_age->setFont(boxFont);
                m_age->setPalette(boxColours);
                m_age->setAutoFillBackground(true);
                m_age->setFixedWidth(widthFor(3));
                auto* ageCell = new QVBoxLayout;
                ageCell->setSpacing(2);
                ageCell->addWidget(new QLabel(QStringLiteral("Age")));
                ageCell->addWidget(m_age);
                line->addLayout(ageCell);
            }
            // Tab order follows the order the inputs were created, row by row.
            order << input;
        }
        // Rows not ending in an expanding box are pushed left by a stretch.
        if (!rowFilled)
            line->addStretch();
        form->addLayout(line);
    }
    // Enter from the last box goes back to the first field.
    typing->fallback = [this] { return firstBox(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(idRow);
    layout->addLayout(form);
    // Chains each input to the next in creation order; Enter is handled separately by the typing
    // filter.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A masked box gets its whole text selected too when Enter or Tab lands on it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        auto* box = qobject_cast<QLineEdit*>(now);
        // Boxes added through the layout become this form's children, so only this form's masked
        // boxes are matched.
        if (box && box->parentWidget() == this && !box->inputMask().isEmpty())
            box->selectAll();
    });
    refresh();
}

QLineEdit* PersonForm::box(const QString& field) const
{
    const auto it = m_boxes.find(field);
    return it == m_boxes.end() ? nullptr : it->second;
}

QComboBox* PersonForm::list(const QString& field) const
{
    const auto it = m_lists.find(field);
    return it == m_lists.end() ? nullptr : it->second;
}

QWidget* PersonForm::firstBox() const
{
    // The editor's first field decides; null when that field is hidden or not shown.
    const QString first = m_editor.fields().front().name;
    if (QLineEdit* b = box(first))
        return b;
    return list(first);
}

void PersonForm::refresh()
{
    for (const auto& [field, b] : m_boxes)
        showValue(field);
    for (const auto& [field, l] : m_lists) {
        const QString v = m_editor.value(field);
        int index = 0;
        if (field == QLatin1String("Gender"))
            index = v == QLatin1String("M") ? 1 : v == QLatin1String("F") ? 2 : 0;
        else
            index = std::max(0, static_cast<int>(PersonEditor::orgTypes().indexOf(v)));
        l->setCurrentIndex(index);
    }
    // A text set by setShownId wins; otherwise the editor's id, blank for 0.
    m_id->setText(!m_shownId.isEmpty() ? m_shownId : m_editor.id() ? QString::number(m_editor.id()) : QString());
    if (m_age)
        m_age->setText(m_editor.age());
}

void PersonForm::setShownId(const QString& text)
{
    m_shownId = text;
    refresh();
}

void PersonForm::showValue(const QString& field)
{
    QLineEdit* b = box(field);
    if (!b)
        return;
    const QString v = m_editor.value(field);
    const QString mask = m_editor.field(field)->mask;
    // A masked box is compared through the editor's mask, since its display text holds the mask's
    // literals and blanks; the box is rewritten only when it differs, so ordinary typing is left
    // alone.
    if (mask.isEmpty() ? b->text() != v : PersonEditor::applyMask(mask, b->displayText()) != v) {
        const int cursor = b->cursorPosition();
        b->setText(v);
        // setText moves the cursor to the end, so a focused box gets its old position back, cut to
        // the new length: cursor 7 in a value cut to 5 characters lands on 5.
        if (b->hasFocus())
            b->setCursorPosition(std::min(cursor, static_cast<int>(v.size())));
    }
}

void PersonForm::edited(const QString& field)
{
    QLineEdit* b = box(field);
    // A masked box hands over its display text, literals and blank characters included.
    m_editor.setValue(field, b->inputMask().isEmpty() ? b->text() : b->displayText());
    // A pasted text comes back upper-cased and cut; a masked box already shows its value.
    if (b->inputMask().isEmpty())
        showValue(field);
    if (m_age && field == QLatin1String("DOB"))
        m_age->setText(m_editor.age());
}

void PersonForm::leaveFocused()
{
    // Only the box with the focus, if any, is finished; none is when the focus is outside the
    // boxes.
    for (const auto& [field, b] : m_boxes) {
        if (b->hasFocus()) {
            m_editor.leaveField(field);
            showValue(field);
        }
    }
}

bool PersonForm::eventFilter(QObject* watched, QEvent* event)
{
    // Focus loss of one of this form's boxes finishes that field; other objects and events pass
    // through untouched.
    if (event->type() == QEvent::FocusOut) {
        for (const auto& [field, b] : m_boxes) {
            if (b == watched) {
                m_editor.leaveField(field);
                showValue(field);
                break;
            }
        }
    }
    // The event is never consumed, so the box still gets its own focus-out handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace vk::people
