// Every window of the program, opened at its default size on the demo folder: no
// caption (label, button, check box, radio button, tab, group box title, combo box
// value, list column or navigation caption) needs more width than it is given.

#include "backup/ui/BackupWindow.h"
#include "credit/ui/CreditOptionsDialog.h"
#include "credit/ui/CreditRequestWindow.h"
#include "data/Database.h"
#include "data/DemoData.h"
#include "data/Schema.h"
#include "fetchly/UpdateWizard.h"
#include "fetchly/ui/FetchlyWindow.h"
#include "people/PersonEditor.h"
#include "people/ui/CustomerPickerDialog.h"
#include "people/ui/PeopleListWindow.h"
#include "people/ui/PersonDialog.h"
#include "people/ui/PersonEditorWindow.h"
#include "people/ui/RepresentativesWindow.h"
#include "print/ui/CreditPrintWindow.h"
#include "print/ui/FormsWindow.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintFormWindow.h"
#include "print/ui/ReportsWindow.h"
#include "rating/ui/AddOnsWindow.h"
#include "rating/ui/ClassesWindow.h"
#include "rating/ui/MarkupWindow.h"
#include "rating/ui/PricingWindow.h"
#include "rating/ui/StatesWindow.h"
#include "rules/ConditionTester.h"
#include "rules/ui/ConditionsWindow.h"
#include "rules/ui/TesterWindow.h"
#include "sales/ProfitModel.h"
#include "sales/SalesList.h"
#include "sales/ui/BankInfoWindow.h"
#include "sales/ui/OtherDetailsWindow.h"
#include "sales/ui/ProfitDialog.h"
#include "sales/ui/QuotesWindow.h"
#include "sales/ui/SaleEditorWindow.h"
#include "server/SoapClient.h"
#include "server/ui/BlockRequestWindow.h"
#include "server/ui/CertificatePoolWindow.h"
#include "server/ui/HostCommunicationWindow.h"
#include "server/ui/ServerMessageWindow.h"
#include "shell/ui/ControlPanelWindow.h"
#include "shell/ui/DefaultsWindow.h"
#include "shell/ui/DisclaimerWindow.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PasswordDialog.h"
#include "shell/ui/SplashWindow.h"
#include "support/TestEnv.h"
#include "trace/ui/ErrorDialog.h"
#include "updates/ui/UpdatesWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolBox>
#include <QToolButton>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>
#include <memory>

using namespace vk;

namespace {

// Texts cut on purpose, by window and object name, with the reason.
struct Exception {
    // Case name as written in windowCases(); excepted() compares it with the first word of the
    // checker's window name, so one entry covers both passes of a window.
    const char* window;
    const char* object;
    const char* reason;
};
// Each entry silences faults for one object name in one window. A widget with no object name
// matches only an entry whose object is empty.
const Exception kExceptions[] = {
    {"frmPool", "dbgPoolCaption", "the pool's caption is elided in the middle on purpose; its tooltip is whole"},
};

// Drops the size suffix that the first test adds on its second pass. For example, "frmPool (main
// window 1270x890)" becomes "frmPool" before the lookup. The object name must then match exactly.
bool excepted(const QString& window, const QString& object)
{
    const QString name = window.section(QLatin1Char(' '), 0, 0);  // without the main window's size
    for (const Exception& e : kExceptions)
        if (name == QLatin1String(e.window) && object == QLatin1String(e.object))
            return true;
    return false;
}

// Returns the caption as it is drawn. Single ampersands mark the shortcut letter and are removed;
// a doubled one stays as one literal ampersand. For example, "&Save && Close" becomes "Save &
// Close".
QString withoutMnemonic(QString text)
{
    // The doubled ampersands are parked on a control character first, so that the remove on the
    // next line cannot eat them. Swapping the order of these three steps would drop both
    // characters of "&&".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Gives the class name and object name used in every fault line, such as "QLabel labName". An
// unnamed widget borrows the name of its nearest named ancestor, so the report still points
// somewhere findable.
QString describe(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        // An unnamed widget is told by the nearest named one around it.
        name = QStringLiteral("(no name)");
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
                name = QStringLiteral("(no name, in %1)").arg(p->objectName());
                break;
            }
    }
    return QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), name);
}

