#include "MainWindow.h"

#include "DefaultsWindow.h"
#include "NavIcons.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/VbText.h"
#include "settings/SettingsStore.h"
#include "shell/ShellModels.h"
#include "data/ProgramData.h"
#include "sales/VinDecoder.h"
#include "people/ui/PeopleWindows.h"
#include "sales/ui/DashboardWindow.h"
#include "sales/ui/QuotesWindow.h"
#include "sales/ui/SaleEditorWindow.h"
#include "server/CertificatePool.h"
#include "server/ConfirmationJournal.h"
#include "server/ServerMessage.h"
#include "server/Transmission.h"
#include "server/ui/HostCommunicationWindow.h"
#include "server/ui/ServerMessageWindow.h"
#include "print/PrintReport.h"
#include "print/ui/PrintHooks.h"
#include "print/ui/ReportsWindow.h"
#include "backup/AutoBackup.h"
#include "backup/ui/BackupWindow.h"
#include "server/SoapClient.h"
#include "server/UpdateCheck.h"
#include "updates/UpdateNotes.h"
#include "updates/VersionCheck.h"
#include "updates/ui/UpdatesWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>
#include <QFileInfo>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSoundEffect>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>

namespace vk {

namespace {

// What a large-icon cell leaves of the bar's width: the list's spacing and its scroll bar.
constexpr int kBarCellReserve = 22;

// The caption of a navigation item, as the menu gives it.
constexpr int kCaptionRole = Qt::UserRole + 2;

// Text broken into lines at its blanks, each line as long as fits into width.
QString wrapAtBlanks(const QString& text, const QFontMetrics& fm, int width)
{
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && fm.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= width)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines.join(QLatin1Char('\n'));
}

// frmMain: the gray background with the advertisement panel.
QWidget* makeBackground(const QString& programFolder)
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("frmMain"));
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    w->setPalette(pal);
    auto* layout = new QVBoxLayout(w);
    layout->addStretch();
    auto* ad = new QLabel(QStringLiteral("The complete automotive software solution!\nBrought to you by the makers of ZENTRO\u00AE"));
    ad->setObjectName(QStringLiteral("panAD"));
    ad->setToolTip(QStringLiteral("Click here for details!"));
    ad->setAlignment(Qt::AlignCenter);
    ad->setStyleSheet(QStringLiteral("QLabel { color: white; background: #5b6470; border: 1px solid #9aa3ad; "
                                     "border-radius: 6px; padding: 14px 24px; font-size: 14px; }"));
    // A background picture of the dealer's own replaces the advertisement.
    ad->setVisible(!QFileInfo::exists(programFolder + QStringLiteral("/vkmain.wmf")));
    layout->addWidget(ad, 0, Qt::AlignHCenter);
    layout->addStretch();
    return w;
}

} // namespace

