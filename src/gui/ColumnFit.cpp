/*
 * Attaches a ColumnFitter to a table view as a child object. The fitter sizes the columns to their
 * contents and gives any width left over to one column. It refits at once when the viewport is
 * resized, and through a single queued call after model signals, so a burst of signals leads to
 * one fit. A second call on the same view finds the existing fitter and fits at once instead of
 * adding another.
 */
#include "ColumnFit.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace vk {

namespace {

class ColumnFitter : public QObject {
    Q_OBJECT
public:
    ColumnFitter(QTableView* view, int growColumn) : QObject(view), m_view(view), m_grow(growColumn)
    {
        view->viewport()->installEventFilter(this);
        // With a grow column set, last-section stretching is turned off so that only the grow
        // column takes the spare width.
        if (m_grow >= 0)
            view->horizontalHeader()->setStretchLastSection(false);
        watch(view->model());
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view->viewport() && event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void watch(QAbstractItemModel* model)
    {
        // Skips null and the model already watched, so the same signals are never connected twice;
        // fit calls this each time to pick up a model set after construction.
        if (!model || model == m_model)
            return;
        m_model = model;
        // Rows arrive one cell at a time: one fit once they are all there.
        const auto refit = [this] { schedule(); };
        connect(model, &QAbstractItemModel::modelReset, this, refit);
        connect(model, &QAbstractItemModel::layoutChanged, this, refit);
        connect(model, &QAbstractItemModel::rowsInserted, this, refit);
        connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
        connect(model, &QAbstractItemModel::dataChanged, this, refit);
        connect(model, &QAbstractItemModel::headerDataChanged, this, refit);
    }

    void schedule()
    {
        // Coalesces any number of model signals in one event-loop pass into one queued fit.
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_scheduled = false;
            fit();
        }, Qt::QueuedConnection);
    }

public:
    void fit()
    {
        // Sizing a column may bring a scroll bar, which resizes the viewport.
        if (m_fitting || !m_view->model())
            return;
        // Guard against re-entry from the viewport resize that this fit may itself cause.
        m_fitting = true;
        watch(m_view->model());
        QHeaderView* header = m_view->horizontalHeader();
        m_view->resizeColumnsToContents();
        if (m_grow >= 0 && m_grow < header->count() && !header->isSectionHidden(m_grow)) {
            // Example: a viewport 600 wide and columns totalling 450 give the grow column 150 more
            // pixels; when the contents are wider than the viewport, spare is at most 0 and
            // nothing shrinks.
            const int spare = m_view->viewport()->width() - header->length();
            if (spare > 0)
                header->resizeSection(m_grow, header->sectionSize(m_grow) + spare);
        }
        m_fitting = false;
    }

private:
    QTableView* m_view;
    QPointer<QAbstractItemModel> m_model;
    int m_grow;
    bool m_fitting = false;
    bool m_scheduled = false;
};

} // namespace

void fitColumnsToContents(QTableView* view, int growColumn)
{
    // Only direct children are searched, so a fitter on a nested view is not reused.
    if (auto* fitter = view->findChild<ColumnFitter*>(QString(), Qt::FindDirectChildrenOnly))
        fitter->fit();
    else
        new ColumnFitter(view, growColumn);
}

} // namespace vk

#include "ColumnFit.moc"
