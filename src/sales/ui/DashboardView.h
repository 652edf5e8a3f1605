#pragma once

#include "sales/Dashboard.h"

#include <QGuiApplication>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <memory>

class QChart;
class QChartView;
class QLabel;

namespace vk::sales {

// The dashboard's figures and charts for one period: contracts sold and revenue
// per month (bars), profit per representative (bars), the plan categories (pie),
// the share of finalized sales not transmitted and the cancellations. The window
// shows it under its period chooser; velkora-cli paints it into a picture.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(QWidget* parent = nullptr);

    void setFigures(const DashboardFigures& figures);

    // "$12,345.67": money as the dashboard shows it.
    static QString money(Currency amount);

    // The view with these figures, painted at this size on white. Needs a
    // QApplication (charts are widgets); throws vk::Error without one.
    static QImage picture(const DashboardFigures& figures, const QSize& size);
    // The size of the picture velkora-cli writes.
    static QSize pictureSize() { return {1200, 800}; }
    // The application object of a program that paints the charts (a QApplication),
    // for a program that otherwise needs no widgets.
    static std::unique_ptr<QGuiApplication> application(int& argc, char** argv);

private:
    QLabel* m_period;
    QLabel* m_sold;
    QLabel* m_profit;
    QLabel* m_notTransmitted;
    QLabel* m_cancellations;
    QChartView* m_contractsView;
    QChartView* m_revenueView;
    QChartView* m_repsView;
    QChartView* m_categoriesView;
};

} // namespace vk::sales