MainWindow::MainWindow(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent), m_ctx(ctx), m_nav(ctx), m_mdi(new QMdiArea), m_dock(new QDockWidget),
      m_bar(new QToolBox), m_clock(new QTimer(this))
{
    setObjectName(QStringLiteral("mdiVK"));
    // Print_Report's previews open over the window in front.
    print::installPreviewHook(ctx);
    print::installPrinterHook(ctx);
    setWindowTitle(QStringLiteral("Velkora Plus by Quillfern"));
    m_mdi->setBackground(QColor(0x80, 0x80, 0x80));
    setCentralWidget(m_mdi);

    m_dock->setObjectName(QStringLiteral("SSListBar1"));
    m_dock->setWidget(m_bar);
    m_dock->setTitleBarWidget(new QWidget);
    m_dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_bar->setObjectName(QStringLiteral("SSListBar1Groups"));
    connect(m_bar, &QToolBox::currentChanged, this, [this] { play(m_nav.groupSound()); });

    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    auto tick = [this] {
        const QDateTime now = m_ctx.clock().now();
        m_panels[2]->setText(now.date().toString(QStringLiteral("M/d/yyyy")));
        m_panels[3]->setText(now.time().toString(QStringLiteral("h:mm AP")));
    };
    connect(m_clock, &QTimer::timeout, this, tick);
    m_clock->start(1000);
    tick();

    // Load: the VIN decoder, size and state, the bar, the menu, the background window.
    if (m_ctx.vinDecoder)
        m_ctx.vinDecoder->startVINDecoder();
    server::CertificatePool(m_ctx).movePool();
    const MainWindowSettings s = MainWindowSettings::read(m_ctx);
    resize(twipsToPixels(s.width), twipsToPixels(s.height));
    if (s.state == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_ctx.busy = false;
    setBarAlign(s.barAlign);
    setBarWidth(s.barWidth);
    rebuildMenu();
    setIconSize(m_ctx.settings().readInt(QStringLiteral("Settings"), QStringLiteral("Icons")));
    showBackground();
    m_ctx.closeVisibleForms = [this] { return closeVisibleForms(); };
    m_ctx.webLink = webLink(m_ctx.programFolder);
    m_ctx.openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    // The updater gets its fields as one argument, without a shell in between.
    m_ctx.startUpdater = [](const QString& program, const QString& fields) {
        return QProcess::startDetached(program, {fields});
    };
    m_ctx.closeMainWindow = [this] { close(); };

    // A default warranty group, and the groups brought up to date with the plans.
    ProgramData program(m_ctx);
    if (m_ctx.settings().read(QStringLiteral("Settings"), QStringLiteral("Warranty Group")).trimmed().isEmpty())
        m_ctx.settings().save(QStringLiteral("Settings"), QStringLiteral("Warranty Group"), program.firstWarrantyGroupCaption());
    program.getWarrantyGroups();
}

MainWindow::~MainWindow()
{
    // The context outlives this window; nothing may call back into it.
    m_ctx.closeVisibleForms = nullptr;
    m_ctx.closeMainWindow = nullptr;
    print::setPreviewHook({});
}

int MainWindow::twipsToPixels(int twips) const
{
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

int MainWindow::pixelsToTwips(int pixels) const
{
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(pixels * 1440.0 / dpi + 0.5);
}

void MainWindow::setBarAlign(int align)
{
    m_barAlign = align == 4 ? 4 : 3;
    removeDockWidget(m_dock);
    addDockWidget(m_barAlign == 4 ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea, m_dock);
    m_dock->show();
}

void MainWindow::setBarWidth(int twips)
{
    m_barTwips = twips;
    const int px = std::max(twipsToPixels(twips), minimumBarWidth());
    m_dock->setFixedWidth(px);
    m_panels[0]->setFixedWidth(px);
    layoutStatusBar();
    setIconSize(m_iconSetting);
}

int MainWindow::barWidthTwips() const
{
    return m_barTwips;
}

int MainWindow::minimumBarWidth() const
{
    // Captions wrap at their blanks, so the bar is as wide as the longest word of any
    // caption, with the cell's text margins and the room kept for the scroll bar.
    int widest = 0;
    for (int i = 0; i < m_bar->count(); ++i) {
        const auto* list = qobject_cast<const QListWidget*>(m_bar->widget(i));
        const QFontMetrics fm(list->font());
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int r = 0; r < list->count(); ++r)
            for (const QString& word : list->item(r)->data(kCaptionRole).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widest = std::max(widest, fm.horizontalAdvance(word) + margins);
    }
    return widest + kBarCellReserve + 1;
}

void MainWindow::setIconSize(int setting)
{
    m_iconSetting = setting;
    const int size = setting == 1 ? 16 : 32;
    for (int i = 0; i < m_bar->count(); ++i) {
        auto* list = qobject_cast<QListWidget*>(m_bar->widget(i));
        list->setIconSize(QSize(size, size));
        list->setViewMode(setting == 1 ? QListView::ListMode : QListView::IconMode);
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        // Beside small icons the view wraps the captions; under large ones they come
        // broken into lines below.
        list->setWordWrap(setting == 1);
        // Large icons sit centred above their caption in cells as wide as the bar.
        const QSize cell = setting == 1 ? QSize() : QSize(std::max(40, m_dock->width() - kBarCellReserve), size + 64);
        list->setGridSize(cell);
        const QFontMetrics fm(list->font());
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int r = 0; r < list->count(); ++r) {
            QListWidgetItem* it = list->item(r);
            it->setIcon(navigationIcon(it->data(Qt::UserRole + 1).toString(), size * 2));
            it->setSizeHint(cell);
            // Under a large icon the caption is broken into lines here, at its blanks;
            // the view's own wrapping elides a line it measures a pixel short.
            const QString caption = it->data(kCaptionRole).toString();
            it->setText(setting == 1 ? caption : wrapAtBlanks(caption, fm, cell.width() - margins - 1));
        }
    }
}

void MainWindow::rebuildMenu()
{
    while (m_bar->count() > 0) {
        QWidget* w = m_bar->widget(0);
        m_bar->removeItem(0);
        delete w;
    }
    m_groups = m_nav.buildMenu();
    const QSignalBlocker quiet(m_bar);
    for (const NavGroup& g : m_groups) {
        auto* list = new QListWidget;
        list->setObjectName(g.caption);
        list->setMovement(QListView::Static);
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        list->setResizeMode(QListView::Adjust);
        list->setSpacing(4);
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QFont small = list->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        list->setFont(small);
        list->setTextElideMode(Qt::ElideNone);
        for (const NavItem& item : g.items) {
            auto* it = new QListWidgetItem(item.caption, list);
            it->setData(kCaptionRole, item.caption);
            it->setData(Qt::UserRole, item.key);
            it->setData(Qt::UserRole + 1, item.picture);
            it->setTextAlignment(Qt::AlignHCenter);
        }
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
            clickItem(it->data(Qt::UserRole).toString());
        });
        list->setMouseTracking(true);
        connect(list, &QListWidget::itemEntered, this, [this, list](QListWidgetItem* it) {
            list->setCurrentItem(it);  // the highlight
            play(m_nav.itemSound());
        });
        m_bar->addItem(list, g.caption);
    }
    // The captions may need a wider bar than the chosen width.
    setBarWidth(m_barTwips);
}

