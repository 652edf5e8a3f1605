/*
 * Shows the certificate pool as a read-only table of blocks with the count of unused certificates,
 * and behind a password box the tools that change the pool. CertificatePool does the work. Its
 * unlocked check on the typed text decides whether the add and remove tools are enabled, loadPool
 * supplies what is shown, and addManualBlock and removeAllCert change the pool. After each change
 * fill rebuilds the whole table from the pool, so the window never edits rows itself.
 */
#include "CertificatePoolWindow.h"

#include "common/VbText.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace vk::server {

namespace {

// Sizes are designed in twips; 15 twips make a pixel at 96 dpi.
constexpr int px(int twips)
{
    // Rounds to the nearest pixel: the window's 5430 by 4695 twips become (5430 + 7) / 15 = 362 by
    // 313 pixels.
    return (twips + 7) / 15;
}

QLineEdit* numberBox(const char* name)
{
    auto* t = new QLineEdit;
    t->setObjectName(QLatin1String(name));
    // Right-aligned like the Start and End columns the numbers end up in.
    t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return t;
}

QStandardItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Items are read-only: the table only mirrors the pool, which changes through the buttons
    // alone.
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setTextAlignment(align);
    return item;
}

} // namespace

CertificatePoolWindow::CertificatePoolWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      txtPassword(new QLineEdit),
      fraAdd(new QGroupBox(QStringLiteral("Add Block Utility"))),
      txtStart(numberBox("txtStart")),
      txtEnd(numberBox("txtEnd")),
      Command1(new QPushButton(QStringLiteral("&Add Block"))),
      cmdRemove(new QPushButton(QStringLiteral("&Remove All Certificates"))),
      dbgPoolCaption(new QLabel),
      dbgPool(new QTableView),
      panCerts(new QLabel),
      m_pool(ctx),
      m_model(new QStandardItemModel(0, 4, this))
{
    setObjectName(QStringLiteral("frmCert"));
    setWindowTitle(QStringLiteral("Certificate Pool"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    build();
    setFixedSize(px(5430), px(4695));

    // The lock is reevaluated at each keystroke, so the tools unlock as soon as the pool accepts
    // the text and lock again when it no longer does.
    connect(txtPassword, &QLineEdit::textChanged, this, &CertificatePoolWindow::applyLock);
    connect(Command1, &QPushButton::clicked, this, &CertificatePoolWindow::addBlock);
    connect(cmdRemove, &QPushButton::clicked, this, &CertificatePoolWindow::removeAll);
    // The box starts empty: the window opens locked.
    applyLock();
    // Filled after setFixedSize, because fill elides the caption to the window's width.
    fill();
}

void CertificatePoolWindow::build()
{
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    fraAdd->setObjectName(QStringLiteral("fraAdd"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdRemove->setAutoDefault(false);

    auto* password = new QGroupBox(QStringLiteral("Password"));
    password->setObjectName(QStringLiteral("fraPassword"));
    auto* pwLayout = new QVBoxLayout(password);
    pwLayout->setContentsMargins(6, 4, 6, 6);
    pwLayout->addWidget(txtPassword);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(password, 1);
    top->addWidget(cmdRemove, 0, Qt::AlignBottom);

    auto* blockLabel = new QLabel(QStringLiteral("|----- Certificate Block -----|"));
    blockLabel->setObjectName(QStringLiteral("Label1"));
    blockLabel->setAlignment(Qt::AlignCenter);
    auto* startLabel = new QLabel(QStringLiteral("Start"));
    startLabel->setBuddy(txtStart);
    auto* endLabel = new QLabel(QStringLiteral("End"));
    endLabel->setBuddy(txtEnd);
    auto* add = new QGridLayout(fraAdd);
    add->setContentsMargins(6, 2, 6, 6);
    add->setHorizontalSpacing(6);
    add->setVerticalSpacing(2);
    add->addWidget(blockLabel, 0, 0, 1, 2);
    add->addWidget(startLabel, 1, 0, Qt::AlignHCenter);
    add->addWidget(endLabel, 1, 1, Qt::AlignHCenter);
    add->addWidget(txtStart, 2, 0);
    add->addWidget(txtEnd, 2, 1);
    add->addWidget(Command1, 2, 2);

    dbgPoolCaption->setObjectName(QStringLiteral("dbgPoolCaption"));
    dbgPoolCaption->setAlignment(Qt::AlignCenter);
    dbgPoolCaption->setFrameShape(QFrame::Panel);
    dbgPoolCaption->setFrameShadow(QFrame::Raised);
    dbgPoolCaption->setAutoFillBackground(true);
    dbgPoolCaption->setBackgroundRole(QPalette::Button);
    dbgPoolCaption->setContentsMargins(2, 1, 2, 1);
    // A long folder path is cut at the left, where it matters least.
    dbgPoolCaption->setTextInteractionFlags(Qt::NoTextInteraction);
    dbgPool->setObjectName(QStringLiteral("dbgPool"));
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Issued"), QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Type")});
    dbgPool->setModel(m_model);
    dbgPool->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPool->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are four pixels taller than the font, and the narrow vertical header leaves only a
    // marker column.
    dbgPool->verticalHeader()->setDefaultSectionSize(dbgPool->fontMetrics().height() + 4);
    dbgPool->verticalHeader()->setFixedWidth(14);
    // Stretching shares the table's width among the four columns, so no sideways scrolling is
    // needed.
    dbgPool->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto* grid = new QVBoxLayout;
    grid->setSpacing(0);
    grid->addWidget(dbgPoolCaption);
    grid->addWidget(dbgPool, 1);

    panCerts->setObjectName(QStringLiteral("panCerts"));
    panCerts->setFrameShape(QFrame::Panel);
    panCerts->setFrameShadow(QFrame::Sunken);
    panCerts->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(fraAdd);
    layout->addLayout(grid, 1);
    layout->addWidget(panCerts);
}

QString CertificatePoolWindow::gridCaption() const
{
    // The location comes from the pool itself, so the caption names whatever the pool reports.
    return QStringLiteral("Certificate Pool ... ") + m_pool.poolPath();
}

bool CertificatePoolWindow::isLocked() const
{
    // Locked means the pool does not accept the typed text; what an empty box counts as is the
    // pool's decision.
    return !m_pool.unlocked(txtPassword->text());
}

void CertificatePoolWindow::applyLock()
{
    // Only the add frame and the remove button follow the lock; the table stays readable while
    // locked.
    const bool open = !isLocked();
    fraAdd->setEnabled(open);
    cmdRemove->setEnabled(open);
}

void CertificatePoolWindow::fill()
{
    const QString caption = gridCaption();
    dbgPoolCaption->setToolTip(caption);
    dbgPoolCaption->setText(
        dbgPoolCaption->fontMetrics().elidedText(caption, Qt::ElideMiddle, width() - 20));
    // All rows go first, so a failed load leaves the table empty rather than showing stale blocks.
    m_model->removeRows(0, m_model->rowCount());
    // A pool that cannot be read has shown its error box: no blocks and no count,
    // rather than an empty pool.
    const std::optional<CertificatePool::Summary> pool = m_pool.loadPool();
    if (!pool) {
        panCerts->clear();
        return;
    }
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (const CertificatePool::Block& b : pool->blocks)
        m_model->appendRow({cell(text::getStringDate(b.issued), right), cell(QString::number(b.start), right),
                            cell(QString::number(b.end), right), cell(b.type)});
    // The count comes from the same load as the rows, so both describe one reading of the pool.
    panCerts->setText(QString::number(pool->remaining) + QStringLiteral(" unused certificates remianing"));
}

void CertificatePoolWindow::addBlock()
{
    // On failure the two boxes keep their text for correction and nothing is reread.
    if (!m_pool.addManualBlock(txtStart->text(), txtEnd->text()))
        return;
    fill();
    // Cleared only after the refill, once the block appears in the table.
    txtStart->clear();
    txtEnd->clear();
}

void CertificatePoolWindow::removeAll()
{
    // The table is reread whatever removeAllCert did, so it shows the pool as it now stands.
    m_pool.removeAllCert();
    fill();
}

} // namespace vk::server
