/*
 * Lays out the dashboard window: a bold header, a row with the from and to date boxes and the Show
 * button, and under them the dashboard view inside a scroll area. The period starts as the one
 * Dashboard chooses for the context clock's date, and the constructor reads it at once. Each press
 * of Show reads the boxes' current dates again through refresh. On success refresh fills the view;
 * on failure it empties the view and warns through the context's prompter.
 */
#include "DashboardWindow.h"

#include "DashboardView.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "sales/Dashboard.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vk::sales {

namespace {

// Each period box pops up a calendar and shows month, day and a four-digit year.
QDateEdit* dateBox(const char* name, const QDate& date)
{
    auto* d = new QDateEdit(date);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    return d;
}

// The buddy lets the caption's ampersand letter move focus to its box, so Alt+F and Alt+T reach
// the from and to dates.
QLabel* caption(const char* name, const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    l->setBuddy(buddy);
    // The underlined letter is laid out apart, without the pair's kerning ("To"):
    // a little more than the measured width.
    l->setMinimumWidth(l->sizeHint().width() + l->fontMetrics().averageCharWidth());
    return l;
}

} // namespace

DashboardWindow::DashboardWindow(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmDashboard"));
    setWindowTitle(QStringLiteral("Dashboard"));
    // Both boxes start on the default period for today by the context's clock, so the window opens
    // already showing that period.
    const auto [from, to] = Dashboard::defaultPeriod(m_ctx.clock().today());
    m_from = dateBox("dtpFrom", from);
    m_to = dateBox("dtpTo", to);
    m_show = new QPushButton(QStringLiteral("&Show"));
    m_show->setObjectName(QStringLiteral("cmdShow"));
    m_show->setToolTip(QStringLiteral("Show the figures of the sales from the first to the last day"));
    m_show->setDefault(true);
    m_view = new DashboardView;
    // Charts stay readable in a small main window: below this size the view scrolls.
    m_view->setMinimumSize(960, 600);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrDashboard"));
    scroll->setWidget(m_view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto* header = new QLabel(QStringLiteral(" Dashboard"));
    header->setObjectName(QStringLiteral("labHeader"));
    header->setFrameShape(QFrame::Panel);
    header->setFrameShadow(QFrame::Raised);
    QFont big = header->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    header->setFont(big);

    auto* period = new QHBoxLayout;
    period->setSpacing(6);
    period->addWidget(caption("labFrom", QStringLiteral("&From"), m_from));
    period->addWidget(m_from);
    period->addSpacing(12);
    period->addWidget(caption("labTo", QStringLiteral("&To"), m_to));
    period->addWidget(m_to);
    period->addSpacing(12);
    period->addWidget(m_show);
    period->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(period);
    layout->addWidget(scroll, 1);

    connect(m_show, &QPushButton::clicked, this, [this] { refresh(); });
    // Runs only after the view and both boxes exist, so the first figures are in place before the
    // window is shown.
    refresh();
}

bool DashboardWindow::refresh()
{
    try {
        // Builds a Dashboard on the shared context for each call and passes it the boxes' dates as
        // they stand.
        m_view->setFigures(Dashboard(m_ctx).query(m_from->date(), m_to->date()));
        return true;
    } catch (const Error& e) {
        // Empty figures replace whatever the last good query showed, so the view never pairs the
        // chosen period with older numbers; the message carries the error's own description.
        m_view->setFigures(DashboardFigures{});
        m_ctx.prompter().message(e.description(), QStringLiteral("Dashboard"), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
}

} // namespace vk::sales