void MainWindow::play(const QString& file)
{
    if (file.isEmpty())
        return;
    if (!m_sound)
        m_sound = new QSoundEffect(this);
    m_sound->setSource(QUrl::fromLocalFile(file));
    m_sound->play();
}

QLabel* MainWindow::statusPanel(int panel) const
{
    return panel >= 1 && panel <= 4 ? m_panels[panel - 1] : nullptr;
}

QStringList MainWindow::itemKeys() const
{
    QStringList out;
    for (const NavGroup& g : m_groups)
        for (const NavItem& i : g.items)
            out << i.key;
    return out;
}

QStringList MainWindow::itemCaptions() const
{
    QStringList out;
    for (const NavGroup& g : m_groups)
        for (const NavItem& i : g.items)
            out << i.caption;
    return out;
}

void MainWindow::clickItem(const QString& key)
{
    switch (m_nav.click(key)) {
    case Navigation::Action::None:
        return;
    case Navigation::Action::ShowBackground:
        showBackground();
        return;
    case Navigation::Action::CloseMainWindow:
        close();
        return;
    case Navigation::Action::OpenWindow:
        break;
    }
    if (key == QLatin1String("Defaults")) {
        openChild(new DefaultsWindow(m_ctx, *this));
        return;
    }
    if (key == QLatin1String("Warranties")) {
        openSalesList();
        return;
    }
    if (key == QLatin1String("Dashboard")) {
        openChild(new sales::DashboardWindow(m_ctx));
        return;
    }
    if (key == QLatin1String("Transmit")) {
        openTransmission();
        return;
    }
    if (key == QLatin1String("Reports")) {
        openReports();
        return;
    }
    if (key == QLatin1String("Backup")) {
        openChild(new backup::BackupWindow(m_ctx));
        return;
    }
    if (key == QLatin1String("Support")) {
        server::SoapClient client(m_ctx);
        updates::SupportTicketWindow(m_ctx, client, this).exec();
        return;
    }
    if (key == QLatin1String("Updates")) {
        runUpdates();
        return;
    }
    if (people::openNavigationItem(*this, m_ctx, key))
        return;
    if (openItem && openItem(key))
        return;
    // The windows of the other items come with later parts of the program.
    showBackground();
}

sales::QuotesWindow* MainWindow::openSalesList()
{
    auto* list = new sales::QuotesWindow(m_ctx);
    QMdiSubWindow* sub = openChild(list);
    // The list and the editor replace each other.
    list->openEditor = [this, sub](long long id) {
        auto* editor = new sales::SaleEditorWindow(m_ctx, id);
        sub->close();
        openChild(editor);
    };
    return list;
}

server::HostCommunicationWindow* MainWindow::openTransmission()
{
    auto* window = new server::HostCommunicationWindow(m_ctx);
    openChild(window);
    return window;
}

