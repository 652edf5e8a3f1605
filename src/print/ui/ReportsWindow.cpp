/*
 * Builds the "Reports" window on top of a ReportsModel: a list of report files, a date range with
 * preset choices, four margin boxes and the print buttons. The model holds the state. The
 * constructor loads it and copies the files, the chosen file, the range and the margins into the
 * widgets. commit copies the widgets back before each run and before saving. save runs once, from
 * closeEvent or from the destructor, whichever comes first. An empty date is shown in a date box
 * as the day kEmptyDate and becomes an invalid QDate in the model.
 */
#include "ReportsWindow.h"

#include "PrintHooks.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vk::print {

namespace {

// A date box shows this day as empty: it lies before the first date it accepts.
const QDate kEmptyDate(1989, 12, 31);

QDateEdit* dateBox(const char* name, const QString& tip)
{
    auto* d = new QDateEdit;
    d->setObjectName(QLatin1String(name));
    d->setToolTip(tip);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    // kEmptyDate is the minimum of the range, so the date box shows its special value text, a
    // single space, for that day. The box therefore starts out blank.
    d->setDateRange(kEmptyDate, QDate(9999, 12, 31));
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(kEmptyDate);
    return d;
}

QDate dateOf(const QDateEdit* d)
{
    // The blank day 12/31/1989 becomes a null QDate, while 01/01/1990 and any later day pass
    // through unchanged.
    return d->date() == kEmptyDate ? QDate() : d->date();
}

QPushButton* button(const char* name, const QString& caption, const QString& tip)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    // Buttons are 8 pixels taller than Qt's suggested height.
    b->setMinimumHeight(b->sizeHint().height() + 8);
    return b;
}

QLabel* panel(const char* name, const QString& caption)
{
    auto* p = new QLabel(caption);
    p->setObjectName(QLatin1String(name));
    p->setFrameShape(QFrame::Panel);
    p->setFrameShadow(QFrame::Raised);
    p->setLineWidth(2);
    p->setAutoFillBackground(true);
    return p;
}

} // namespace

