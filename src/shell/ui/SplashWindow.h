#pragma once

#include <QWidget>

class QProgressBar;
class QTimer;

namespace vk {

// frmSplash: the product name, version and a five-second gauge; a key press ends it.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(int widthPx, int heightPx, QWidget* parent = nullptr);
    void start();

Q_SIGNALS:
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish();
    QProgressBar* m_gauge;
    QTimer* m_timer;
    int m_elapsed = 0;
    bool m_done = false;
};

} // namespace vk
