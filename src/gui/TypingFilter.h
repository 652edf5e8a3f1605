#pragma once

#include <QObject>
#include <functional>

namespace vk {

// The typing rules most windows share: typed letters become capitals, and Enter
// moves the focus to the next input by tab order (or to a window's own choice).
class TypingFilter : public QObject {
public:
    explicit TypingFilter(QObject* parent = nullptr) : QObject(parent) {}
    // Where Enter goes when the window has no next input; null for the tab order.
    std::function<QWidget*()> fallback;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vk
