#pragma once

#include <QWidget>

class QDateEdit;
class QPushButton;

namespace vk {

class AppContext;

namespace sales {

class DashboardView;

// frmDashboard ("Dashboard"): the sales figures and charts of a chosen period, by
// default the last 12 months.
class DashboardWindow : public QWidget {
    Q_OBJECT
public:
    explicit DashboardWindow(AppContext& ctx, QWidget* parent = nullptr);

    QDateEdit* fromBox() const { return m_from; }
    QDateEdit* toBox() const { return m_to; }
    DashboardView* view() const { return m_view; }

    // "&Show": the figures of the chosen period. False (after a box saying why)
    // when they could not be read.
    bool refresh();

private:
    AppContext& m_ctx;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QPushButton* m_show;
    DashboardView* m_view;
};

} // namespace sales
} // namespace vk
