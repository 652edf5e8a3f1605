#pragma once

#include <QDialog>
#include <vector>

class QLabel;
class QListWidget;

namespace vk::rules {

class ConditionTester;

// frmTester: the items of a condition and their types side by side, the legend of
// the six types and the tester's verdict.
class TesterWindow : public QDialog {
    Q_OBJECT
public:
    explicit TesterWindow(ConditionTester& tester, QWidget* parent = nullptr);

    QListWidget* itemList() const { return m_items; }
    QListWidget* typeList() const { return m_types; }
    QLabel* legendLabel(int type) const { return m_legend[static_cast<size_t>(type)]; }
    QLabel* resultLabel() const { return m_result; }

private:
    void select(int row);

    ConditionTester& m_tester;
    QListWidget* m_items;
    QListWidget* m_types;
    std::vector<QLabel*> m_legend;
    QLabel* m_result;
};

} // namespace vk::rules
