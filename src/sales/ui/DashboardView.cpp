/*
 * Shows sales figures as text lines and four charts: contracts and revenue per month, profit per
 * representative and the share of each plan category. setFigures rewrites every label and builds
 * each chart anew, putting it in its view and deleting the chart it replaces. The same widget can
 * be drawn off screen into an image by picture(), which needs a QApplication and not only a
 * QGuiApplication. money() formats amounts with a dollar sign, comma-separated thousands and two
 * decimals.
 */
#include "DashboardView.h"

#include "common/Error.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegendMarker>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace vk::sales {

namespace {

// The figures are plain text the user can select and copy with the mouse.
QLabel* figure(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QChartView* chartView(const char* name)
{
    auto* v = new QChartView;
    v->setObjectName(QLatin1String(name));
    v->setRenderHint(QPainter::Antialiasing);
    v->setMinimumSize(200, 150);
    return v;
}

QChart* newChart(const QString& title)
{
    auto* c = new QChart;
    c->setTitle(title);
    c->setAnimationOptions(QChart::NoAnimation);
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setVisible(false);
    return c;
}

// A value axis from 0 (or the lowest value below it) to a round top.
QValueAxis* valueAxis(double low, double high, bool whole)
{
    auto* axis = new QValueAxis;
    low = std::min(0.0, low);
    high = std::max(high, whole ? 1.0 : 10.0);
    axis->setRange(low, high);
    // applyNiceNumbers widens the range to round ends, so the tick interval below is taken from
    // the adjusted max.
    axis->applyNiceNumbers();
    axis->setLabelFormat(whole ? QStringLiteral("%d") : QStringLiteral("%.0f"));
    axis->setTruncateLabels(false);
    if (whole) {
        // Whole contracts: no tick between two counts.
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        // Whole ticks at about eight per axis: a rounded top of 40 gives ceil(40 / 8) = 5, and a
        // top of 4 gives ceil(0.5) = 1, never less than one contract.
        axis->setTickInterval(std::max(1.0, std::ceil(axis->max() / 8.0)));
    }
    return axis;
}

// Month bars: one value per month of the period.
QChart* monthChart(const DashboardFigures& f, const QString& title, const QString& setName, bool contracts)
{
    QChart* chart = newChart(title);
    auto* set = new QBarSet(setName);
    set->setColor(contracts ? QColor(0x25, 0x63, 0xeb) : QColor(0x16, 0xa3, 0x4a));
    QStringList months;
    double low = 0, high = 0;
    for (const DashboardMonth& m : f.months) {
        // The contracts chart plots counts, the revenue chart the Currency amount as a double.
        const double v = contracts ? m.contracts : m.revenue.toDouble();
        *set << v;
        low = std::min(low, v);
        high = std::max(high, v);
        // Months are labelled like 03/24, one category per month in the order of f.months.
        months << m.month.toString(QStringLiteral("MM/yy"));
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(months);
    QFont small = x->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    x->setLabelsFont(small);
    // Labels whole (the axis cuts them long before they touch); more months than
    // fit side by side stand upright.
    x->setTruncateLabels(false);
    if (months.size() > 12)
        x->setLabelsAngle(-90);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis* y = valueAxis(low, high, contracts);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    return chart;
}

QChart* repsChart(const DashboardFigures& f)
{
    QChart* chart = newChart(f.reps.empty() ? QStringLiteral("Profit per sales representative (no sales)")
                                            : QStringLiteral("Profit per sales representative"));
    auto* set = new QBarSet(QStringLiteral("Profit"));
    set->setColor(QColor(0xf5, 0x9e, 0x0b));
    QStringList names;
    double low = 0, high = 0;
    // Largest on top: a horizontal bar chart draws its first category at the bottom.
    for (auto it = f.reps.rbegin(); it != f.reps.rend(); ++it) {
        // Negative profits are kept, so low can fall below zero and valueAxis then starts the axis
        // there.
        const double v = it->profit.toDouble();
        *set << v;
        low = std::min(low, v);
        high = std::max(high, v);
        names << it->name;
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto* y = new QBarCategoryAxis;
    // With no representatives the axis still receives one empty category rather than none.
    y->append(names.isEmpty() ? QStringList{QString()} : names);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    QValueAxis* x = valueAxis(low, high, false);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    return chart;
}

QChart* categoriesChart(const DashboardFigures& f)
{
    QChart* chart = newChart(f.categories.empty() ? QStringLiteral("Plan categories (no sales)")
                                                  : QStringLiteral("Plan categories"));
    // Colours far apart, so that neighbouring slices and their legend keys differ.
    static const QColor kColours[] = {QColor(0x25, 0x63, 0xeb), QColor(0x16, 0xa3, 0x4a), QColor(0xf5, 0x9e, 0x0b),
                                      QColor(0x93, 0x33, 0xea), QColor(0xdc, 0x26, 0x26), QColor(0x06, 0xb6, 0xd4),
                                      QColor(0xdb, 0x27, 0x77), QColor(0x65, 0xa3, 0x0d), QColor(0x64, 0x74, 0x8b)};
    auto* series = new QPieSeries;
    size_t n = 0;
    for (const DashboardCategory& c : f.categories) {
        const QString name = c.category.isEmpty() ? QStringLiteral("(no category)") : c.category;
        // The share of all contracts sold; with 3 of 12 contracts the label reads 25.0 %, and zero
        // total contracts give 0.0 instead of a division by zero.
        const double share = f.contracts > 0 ? 100.0 * c.contracts / f.contracts : 0.0;
        QPieSlice* slice = series->append(
            QStringLiteral("%1: %2 (%3 %)").arg(name).arg(c.contracts).arg(QLocale::c().toString(share, 'f', 1)),
            c.contracts);
        slice->setLabelVisible(false);
        // The nine colours repeat, so the tenth category takes the first colour again.
        slice->setColor(kColours[n++ % std::size(kColours)]);
        slice->setBorderColor(Qt::white);
    }
    series->setPieSize(0.85);
    chart->addSeries(series);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
    return chart;
}

void replaceChart(QChartView* view, QChart* chart)
{
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

} // namespace

DashboardView::DashboardView(QWidget* parent)
    : QWidget(parent),
      m_period(figure("labPeriod")),
      m_sold(figure("labSold")),
      m_profit(figure("labProfit")),
      m_notTransmitted(figure("labNotTransmitted")),
      m_cancellations(figure("labCancellations")),
      m_contractsView(chartView("chtContracts")),
      m_revenueView(chartView("chtRevenue")),
      m_repsView(chartView("chtProfit")),
      m_categoriesView(chartView("chtCategories"))
{
    setObjectName(QStringLiteral("fraDashboard"));
    setAutoFillBackground(true);
    QFont bold = m_period->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_period->setFont(bold);

    auto* figures = new QGridLayout;
    figures->addWidget(m_sold, 0, 0);
    figures->addWidget(m_profit, 0, 1);
    figures->addWidget(m_notTransmitted, 1, 0);
    figures->addWidget(m_cancellations, 1, 1);
    figures->setColumnStretch(0, 1);
    figures->setColumnStretch(1, 1);
    figures->setHorizontalSpacing(24);

    auto* charts = new QGridLayout;
    charts->addWidget(m_contractsView, 0, 0);
    charts->addWidget(m_revenueView, 0, 1);
    charts->addWidget(m_repsView, 1, 0);
    charts->addWidget(m_categoriesView, 1, 1);
    charts->setSpacing(6);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_period);
    layout->addLayout(figures);
    layout->addLayout(charts, 1);
    // Starting with empty figures gives every view a chart at once; an invalid from date leaves
    // the period line empty.
    setFigures(DashboardFigures{});
}

// Works on the absolute value: -1234567.5 gives "1234567.50", the whole part "1234567" gets commas
// at 4 and then 1, and the result is "-$1,234,567.50"; inserting from the right leaves the earlier
// positions in place.
QString DashboardView::money(Currency amount)
{
    const QString fixed = (amount < Currency() ? -amount : amount).toFixed(2);
    QString whole = fixed.left(fixed.size() - 3);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (amount < Currency() ? QStringLiteral("-$") : QStringLiteral("$")) + whole + fixed.right(3);
}

void DashboardView::setFigures(const DashboardFigures& f)
{
    const QString format = QStringLiteral("MM/dd/yyyy");
    m_period->setText(f.from.isValid() ? QStringLiteral("Sales from %1 to %2").arg(f.from.toString(format), f.to.toString(format))
                                       : QString());
    m_sold->setText(QStringLiteral("Contracts sold: %1    Revenue: %2").arg(f.contracts).arg(money(f.revenue)));
    m_profit->setText(QStringLiteral("Profit: %1").arg(money(f.profit)));
    m_notTransmitted->setText(QStringLiteral("Finalized but not transmitted: %1 of %2 (%3 %)")
                                  .arg(f.notTransmitted)
                                  .arg(f.contracts)
                                  .arg(QLocale::c().toString(100.0 * f.notTransmittedShare(), 'f', 1)));
    m_cancellations->setText(
        QStringLiteral("Cancellations: %1 (%2)").arg(f.cancellations).arg(money(f.cancelledAmount)));
    replaceChart(m_contractsView, monthChart(f, QStringLiteral("Contracts sold per month"), QStringLiteral("Contracts"), true));
    replaceChart(m_revenueView, monthChart(f, QStringLiteral("Revenue per month ($)"), QStringLiteral("Revenue"), false));
    replaceChart(m_repsView, repsChart(f));
    replaceChart(m_categoriesView, categoriesChart(f));
}

std::unique_ptr<QGuiApplication> DashboardView::application(int& argc, char** argv)
{
    // A full QApplication, not just a QGuiApplication, because picture() draws widgets and refuses
    // to run without one.
    return std::make_unique<QApplication>(argc, argv);
}

QImage DashboardView::picture(const DashboardFigures& figures, const QSize& size)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Error(err::InvalidArgument, QStringLiteral("The charts can only be drawn by a program with windows."));
    // Painted without being shown: render() lays out a hidden widget itself.
    DashboardView view;
    view.setFigures(figures);
    view.resize(size);
    // The image is filled white first, so any area the widget does not paint is white instead of
    // undefined.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

} // namespace vk::sales