// Width the widest line of text needs.
int lineWidth(const QFontMetrics& fm, const QString& text)
{
    // Splits only at '\n', so callers turn other line breaks into '\n' first. With "Name\nPostal
    // address", the second line's advance is returned. Empty text gives 0.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// Width the longest word needs (what a wrapping text cannot go below).
int wordWidth(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    // Whitespace runs of any length count as one break, and empty pieces are skipped, so text made
    // only of blanks gives 0.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    return widest;
}

// One checker per window case. checkAll() walks the widgets and sends each caption to its
// measuring method. fault() records the lines, and faults() reads them back afterwards.
class Checker {
public:
    explicit Checker(QString window) : m_window(std::move(window)) {}

    // Returns a copy, in the order the faults were found, without duplicates.
    QStringList faults() const { return m_faults; }

    // Every visible widget of top, and every page of every tab widget and tool box.
    void checkAll(QWidget* top)
    {
        // Checks whatever is shown now first. findChildren is recursive, so this also covers
        // nested widgets on the pages that are currently selected.
        checkVisible(top);
        for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
            if (!tabs->isVisible())
                continue;
            // The page shown before the walk is remembered, so that the window is left as it was
            // found after every page has been selected once.
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                // Disabled or hidden tabs are skipped: a page the user cannot select is not
                // measured. Pages that were already current are checked again, and m_seen drops
                // the repeated lines.
                if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
                    continue;
                tabs->setCurrentIndex(i);
                // Selecting a page only queues its show and layout. Processing the events first
                // gives the page's widgets their real sizes and visibility before they are
                // measured.
                QApplication::processEvents();
                checkVisible(tabs->widget(i));
            }
            tabs->setCurrentIndex(was);
            QApplication::processEvents();
        }
        // Tool box pages are walked the same way as tab pages. Here every page is selected, with
        // no test for enabled items.
        for (QToolBox* box : top->findChildren<QToolBox*>()) {
            if (!box->isVisible())
                continue;
            const int was = box->currentIndex();
            for (int i = 0; i < box->count(); ++i) {
                box->setCurrentIndex(i);
                QApplication::processEvents();
                checkVisible(box->widget(i));
            }
            box->setCurrentIndex(was);
            QApplication::processEvents();
        }
    }

