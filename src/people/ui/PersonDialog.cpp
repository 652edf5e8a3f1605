/*
 * Builds a fixed-size modal dialog around a PersonForm bound to the given editor, with a raised
 * bold header panel above the form and a "&Done" button below it. The title and header are read
 * from the editor again on each show, and the header again whenever the dialog becomes active, so
 * a caption or header changed after construction still appears. "&Done" asks the editor to finish
 * and accepts only when it agrees; any other way of closing goes through reject, which writes the
 * record first.
 */
#include "PersonDialog.h"

#include "PersonForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vk::people {

PersonDialog::PersonDialog(PersonEditor& editor, QWidget* parent)
    : QDialog(parent), m_editor(editor), m_header(new QLabel), m_form(new PersonForm(editor, false)),
      m_done(new QPushButton)
{
    setObjectName(PersonEditor::moduleName(editor.kind()));
    setWindowTitle(editor.caption());
    setModal(true);
    // The fixed-size hint, with the layout's SetFixedSize below, keeps the dialog at the form's
    // own size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    m_header->setObjectName(QStringLiteral("panHeader"));
    m_header->setFrameShape(QFrame::Panel);
    m_header->setFrameShadow(QFrame::Raised);
    m_header->setLineWidth(2);
    m_header->setMinimumHeight(30);
    QFont headerFont = m_header->font();
    headerFont.setBold(true);
    // The header font is 1.3 times the dialog's font, e.g. 8 points becomes 10.4.
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.3);
    m_header->setFont(headerFont);

    m_done->setObjectName(QStringLiteral("cmdDone"));
    m_done->setText(QStringLiteral("&Done"));
    m_done->setMinimumWidth(90);
    connect(m_done, &QPushButton::clicked, this, &PersonDialog::finish);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_done);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 12);
    body->setSpacing(10);
    body->addWidget(m_form);
    body->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addLayout(body);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLineEdit* PersonDialog::box(const QString& field) const
{
    return m_form->box(field);
}

void PersonDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setWindowTitle(m_editor.caption());
    m_header->setText(m_editor.header());
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // The first field's box is null when that field is a list or hidden, and then no box takes the
    // focus; the editor must have at least one field.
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
    m_form->leaveFocused();
    // When the editor's done() refuses, the dialog stays open with the record as typed.
    if (m_editor.done())
        accept();
}

void PersonDialog::reject()
{
    m_editor.write();
    QDialog::reject();
}

} // namespace vk::people
