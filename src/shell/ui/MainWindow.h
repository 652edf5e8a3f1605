#pragma once

#include "shell/Navigation.h"

#include <QMainWindow>
#include <functional>

class QDockWidget;
class QSoundEffect;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QToolBox;
class QTimer;

namespace vk {

class AppContext;
namespace sales {
class QuotesWindow;
}
namespace server {
class HostCommunicationWindow;
}
namespace print {
class ReportsWindow;
}

// mdiVK: the frame with the navigation bar, the status bar and the child windows.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Twips of the screen this window is on.
    int twipsToPixels(int twips) const;
    int pixelsToTwips(int pixels) const;

    // Navigation bar: its side (3 left, 4 right), width in twips (never narrower than
    // its captions need), icon size.
    void setBarAlign(int align);
    int barAlign() const { return m_barAlign; }
    void setBarWidth(int twips);
    int barWidthTwips() const;  // the chosen width
    // The narrowest bar that shows every caption's longest word whole.
    int minimumBarWidth() const;
    void setIconSize(int setting);
    void rebuildMenu();

    QToolBox* navigationBar() const { return m_bar; }
    QMdiArea* mdiArea() const { return m_mdi; }
    QLabel* statusPanel(int panel) const;
    QStringList itemKeys() const;   // the keys of the items shown, group by group
    QStringList itemCaptions() const;
    void clickItem(const QString& key);

    void showBackground();
    // "Updates": version check, data check and the Update Notification.
    void runUpdates();
    // "Warranty Sales": the sales list, which opens the Sales Editor in its place.
    sales::QuotesWindow* openSalesList();
    // "Transmit": the Host Communication window.
    server::HostCommunicationWindow* openTransmission();
    // "Reports": the reports window.
    print::ReportsWindow* openReports();
    // Opens a child window (the window takes ownership).
    QMdiSubWindow* openChild(QWidget* widget, bool maximized = true);
    // False when a window refused to close.
    bool closeVisibleForms();

    // What happens at close after the child windows are gone (the daily backup).
    std::function<void()> afterChildrenClosed;
    // Windows that later parts add, by item key.
    std::function<bool(const QString& key)> openItem;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutStatusBar();
    void checkQue();
    void activated();
    void play(const QString& file);

    AppContext& m_ctx;
    Navigation m_nav;
    QMdiArea* m_mdi;
    QDockWidget* m_dock;
    QToolBox* m_bar;
    QVector<NavGroup> m_groups;
    QLabel* m_panels[4];
    QTimer* m_clock;
    int m_barAlign = 3;
    int m_barTwips = 1500;
    int m_iconSetting = 0;
    QMdiSubWindow* m_background = nullptr;
    QSoundEffect* m_sound = nullptr;
    bool m_shown = false;
    bool m_queChecked = false;
    bool m_activating = false;
};

} // namespace vk