private:
    // Builds one line per cut caption, of the form window: class name [what] "text" needs N px,
    // has M px. Excepted widgets are dropped before the line is built. Identical lines, which come
    // from pages checked twice, are kept once.
    void fault(const QWidget* w, const QString& text, int needs, int has, const QString& what = QString())
    {
        if (excepted(m_window, w->objectName()))
            return;
        const QString line = QStringLiteral("%1: %2%3 \"%4\" needs %5 px, has %6 px")
                                 .arg(m_window, describe(w), what.isEmpty() ? QString() : QLatin1Char(' ') + what, text)
                                 .arg(needs)
                                 .arg(has);
        if (!m_seen.contains(line)) {
            m_seen.insert(line);
            m_faults << line;
        }
    }

    // Covers root itself and all its descendants. Hidden or zero-width widgets are skipped because
    // they show no caption. Each widget goes to the first kind it matches; a group box is tested
    // separately so that its title is checked whatever else it is.
    void checkVisible(QWidget* root)
    {
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all) {
            if (!w->isVisible() || w->width() <= 0)
                continue;
            if (auto* l = qobject_cast<QLabel*>(w))
                label(l);
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                button(b);
            else if (auto* bar = qobject_cast<QTabBar*>(w))
                tabBar(bar);
            else if (auto* c = qobject_cast<QComboBox*>(w))
                combo(c);
            else if (auto* t = qobject_cast<QTableView*>(w))
                table(t);
            else if (auto* list = qobject_cast<QListWidget*>(w); list && list->viewMode() == QListView::IconMode)
                iconList(list);
            if (auto* g = qobject_cast<QGroupBox*>(w))
                groupBox(g);
        }
    }

    // Labels that show a pixmap or no text have no caption to measure. Everything else is reduced
    // to the plain lines as drawn and compared with the room inside margin and indent.
    void label(QLabel* l)
    {
        QString text = l->text();
        if (text.isEmpty() || !l->pixmap().isNull())
            return;
        // Rich text is measured by its plain text. Without this, markup such as <b> would count
        // toward the width, and <br> would not split lines.
        if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
            text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        } else if (l->buddy()) {
            text = withoutMnemonic(text);
        }
        // A "\r\n" pair becomes two breaks, which adds an empty line. That line measures 0 and
        // changes no width.
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QFontMetrics fm(l->font());
        // The room is the contents rectangle shrunk by the margin on all four sides, and by a
        // positive indent on the width only. For example, a width of 200 with margin 5 leaves 190,
        // and indent 10 leaves 180.
        QRect room = l->contentsRect();
        const int margin = l->margin();
        room.adjust(margin, margin, -margin, -margin);
        if (l->indent() > 0 && l->indent() != -1)
            room.setWidth(room.width() - l->indent());
        // A wrapping label can break only between words. Its longest word must fit the width, and
        // the wrapped block must fit the height. After a longest-word fault the method returns, so
        // one label is not reported twice.
        if (l->wordWrap()) {
            const int word = wordWidth(fm, text);
            if (word > room.width()) {
                fault(l, text, word, room.width(), QStringLiteral("(longest word)"));
                return;
            }
            // The 100000 px height stands for "unbounded", so boundingRect reports the full height
            // of the text wrapped at the room's width.
            const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
            if (needed.height() > room.height())
                fault(l, text, needed.height(), room.height(), QStringLiteral("(height of the wrapped lines)"));
            return;
        }
        const int needs = lineWidth(fm, text);
        if (needs > room.width())
            fault(l, text, needs, room.width());
    }

    // The text room comes from the style, for each kind of button, so that indicators, frames and
    // menu arrows are left out of it. An icon shown beside the text adds its width plus 4 px to
    // what the text needs.
    void button(QAbstractButton* b)
    {
        const QString text = withoutMnemonic(b->text());
        if (text.isEmpty())
            return;
        const QFontMetrics fm(b->font());
        const int needs = lineWidth(fm, text);
        QStyle* style = b->style();
        int room = 0;
        int iconRoom = 0;
        // SE_CheckBoxContents is the area beside the indicator square, so the square itself never
        // counts as room for the text. The radio button branch does the same.
        if (auto* c = qobject_cast<QCheckBox*>(b)) {
            QStyleOptionButton opt;
            opt.initFrom(c);
            opt.rect = c->rect();
            opt.text = c->text();
            opt.icon = c->icon();
            opt.iconSize = c->iconSize();
            room = style->subElementRect(QStyle::SE_CheckBoxContents, &opt, c).width();
            iconRoom = c->icon().isNull() ? 0 : c->iconSize().width() + 4;
        } else if (auto* r = qobject_cast<QRadioButton*>(b)) {
            QStyleOptionButton opt;
            opt.initFrom(r);
            opt.rect = r->rect();
            opt.text = r->text();
            opt.icon = r->icon();
            opt.iconSize = r->iconSize();
            room = style->subElementRect(QStyle::SE_RadioButtonContents, &opt, r).width();
            iconRoom = r->icon().isNull() ? 0 : r->iconSize().width() + 4;
        } else if (auto* p = qobject_cast<QPushButton*>(b)) {
            QStyleOptionButton opt;
            opt.initFrom(p);
            opt.rect = p->rect();
            opt.text = p->text();
            opt.icon = p->icon();
            opt.iconSize = p->iconSize();
            // Flat and menu features change the contents rectangle the style returns. A menu
            // button additionally loses the width of its indicator.
            if (p->isFlat())
                opt.features |= QStyleOptionButton::Flat;
            if (p->menu())
                opt.features |= QStyleOptionButton::HasMenu;
            room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, p).width();
            if (p->menu())
                room -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, p);
            iconRoom = p->icon().isNull() ? 0 : p->iconSize().width() + 4;
        } else if (auto* t = qobject_cast<QToolButton*>(b)) {
            // An icon-only tool button with an icon draws no text, so there is nothing to cut.
            // Without an icon, its text is drawn and is checked.
            if (t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull())
                return;
            const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, t);
            // The frame is removed on both sides. The icon counts only when it sits beside the
            // text; an icon above the text takes height, not width.
            room = t->contentsRect().width() - 2 * frame;
            if (t->popupMode() == QToolButton::MenuButtonPopup)
                room -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, t);
            if (!t->icon().isNull() && t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                iconRoom = t->iconSize().width() + 4;
        } else {
            // Buttons of any other class are measured against their plain contents rectangle.
            room = b->contentsRect().width();
        }
        if (needs + iconRoom > room)
            fault(b, text, needs + iconRoom, room);
    }

    // A tab whose rectangle runs past the bar cannot be seen whole. Such a tab is reported by its
    // right edge rather than by its text. For example, a tab ending at x = 499 in a 400 px bar
    // reports needs 500 px, has 400 px.
    void tabBar(QTabBar* bar)
    {
        const QFontMetrics fm(bar->font());
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QString text = withoutMnemonic(bar->tabText(i));
            const QRect r = bar->tabRect(i);
            if (!bar->rect().contains(r)) {
                fault(bar, text, r.right() + 1, bar->width(), QStringLiteral("tab (outside its bar)"));
                continue;
            }
            // The option mirrors this tab's own shape and icon, so the style returns the text
            // rectangle that painting would use.
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.rect = r;
            opt.text = bar->tabText(i);
            opt.shape = bar->shape();
            opt.icon = bar->tabIcon(i);
            opt.iconSize = bar->iconSize();
            const QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
            const int needs = fm.horizontalAdvance(text);
            if (needs > textRect.width())
                fault(bar, text, needs, textRect.width(), QStringLiteral("tab"));
        }
    }

    // The room is the part of the style's label rectangle that lies inside the box. A checkable
    // box includes its check box, so the label rectangle shifts past it.
    void groupBox(QGroupBox* g)
    {
        if (g->title().isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.rect = g->rect();
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        if (g->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        opt.textAlignment = g->alignment();
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        const int needs = QFontMetrics(g->font()).horizontalAdvance(withoutMnemonic(g->title()));
        // Clips the label to the box on both sides, inclusive. For example, a label spanning
        // 8..207 in a box whose right edge is 149 has 149 - 8 + 1 = 142 px. A label reaching past
        // the box is reported even when the text alone would fit.
        const int has = std::min(label.right(), g->rect().right()) - std::max(label.left(), 0) + 1;
        if (needs > has || label.right() > g->rect().right())
            fault(g, withoutMnemonic(g->title()), needs, has, QStringLiteral("title"));
    }

    void combo(QComboBox* c)
    {
        // Editable combo boxes are skipped, as is an empty value. Only the current value is
        // measured, not the other items in the list.
        if (c->isEditable())
            return;
        const QString text = c->currentText();
        if (text.isEmpty())
            return;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.rect = c->rect();
        opt.editable = false;
        opt.currentText = text;
        opt.frame = c->hasFrame();
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        const int needs = QFontMetrics(c->font()).horizontalAdvance(text);
        // The value is drawn inside the field with the line edit's margins.
        const int has = field.width() - 4;
        if (needs > has)
            fault(c, text, needs, has, QStringLiteral("value"));
    }

    // Column headings, and the cells of the rows on the screen.
    void table(QTableView* t)
    {
        // Measures headings for every shown column, and cells only for the rows the viewport
        // shows. Each side of the text loses a margin taken from the focus frame metric, as the
        // views' default drawing leaves.
        QAbstractItemModel* m = t->model();
        if (!m)
            return;
        QStyle* style = t->style();
        const int textMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        QHeaderView* header = t->horizontalHeader();
        const QFontMetrics cellFm(t->font());
        const QFontMetrics headFm(header->font());
        const int headMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // rowAt gives -1 where there is no row. An empty top falls back to row 0. A bottom pixel
        // below the last row falls back to the last row, so with 3 rows in a tall viewport, rows 0
        // to 2 are checked. With no rows, the loop never runs.
        const int firstRow = std::max(0, t->rowAt(0));
        int lastRow = t->rowAt(t->viewport()->height() - 1);
        if (lastRow < 0)
            lastRow = m->rowCount() - 1;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (t->isColumnHidden(c) || t->columnWidth(c) <= 0)
                continue;
            const int width = t->columnWidth(c);
            if (header->isVisible()) {
                const QString head = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                int needs = lineWidth(headFm, head) + headMargin;
                // The sort arrow takes room only in the column the header is sorted by, and only
                // while the indicator is shown.
                if (header->isSortIndicatorShown() && header->sortIndicatorSection() == c)
                    needs += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
                if (!head.isEmpty() && needs > width)
                    fault(t, head, needs, width, QStringLiteral("column heading"));
            }
            for (int r = firstRow; r <= lastRow && r < m->rowCount(); ++r) {
                if (t->isRowHidden(r))
                    continue;
                const QModelIndex i = m->index(r, c);
                const QString text = i.data(Qt::DisplayRole).toString();
                // A cell spanning several columns has more than this column's width, so it is not
                // judged by this column alone.
                if (text.isEmpty() || t->columnSpan(r, c) > 1)
                    continue;
                int needs = lineWidth(cellFm, text) + textMargin;
                // A check box adds its indicator width plus another margin, and an icon adds the
                // view's icon size, or the style's small icon size when none is set.
                if (i.data(Qt::CheckStateRole).isValid())
                    needs += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, t) + textMargin;
                if (!i.data(Qt::DecorationRole).isNull())
                    needs += t->iconSize().isValid() ? t->iconSize().width() + textMargin
                                                     : style->pixelMetric(QStyle::PM_SmallIconSize) + textMargin;
                if (needs > width)
                    fault(t, text, needs, width, QStringLiteral("cell of column \"%1\"").arg(
                                                      m->headerData(c, Qt::Horizontal).toString()));
            }
        }
    }

    // The navigation bar: captions under their icon, on lines broken at blanks (by
    // the view when it wraps words, else in the text itself).
    void iconList(QListWidget* l)
    {
        // Each caption must fit within its item rectangle. It is checked for width first, then for
        // the height of its text lines under the icon, then for lying inside the viewport.
        const QFontMetrics fm(l->font());
        const int textMargin = 2 * (l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, l) + 1);
        for (int i = 0; i < l->count(); ++i) {
            QListWidgetItem* it = l->item(i);
            const QRect r = l->visualItemRect(it);
            const int room = r.width() - textMargin;
            const QString text = it->text();
            // Newlines are turned into blanks only for the report, so each fault stays on one
            // line. The measuring below uses the original text.
            const QString shown = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
            // With word wrap on, the view may break at any blank, so only the longest word must
            // fit. Without it, breaks come only from the text's own newlines, so the widest line
            // must fit.
            const int word = l->wordWrap() ? wordWidth(fm, text) : lineWidth(fm, text);
            if (word > room) {
                fault(l, shown, word, room,
                      l->wordWrap() ? QStringLiteral("navigation caption (longest word)")
                                    : QStringLiteral("navigation caption (longest line)"));
                continue;
            }
            const QRect lines = fm.boundingRect(QRect(0, 0, room, 100000), l->wordWrap() ? Qt::TextWordWrap : 0, text);
            // The icon's height plus one margin above and below. For example, a 32 px icon with a
            // 6 px text margin gives 38 px.
            const int iconHeight = l->iconSize().height() + 2 * (textMargin / 2);
            if (lines.height() + iconHeight > r.height())
                fault(l, shown, lines.height() + iconHeight, r.height(), QStringLiteral("navigation caption (height)"));
            // Compared with the viewport rather than the list, so an item under the scroll bar or
            // frame counts as outside.
            if (r.right() > l->viewport()->width())
                fault(l, shown, r.right() + 1, l->viewport()->width(), QStringLiteral("navigation caption (outside the bar)"));
        }
    }

    // Prefixes every fault line, and is matched against kExceptions.
    QString m_window;
    QStringList m_faults;
    // Holds every line already recorded, so fault() can drop repeats while m_faults keeps their
    // order.
    QSet<QString> m_seen;
};

