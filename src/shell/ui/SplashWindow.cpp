#include "SplashWindow.h"

#include "shell/StartUp.h"

#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vk {

SplashWindow::SplashWindow(int widthPx, int heightPx, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_gauge(new QProgressBar), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(widthPx, heightPx);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto* product = new QLabel(QStringLiteral("Quillfern"));
    product->setObjectName(QStringLiteral("lblCompanyProduct"));
    product->setStyleSheet(QStringLiteral("color: white; font-family: 'Times New Roman', serif; font-size: 27px; "
                                          "font-weight: bold; font-style: italic;"));
    auto* tm = new QLabel(QStringLiteral("TM"));
    tm->setStyleSheet(QStringLiteral("color: white; font-size: 8px;"));
    auto* version = new QLabel(StartUp::versionLabel());
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setStyleSheet(QStringLiteral("color: gray; font-family: Arial, sans-serif; font-size: 15px; font-weight: bold;"));
    auto* copy = new QLabel(QStringLiteral("Copyright \u00A9 %1 Quillfern. All rights reserved.").arg(QDate::currentDate().year()));
    copy->setObjectName(QStringLiteral("labCopy"));
    copy->setStyleSheet(QStringLiteral("color: white;"));
    m_gauge->setObjectName(QStringLiteral("panGauge"));
    m_gauge->setRange(0, 100);
    // The gauge starts at 20, so it reads as already under way when the window first shows.
    m_gauge->setValue(20);
    auto* top = new QHBoxLayout;
    top->addWidget(product);
    top->addWidget(tm, 0, Qt::AlignTop);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(version);
    layout->addStretch();
    layout->addWidget(copy);
    layout->addWidget(m_gauge);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_elapsed;
        // Ticks one to four set 40, 60, 80 and 100. The fifth would give 120, which is capped at
        // 100, and that tick then ends the splash. The bar is full at four seconds and closes at
        // five.
        m_gauge->setValue(std::min(100, (m_elapsed + 1) * 20));
        if (m_elapsed >= 5)
            finish();
    });
}

void SplashWindow::start()
{
    show();
    m_timer->start(1000);
}

void SplashWindow::keyPressEvent(QKeyEvent*)
{
    // Any key ends the splash; the event itself is not examined.
    finish();
}

void SplashWindow::finish()
{
    // The timer and a key press can both reach finish(). This guard keeps close() and the
    // finished() signal to a single run.
    if (m_done)
        return;
    m_done = true;
    // The timer is stopped so that no tick runs finish() again after the window is gone.
    m_timer->stop();
    close();
    Q_EMIT finished();
}

} // namespace vk