print::ReportsWindow* MainWindow::openReports()
{
    auto* window = new print::ReportsWindow(m_ctx);
    openChild(window);
    return window;
}

void MainWindow::runUpdates()
{
    // "Updates": the version check, the background, the data check, then the notice.
    unsetCursor();
    server::SoapClient client(m_ctx);
    updates::checkVersion(m_ctx, client);
    showBackground();
    if (server::checkDataUpdate(m_ctx, client))
        return;
    if (updates::newerVersionAvailable(m_ctx))
        updates::UpdatesWindow(m_ctx, this).exec();
}

void MainWindow::showBackground()
{
    if (!m_background) {
        m_background = m_mdi->addSubWindow(makeBackground(m_ctx.programFolder), Qt::FramelessWindowHint);
        m_background->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_background, &QObject::destroyed, this, [this] { m_background = nullptr; });
    }
    m_background->showMaximized();
    m_background->lower();
}

QMdiSubWindow* MainWindow::openChild(QWidget* widget, bool maximized)
{
    // A maximized child fills the area without a frame or control box.
    QMdiSubWindow* sub = m_mdi->addSubWindow(widget, maximized ? Qt::FramelessWindowHint : Qt::SubWindow);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (maximized)
        sub->showMaximized();
    else
        sub->show();
    return sub;
}

bool MainWindow::closeVisibleForms()
{
    bool all = true;
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        all = (*it)->close() && all;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return all;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The reminder of unreported sales comes once the window is on the screen.
    QTimer::singleShot(0, this, &MainWindow::checkQue);
}

void MainWindow::checkQue()
{
    // Part of the load: once, and before anything the activation shows.
    if (m_queChecked)
        return;
    m_queChecked = true;
    // Confirmations an earlier run could not mark are marked before the count.
    server::stampJournalAtStartUp(m_ctx);
    if (!server::checkQue(m_ctx))
        return;
    if (closeVisibleForms())
        openTransmission();
}

bool MainWindow::event(QEvent* event)
{
    // Activation runs after the event, so that a window it opens does not stand
    // inside the activation itself.
    if (event->type() == QEvent::WindowActivate && !m_activating)
        QMetaObject::invokeMethod(this, &MainWindow::activated, Qt::QueuedConnection);
    return QMainWindow::event(event);
}

void MainWindow::activated()
{
    // The window shown here activates this one again when it closes.
    if (m_activating || !isActiveWindow())
        return;
    m_activating = true;
    checkQue();
    if (updates::newerVersionAvailable(m_ctx))
        updates::UpdatesWindow(m_ctx, this).exec();
    if (server::ServerMessage::pending(m_ctx)) {
        server::ServerMessageWindow message(m_ctx, this);
        message.setPrinter([this, &message](const QString& text, const QString& selected) {
            print::printText(m_ctx, &message, text, selected, QStringLiteral("Message from Server"));
        });
        message.exec();
    }
    m_activating = false;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    MainWindowSettings s;
    s.state = isMaximized() ? 2 : 0;
    s.width = pixelsToTwips(width());
    s.height = pixelsToTwips(height());
    s.barWidth = barWidthTwips();
    s.barAlign = m_barAlign;
    s.save(m_ctx);
    // A window that could not store its data stays open, and so does the program.
    if (!closeVisibleForms()) {
        event->ignore();
        return;
    }
    m_ctx.closeVisibleForms = nullptr;
    if (m_ctx.vinDecoder)
        m_ctx.vinDecoder->release();
    if (afterChildrenClosed)
        afterChildrenClosed();
    // The daily backup, once all windows are closed.
    backup::AutoBackupWindow progress;
    backup::autoBackUp(
        m_ctx,
        [&](bool on) {
            progress.setVisible(on);
            setEnabled(!on);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        [&](int percent, const QString&) {
            progress.bar->setValue(percent);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutStatusBar();
}

void MainWindow::layoutStatusBar()
{
    // Panel 2 takes what the bar's panel and the date and time leave.
    const int rest = width() - twipsToPixels(100) - m_panels[0]->width() - m_panels[2]->sizeHint().width() -
                     m_panels[3]->sizeHint().width();
    m_panels[1]->setMinimumWidth(std::max(0, rest));
}

} // namespace vk