ReportsWindow::ReportsWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_model(ctx), File1(new QListWidget), cboDate(new QComboBox),
      dteFrom(dateBox("dteFrom", QStringLiteral("Report start date."))),
      dteTo(dateBox("dteTo", QStringLiteral("report end date."))),
      cmdScreen(button("cmdScreen", QStringLiteral("Print to &Screen"),
                       QStringLiteral("Preview current report on the screen."))),
      cmdPrinter(button("cmdPrinter", QStringLiteral("Print to &Printer"),
                        QStringLiteral("Send the current report to the default printer."))),
      cmdPrtSU(button("cmdPrtSU", QStringLiteral("Printer Setup"), QStringLiteral("Access printer configuration.")))
{
    setObjectName(QStringLiteral("frmReports"));
    setWindowTitle(QStringLiteral("Reports"));

    auto* header = panel("SSPanel1", QStringLiteral(" Reports"));
    QFont headerFont = header->font();
    headerFont.setPointSize(headerFont.pointSize() + 6);
    headerFont.setBold(true);
    header->setFont(headerFont);
    // Makes the header 14 pixels taller than one line of its enlarged bold font.
    header->setMinimumHeight(header->fontMetrics().height() + 14);

    File1->setObjectName(QStringLiteral("File1"));
    File1->setFont(QFont(QStringLiteral("Times New Roman"), 12));
    cboDate->setObjectName(QStringLiteral("cboDate"));
    // The combo's index is passed straight to chooseRange and set from rangeChoice, so this list's
    // order is the model's order.
    cboDate->addItems(ReportsModel::rangeChoices());

    auto* range = new QGroupBox(QStringLiteral("Date Range"));
    range->setObjectName(QStringLiteral("panOpts1"));
    auto* rangeRow = new QHBoxLayout(range);
    auto* fromLabel = new QLabel(QStringLiteral("From"));
    fromLabel->setBuddy(dteFrom);
    auto* toLabel = new QLabel(QStringLiteral("To"));
    toLabel->setBuddy(dteTo);
    rangeRow->addWidget(fromLabel);
    rangeRow->addWidget(dteFrom, 1);
    rangeRow->addWidget(cboDate, 1);
    rangeRow->addWidget(toLabel);
    rangeRow->addWidget(dteTo, 1);

    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("SSPanel2"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(File1, 1);
    leftLayout->addWidget(range);

    auto* controls = new QGroupBox(QStringLiteral("|--------Margins--------|"));
    controls->setObjectName(QStringLiteral("panControls"));
    controls->setAlignment(Qt::AlignHCenter);
    auto* form = new QFormLayout;
    // Index i is later cast to ReportsModel::Side, so these parallel arrays must follow that
    // enum's order.
    const char* names[] = {"txtLeft", "txtRight", "txtTop", "txtBottom"};
    const char* captions[] = {"Left", "Right", "Top", "Bottom"};
    const char* tips[] = {"Left margin (inches).", "Right margin (inches).", "Top margin (inches).",
                          "Bottom margin (inches)."};
    for (size_t i = 0; i < 4; ++i) {
        auto* b = new QLineEdit;
        b->setObjectName(QLatin1String(names[i]));
        b->setToolTip(QLatin1String(tips[i]));
        // Five characters fit a margin such as "0.750".
        b->setMaxLength(5);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        b->setStyleSheet(QStringLiteral("color: #800000;"));
        // Fixed width: six zeros in the bold font plus 16 pixels of padding.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
        form->addRow(QLatin1String(captions[i]), b);
        m_margins[i] = b;
    }
    auto* controlsLayout = new QVBoxLayout(controls);
    controlsLayout->addLayout(form);
    controlsLayout->addSpacing(12);
    controlsLayout->addWidget(cmdScreen);
    controlsLayout->addWidget(cmdPrinter);
    controlsLayout->addWidget(cmdPrtSU);
    controlsLayout->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(controls, 1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(10);
    body->addWidget(left, 3);
    body->addLayout(right, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(body, 1);

    // Only the preview sink is taken from the window's sinks. Printing goes through the model's
    // own path.
    m_model.showPreview = windowSinks(ctx, this).showPreview;
    // The model loads before any widget is filled, because the lines below read its state.
    m_model.load();
    File1->addItems(m_model.files());
    // A negative index means no remembered report, and the list then stays without a current row.
    if (m_model.fileIndex() >= 0)
        File1->setCurrentRow(m_model.fileIndex());
    // setCurrentIndex does not emit activated, so filling the combo does not run chooseRange
    // again.
    cboDate->setCurrentIndex(m_model.rangeChoice());
    showRange();
    for (size_t i = 0; i < 4; ++i)
        m_margins[i]->setText(m_model.margin(static_cast<ReportsModel::Side>(i)));
    // Both date boxes as tall as the range list.
    dteFrom->setFixedHeight(cboDate->sizeHint().height());
    dteTo->setFixedHeight(cboDate->sizeHint().height());

    // activated fires only on a user's choice. The model then works out the new dates, and
    // showRange writes them into the boxes.
    connect(cboDate, &QComboBox::activated, this, [this](int index) {
        m_model.chooseRange(index);
        showRange();
    });
    connect(cmdScreen, &QPushButton::clicked, this, [this] { runReport(false); });
    connect(cmdPrinter, &QPushButton::clicked, this, [this] { runReport(true); });
    // ctx is held by reference, so it must outlive this window.
    connect(cmdPrtSU, &QPushButton::clicked, this, [this, &ctx] { printerSetup(ctx, this); });
}

ReportsWindow::~ReportsWindow()
{
    // Saving here covers a window destroyed without a close event; m_saved stops a second save
    // after closeEvent.
    save();
}

void ReportsWindow::showRange()
{
    // An invalid model date is shown as the blank day.
    dteFrom->setDate(m_model.from().isValid() ? m_model.from() : kEmptyDate);
    dteTo->setDate(m_model.to().isValid() ? m_model.to() : kEmptyDate);
}

void ReportsWindow::commit()
{
    // currentRow is -1 when no report is selected.
    m_model.setFileIndex(File1->currentRow());
    m_model.setFrom(dateOf(dteFrom));
    m_model.setTo(dateOf(dteTo));
    for (size_t i = 0; i < 4; ++i)
        m_model.setMargin(static_cast<ReportsModel::Side>(i), m_margins[i]->text());
}

bool ReportsWindow::runReport(bool toPrinter, const QString& pdfOut)
{
    // Committing first makes a run use the boxes exactly as shown, including dates typed by hand
    // after a range was chosen.
    commit();
    return m_model.run(toPrinter, pdfOut);
}

void ReportsWindow::save()
{
    if (m_saved)
        return;
    // The flag is set before the work, so closeEvent followed by the destructor saves only once.
    m_saved = true;
    commit();
    m_model.save();
}

void ReportsWindow::closeEvent(QCloseEvent* event)
{
    save();
    QWidget::closeEvent(event);
}

} // namespace vk::print