// Names of the Deal table's fields in the sales database, in schema order. These are the fields
// the condition tester case is given.
QStringList dealFields()
{
    QStringList names;
    for (const FieldDef& f : schema::table(DbFile::Sales, u"Deal")->fields)
        names << QLatin1String(f.name);
    return names;
}

// The demo folder, a main window at its default size, and what some windows need.
struct Program {
    // Holds the temporary demo folder that all other members use, so it is declared first and
    // destroyed last.
    test::TestEnv env;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<server::SoapClient> client;
    // Id of the first sale the list loads. It stays 0 unless the list loads with at least two
    // rows.
    long long saleId = 0;
    bool finalized = false;
    // What a window works on (an editor, a tester, a wizard); gone before the folder.
    std::vector<std::shared_ptr<void>> keep;

    // Builds a T from the forwarded arguments and stores it in keep. The returned reference stays
    // valid for as long as the Program lives.
    template <typename T, typename... Args>
    T& make(Args&&... args)
    {
        auto object = std::make_shared<T>(std::forward<Args>(args)...);
        keep.push_back(object);
        return *object;
    }

    Program()
    {
        // The demo database must exist, and the context must point at its folder, before the
        // client, the sales list or the main window reads it.
        createDemoDatabase(env.dbFolder());
        env.ctx->dbFolder = env.dbFolder();
        client = std::make_unique<server::SoapClient>(*env.ctx);
        sales::SalesList list(*env.ctx);
        // Two sales are needed so that the sale being edited (row 0) and the finalized one (row 1)
        // are different records.
        if (list.load() && list.rowCount() > 1) {
            saleId = list.idAt(0);
            // One finalized sale, with its certificate, for the transmission list.
            Database db(dbfile::path(env.dbFolder(), DbFile::Sales));
            db.exec(QStringLiteral("UPDATE [Deal] SET [Status] = 1, [Warranty Certificate] = 700123 WHERE [ID] = ?"),
                    {list.idAt(1)});
            // True only when exactly one sale is finalized after the update. The frmTransmit case
            // expects that.
            finalized = db.scalar(QStringLiteral("SELECT count(*) FROM [Deal] WHERE [Status] = 1")).toInt() == 1;
        }
        // Created after the data is in place, and shown at its default size. Processing the events
        // lets its first layout finish before any case opens.
        main = std::make_unique<MainWindow>(*env.ctx);
        main->show();
        QApplication::processEvents();
    }

