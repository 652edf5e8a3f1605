/*
 * Two typing rules, applied as an event filter to whatever objects it is installed on. Enter or
 * Return moves the focus to the next text or combo box in tab order. A lower-case key is re-sent
 * as its capital.
 */
#include "TypingFilter.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace vk {

bool TypingFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // The search follows the focus chain and stops if it comes back to the widget itself. The key
    // is consumed even when no target is found, so Enter never reaches the widget.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QWidget* next = widget ? widget->nextInFocusChain() : nullptr;
        while (next && next != widget &&
               !(qobject_cast<QLineEdit*>(next) || qobject_cast<QComboBox*>(next)) )
            next = next->nextInFocusChain();
        if ((!next || next == widget) && fallback)
            next = fallback();
        if (next)
            next->setFocus(Qt::TabFocusReason);
        return true;
    }
    const QString text = key->text();
    // The re-sent event's text is already upper-case, so it passes through this filter unchanged
    // and cannot loop. Ctrl and Alt shortcuts keep their own letters.
    if (!text.isEmpty() && text != text.toUpper() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers(), text.toUpper(), key->isAutoRepeat(),
                        static_cast<ushort>(key->count()));
        QApplication::sendEvent(watched, &upper);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vk
