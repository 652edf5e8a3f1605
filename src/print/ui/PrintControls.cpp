/*
 * Factories for the widgets the print dialogs share. Each one sets an object name, and each
 * returns a widget with no parent, which the layout it is added to reparents.
 */
#include "PrintControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vk::print {

QPushButton* printButton(const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* digitsBox(const char* name, int digits)
{
    auto* b = new QLineEdit;
    b->setObjectName(QLatin1String(name));
    // Width is that many "0" characters plus 16 pixels of frame room. For example, 6 gives the
    // width of "000000" + 16.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 16);
    return b;
}

QLabel* headerPanel(const char* name)
{
    auto* panel = new QLabel;
    panel->setObjectName(QLatin1String(name));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // At least two text lines high, so the bold header has room around it.
    panel->setMinimumHeight(panel->fontMetrics().height() * 2);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    return panel;
}

} // namespace vk::print