    // A window the navigation bar or the lists open: maximized in the main window.
    QWidget* child(QWidget* w)
    {
        // The same pointer is handed back so that a case can create and return its window in one
        // expression. The test never deletes these windows itself.
        main->openChild(w);
        return w;
    }
};

// How a window opens: in the main window (child) or on its own (dialog).
struct WindowCase {
    // Shown in SCOPED_TRACE and in the fault lines, and looked up in kExceptions.
    const char* name;
    std::function<QWidget*(Program&)> open;
    // True for windows opened inside the main window. Those take part in the second pass at the
    // screen-filling size, and the test does not delete them.
    bool child = false;
};

// Clicks a navigation item by key. In activation history order, the last sub window is the one
// activated most recently, which is the one the click opened. Returns null when no sub window
// exists; the test asserts against that.
QWidget* openByItem(Program& p, const char* key)
{
    p.main->clickItem(QLatin1String(key));
    QApplication::processEvents();
    const QList<QMdiSubWindow*> subs = p.main->mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
    return subs.isEmpty() ? nullptr : subs.last()->widget();
}

const std::vector<WindowCase>& windowCases()
{
    using people::PersonKind;
    // Built once and reused for both passes. Each open function receives a fresh Program, so no
    // window sees state left by another case.
    static const std::vector<WindowCase> cases = {
        {"mdiVK", [](Program& p) -> QWidget* { return p.main.get(); }},
        {"frmDefaults", [](Program& p) { return openByItem(p, "Defaults"); }, true},
        {"frmQuotes", [](Program& p) { return openByItem(p, "Warranties"); }, true},
        {"frmDashboard", [](Program& p) { return openByItem(p, "Dashboard"); }, true},
        {"frmTransmit",
         [](Program& p) {
             // EXPECT rather than ASSERT, so a setup that differs is reported but the window is
             // still checked.
             EXPECT_TRUE(p.finalized);
             QWidget* w = openByItem(p, "Transmit");
             // The transmission list is expected to hold exactly the one sale finalized in the
             // Program constructor.
             auto* grid = w ? w->findChild<QTableView*>(QStringLiteral("dbgQuotes")) : nullptr;
             EXPECT_TRUE(grid && grid->model()->rowCount() == 1);
             return w;
         },
         true},
        {"frmReports", [](Program& p) { return openByItem(p, "Reports"); }, true},
        {"frmBackup", [](Program& p) { return openByItem(p, "Backup"); }, true},
        {"frmE_Co", [](Program& p) { return openByItem(p, "Organization"); }, true},
        {"frmE_Emp", [](Program& p) { return openByItem(p, "Reps"); }, true},
        {"frmCustomers", [](Program& p) { return openByItem(p, "Customers"); }, true},
        {"frmDealers", [](Program& p) { return openByItem(p, "Dealers"); }, true},
        {"frmLienH", [](Program& p) { return openByItem(p, "Lienholders"); }, true},
        {"frmE_Cust",
         [](Program& p) {
             return p.child(new people::PersonEditorWindow(*p.env.ctx, PersonKind::Customer, 1,
                                                           QStringLiteral("Edit Customer Record")));
         },
         true},
        {"frmE_Dlr",
         [](Program& p) {
             return p.child(new people::PersonEditorWindow(*p.env.ctx, PersonKind::Dealer, 1,
                                                           QStringLiteral("Edit Dealer Record")));
         },
         true},
        {"frmE_Lien",
         [](Program& p) {
             return p.child(new people::PersonEditorWindow(*p.env.ctx, PersonKind::Lienholder, 1,
                                                           QStringLiteral("Edit Lienholder Record")));
         },
         true},
        {"frmCredit", [](Program& p) { return p.child(new credit::CreditRequestWindow(*p.env.ctx)); }, true},
        {"frmEditor", [](Program& p) { return p.child(new sales::SaleEditorWindow(*p.env.ctx, p.saleId)); }, true},
        {"frmIcons", [](Program& p) -> QWidget* { return new ControlPanelWindow(*p.env.ctx); }},
        {"frmDisclaimer", [](Program& p) -> QWidget* { return new DisclaimerWindow(*p.env.ctx); }},
        {"frmPassword", [](Program& p) -> QWidget* { return new PasswordDialog(*p.env.ctx); }},
        {"frmSplash", [](Program&) -> QWidget* { return new SplashWindow(5910 / 15, 3165 / 15); }},
        {"frmError",
         [](Program&) -> QWidget* {
             // Every field of the report is filled so that each caption of the dialog has text to
             // measure.
             ErrorReport report;
             report.module = QStringLiteral("VINbas");
             report.procedure = QStringLiteral("Sub DecodeVIN");
             report.number = 13;
             report.description = QStringLiteral("Type mismatch");
             return new ErrorDialog(report);
         }},
        {"frmCustSelect", [](Program& p) -> QWidget* { return new people::CustomerPickerDialog(*p.env.ctx); }},
        {"frmE_Cust1",
         [](Program& p) -> QWidget* {
             // The editor lives in keep. The dialog's owner is declared after the Program in the
             // test, so the dialog is deleted before the editor it works on.
             return new people::PersonDialog(p.make<people::PersonEditor>(*p.env.ctx, PersonKind::Customer));
         }},
        {"frmE_Dlr1",
         [](Program& p) -> QWidget* {
             return new people::PersonDialog(p.make<people::PersonEditor>(*p.env.ctx, PersonKind::Dealer));
         }},
        {"frmE_Lien1",
         [](Program& p) -> QWidget* {
             return new people::PersonDialog(p.make<people::PersonEditor>(*p.env.ctx, PersonKind::Lienholder));
         }},
        {"frmE_Emp1",
         [](Program& p) -> QWidget* {
             return new people::PersonDialog(p.make<people::PersonEditor>(*p.env.ctx, PersonKind::Representative));
         }},
        {"frmCreditOptions", [](Program& p) -> QWidget* { return new credit::CreditOptionsDialog(*p.env.ctx); }},
        {"frmAutoBackup", [](Program&) -> QWidget* { return new backup::AutoBackupWindow; }},
        {"frmCreditPrint", [](Program& p) -> QWidget* { return new print::CreditPrintWindow(*p.env.ctx); }},
        {"frmDlrAgreement", [](Program& p) -> QWidget* { return new print::DealerAgreementWindow(*p.env.ctx); }},
        {"frmForms", [](Program& p) -> QWidget* { return new print::FormsWindow(*p.env.ctx); }},
        {"frmPrint", [](Program& p) -> QWidget* { return new print::PrintFormWindow(*p.env.ctx); }},
        {"frmPreview",
         [](Program& p) -> QWidget* {
             // The writer and painter live in their own scope. Their destruction ends the painting
             // and completes the file before the preview window opens it.
             const QString pdf = p.env.path(QStringLiteral("preview.pdf"));
             {
                 QPdfWriter writer(pdf);
                 QPainter painter(&writer);
                 painter.drawText(QPointF(100, 100), QStringLiteral("Page one"));
             }
             return new print::PreviewWindow(pdf, QStringLiteral("Message from Server"));
         }},
        {"frmAddOns", [](Program& p) -> QWidget* { return new rating::AddOnsWindow(*p.env.ctx); }},
        {"frmClasses", [](Program& p) -> QWidget* { return new rating::ClassesWindow(*p.env.ctx); }},
        {"frmMarkup", [](Program& p) -> QWidget* { return new rating::MarkupWindow(*p.env.ctx); }},
        {"frmPricing", [](Program& p) -> QWidget* { return new rating::PricingWindow(*p.env.ctx); }},
        {"frmStates", [](Program& p) -> QWidget* { return new rating::StatesWindow(*p.env.ctx); }},
        {"frmConditions", [](Program& p) -> QWidget* { return new rules::ConditionsWindow(*p.env.ctx); }},
        {"frmTester",
         [](Program& p) -> QWidget* {
             // The tester is run before its window is built, so the window opens on results rather
             // than on an empty state.
             auto& tester = p.make<rules::ConditionTester>(
                 QStringLiteral("12"), QStringLiteral("IF [Car_Make] = 'DODGE' THEN {Class} = 4"), dealFields());
             tester.run(*p.env.ctx);
             return new rules::TesterWindow(tester);
         }},
        {"frmBankInfo",
         [](Program& p) -> QWidget* { return new sales::BankInfoWindow(*p.env.ctx, p.saleId, QStringLiteral("1000")); }},
        {"frmOther",
         [](Program& p) -> QWidget* {
             // This editor window is never shown; it exists only to supply the sale editor for the
             // same sale the other cases use.
             auto& sale = p.make<sales::SaleEditorWindow>(*p.env.ctx, p.saleId);
             return new sales::OtherDetailsWindow(sale.editor());
         }},
        {"frmProfit",
         [](Program& p) -> QWidget* {
             auto& sale = p.make<sales::SaleEditorWindow>(*p.env.ctx, p.saleId);
             return new sales::ProfitDialog(p.make<sales::ProfitModel>(*p.env.ctx, sale.editor()));
         }},
        {"frmBlock", [](Program& p) -> QWidget* { return new server::BlockRequestWindow(*p.env.ctx); }},
        {"frmPool", [](Program& p) -> QWidget* { return new server::CertificatePoolWindow(*p.env.ctx); }},
        {"frmServerMsg", [](Program& p) -> QWidget* { return new server::ServerMessageWindow(*p.env.ctx); }},
        {"frmUpdates", [](Program& p) -> QWidget* { return new updates::UpdatesWindow(*p.env.ctx); }},
        {"frmSupport", [](Program& p) -> QWidget* { return new updates::SupportTicketWindow(*p.env.ctx, *p.client); }},
        {"frmAccount", [](Program& p) -> QWidget* { return new updates::AccountSetupWindow(*p.env.ctx, *p.client); }},
        {"frmUpdate",
         [](Program& p) -> QWidget* {
             // Settings are read from an ini file in the test folder. The wizard is started before
             // its window is built, so the window opens on the wizard's first state.
             auto& own = p.make<SettingsStore>(p.env.path(QStringLiteral("fetchly.ini")), p.env.programFolder());
             auto& wizard = p.make<fetchly::UpdateWizard>(*p.env.ctx, own, p.env.programFolder(),
                                                          QStringLiteral("SMITH & SONS|77|"));
             wizard.start();
             return new fetchly::FetchlyWindow(wizard);
         }},
    };
    return cases;
}

} // namespace

// The first pass opens every case at the main window's default size. The second pass repeats only
// the main window and its children, with the main window resized first. All fault lines are
// gathered and reported together at the end.
TEST(Captions, EveryWindowShowsItsCaptionsWhole)
{
    QStringList faults;
    // The main window and its children at the main window's default size, and once
    // more on a 1280 x 900 screen filled by the main window.
    const QSize screenFilled(1270, 890);
    // An invalid QSize means "leave the default size". Only screenFilled actually resizes the main
    // window.
    for (const QSize mainSize : {QSize(), screenFilled})
    for (const WindowCase& c : windowCases()) {
        const bool inMain = c.child || QLatin1String(c.name) == QLatin1String("mdiVK");
        if (mainSize.isValid() && !inMain)
            continue;
        const QString name = QLatin1String(c.name) +
            (mainSize.isValid() ? QStringLiteral(" (main window %1x%2)").arg(mainSize.width()).arg(mainSize.height())
                                : QString());
        SCOPED_TRACE(name.toStdString());
        // A fresh demo folder and main window for each case, so windows opened or data changed by
        // one case cannot affect the next.
        Program p;
        if (mainSize.isValid()) {
            // The resize happens before the case opens its window, so a maximized child is laid
            // out at the larger size.
            p.main->resize(mainSize);
            QApplication::processEvents();
        }
        QWidget* w = c.open(p);
        // A missing window ends the whole test, because there would be nothing to measure.
        ASSERT_NE(w, nullptr) << c.name;
        std::unique_ptr<QWidget> own;
        // Stand-alone windows are owned and shown here. Children and the main window itself stay
        // with the main window.
        if (!c.child && w != p.main.get()) {
            own.reset(w);
            w->show();
        }
        QApplication::processEvents();
        Checker check(name);
        check.checkAll(c.child ? static_cast<QWidget*>(w) : w);
        faults << check.faults();
        // The window is hidden before own deletes it at the end of the iteration. Own is declared
        // after the Program, so it goes first.
        if (own)
            own->hide();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " clipped:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

// The check itself: each kind of caption, given too little room, is reported with its
// window, name and text; given its room, it is not.
TEST(Captions, TheCheckReportsEachKindOfCutCaption)
{
    // Builds the same ten captions twice: at 40 px, where each must be reported, and at 400 px,
    // where none may be.
    const QString longText = QStringLiteral("Cancellation Server Address");
    auto build = [&](bool roomy, QWidget& top) {
        const int width = roomy ? 400 : 40;
        auto add = [&](QWidget* w, const char* name) {
            w->setObjectName(QLatin1String(name));
            w->setParent(&top);
            w->setFixedWidth(width);
            // Every widget is at least 40 px tall or as tall as its size hint asks, so that the
            // narrow pass fails on width rather than height.
            w->setFixedHeight(std::max(w->sizeHint().height(), 40));
            // The widget is already parented here, so the count includes it. The first widget
            // lands at y = 50, and each later one 50 px lower.
            w->move(0, 50 * static_cast<int>(top.children().size()));
        };
        add(new QLabel(longText), "labPlain");
        auto* wrapping = new QLabel(QStringLiteral("Communications ") + longText);
        wrapping->setWordWrap(true);
        add(wrapping, "labWrapping");
        // The leading ampersand checks that the report names the caption without its shortcut
        // marker.
        add(new QPushButton(QStringLiteral("&") + longText), "cmdButton");
        add(new QCheckBox(longText), "chkBox");
        add(new QRadioButton(longText), "optRadio");
        auto* tool = new QToolButton;
        tool->setText(longText);
        add(tool, "cmdTool");
        auto* combo = new QComboBox;
        combo->addItem(longText);
        add(combo, "cboCombo");
        add(new QGroupBox(longText), "fraGroup");
        auto* tabs = new QTabBar;
        tabs->addTab(longText);
        // With no scroll buttons and no eliding, the narrow tab keeps its full width and runs past
        // the 40 px bar, so it is reported.
        tabs->setUsesScrollButtons(false);
        tabs->setElideMode(Qt::ElideNone);
        add(tabs, "tabBar");
        auto* grid = new QTableWidget(1, 1);
        grid->setHorizontalHeaderLabels({longText});
        grid->setItem(0, 0, new QTableWidgetItem(longText));
        grid->horizontalHeader()->setStretchLastSection(false);
        // Stretching is turned off so that the column keeps exactly 30 or 380 px, whatever the
        // table's width.
        grid->setColumnWidth(0, roomy ? 380 : 30);
        add(grid, "dbgGrid");
        // Overrides the 40 px height set by add(), so the header and the one row both fit in the
        // viewport and the cell is checked.
        grid->setFixedHeight(120);
        // Leaves 20 px beside the widgets, and room below the last one plus the taller grid.
        top.resize(width + 20, 50 * static_cast<int>(top.children().size()) + 200);
    };
    {
        QWidget top;
        top.setObjectName(QStringLiteral("frmNarrow"));
        build(false, top);
        top.show();
        QApplication::processEvents();
        Checker check(QStringLiteral("frmNarrow"));
        check.checkAll(&top);
        const QStringList faults = check.faults();
        // Setting VK_SHOW_FAULTS prints the narrow pass's lines, so the reports can be read even
        // when every expectation holds.
        if (qEnvironmentVariableIsSet("VK_SHOW_FAULTS"))
            std::cerr << faults.join(QLatin1Char('\n')).toStdString() << "\n";
        for (const char* name : {"labPlain", "labWrapping", "cmdButton", "chkBox", "optRadio", "cmdTool", "cboCombo",
                                 "fraGroup", "tabBar", "dbgGrid"}) {
            // The blanks around the name match the space between class and object name in
            // describe(), and the space after the name. A bare name could also match inside
            // another name or in the caption text.
            const QString needle = QLatin1Char(' ') + QLatin1String(name) + QLatin1Char(' ');
            EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const QString& f) {
                return f.startsWith(QLatin1String("frmNarrow: ")) && f.contains(needle) &&
                       (f.contains(longText) || f.contains(QStringLiteral("Communications")));
            })) << name << " not reported:\n" << faults.join(QLatin1Char('\n')).toStdString();
        }
        // Heading and cell of the grid both.
        EXPECT_TRUE(faults.join(QLatin1Char('\n')).contains(QStringLiteral("column heading")));
        EXPECT_TRUE(faults.join(QLatin1Char('\n')).contains(QStringLiteral("cell of column")));
    }
    {
        QWidget top;
        build(true, top);
        top.show();
        QApplication::processEvents();
        // The roomy top has no object name; the checker's own name supplies the window label. No
        // line at all may appear here, which shows that captions with enough room are not
        // reported.
        Checker check(QStringLiteral("frmRoomy"));
        check.checkAll(&top);
        EXPECT_TRUE(check.faults().isEmpty()) << check.faults().join(QLatin1Char('\n')).toStdString();
    }
}
