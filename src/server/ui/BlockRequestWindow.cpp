/*
 * Shows a modal form where a certificate block is entered by hand: the user types the block's
 * start and end, clicks the picture to get a site code from BlockRequest, then types the
 * validation code given in answer. BlockRequest holds the state. The window normalizes the two
 * block numbers, shows the site code, and enables Validate only while a site code is shown.
 * Editing either block number after a code was made drops that code, so a validation code is only
 * checked against the block it was made for. A successful validation empties all four boxes for
 * the next block.
 */
#include "BlockRequestWindow.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vk::server {

namespace {

// Sizes are designed in twips; 15 twips make a pixel at 96 dpi.
constexpr int px(int twips)
{
    // Adding 7 before dividing rounds to the nearest pixel: 22 twips give 29 / 15 = 1 and 23 twips
    // give 30 / 15 = 2. The window's 6795 by 3585 twips become 453 by 239 pixels.
    return (twips + 7) / 15;
}

// Makes each of the number boxes the same way: centred text, with the given object name.
QLineEdit* numberBox(const char* name)
{
    auto* t = new QLineEdit;
    t->setObjectName(QLatin1String(name));
    t->setAlignment(Qt::AlignCenter);
    return t;
}

// The picture between the block boxes: a telephone handset over a key, the code
// the user reads out on the phone.
QIcon siteCodePicture()
{
    // Drawn in code at 32 by 32 on a transparent pixmap, the size the picture button shows it at.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Handset.
    QPainterPath handset;
    handset.moveTo(5, 12);
    handset.cubicTo(5, 4, 27, 4, 27, 12);
    handset.lineTo(22, 14);
    handset.lineTo(20, 10);
    handset.cubicTo(17, 8, 15, 8, 12, 10);
    handset.lineTo(10, 14);
    handset.closeSubpath();
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.2));
    p.setBrush(QColor(0x1f, 0x4e, 0x9c));
    p.drawPath(handset);
    // Key.
    p.setBrush(QColor(0xd4, 0xa0, 0x17));
    p.drawEllipse(QRectF(6, 17, 10, 10));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xd4, 0xa0, 0x17).darker(130), 2.4));
    p.drawLine(QPointF(16, 22), QPointF(28, 22));
    p.drawLine(QPointF(25, 22), QPointF(25, 26));
    p.drawLine(QPointF(28, 22), QPointF(28, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Drawn with no pen after the key's shaft, so the hole in the key's head has no outline.
    p.drawEllipse(QRectF(9, 20, 4, 4));
    return QIcon(pm);
}

// A label that breaks its lines at carriage returns, as the note's text has them.
class NoteLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Telling the layout that the height depends on the width lets the note grow downward as its
    // wrapped lines need, instead of being cut.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        // Measured with the same flags and text the paint uses, in a box 100000 pixels tall so
        // that height never limits it; only the width less the margins decides where lines wrap.
        const QRect r = fontMetrics().boundingRect(QRect(0, 0, width - m.left() - m.right(), 100000), flags(), shown());
        return r.height() + m.top() + m.bottom();
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {100, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // Drawing by hand with carriage returns turned into line feeds makes the note break at
        // each carriage return, since the painter breaks lines at line feeds.
        p.drawText(contentsRect(), flags(), shown());
    }

private:
    // Word wrap is always added to the label's own alignment, so long sentences wrap inside the
    // width heightForWidth measured.
    int flags() const { return static_cast<int>(alignment()) | Qt::TextWordWrap; }
    QString shown() const
    {
        QString t = text();
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return t;
    }
};

QLabel* caption(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Built once, on first call, and kept for the program's life; each "\r\r" leaves an empty line
// between paragraphs once NoteLabel turns carriage returns into line breaks.
const QString& BlockRequestWindow::noteText()
{
    static const QString note = QStringLiteral(
        "Certificate blocks are generally obtained automatically over the Internet.  However, if you do not have "
        "access to the Internet then warranty blocks can be obtained over the telephone.  Simply call us Mon. - "
        "Fri., 9am - 5pm ET.\r\rQuillfern\r(800) 555-0142");
    return note;
}

BlockRequestWindow::BlockRequestWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      labNote(new NoteLabel),
      txtStart(numberBox("txtStart")),
      txtEnd(numberBox("txtEnd")),
      Image1(new QToolButton),
      labSiteCode(numberBox("labSiteCode")),
      txtVCode(numberBox("txtVCode")),
      cmdValidate(new QPushButton(QStringLiteral("&Validate"))),
      Command2(new QPushButton(QStringLiteral("&Done"))),
      m_request(ctx)
{
    setObjectName(QStringLiteral("frmObtain"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // The request is loaded before the title is set, because the caption comes from it.
    m_request.load();
    setWindowTitle(m_request.caption());
    build();
    // Fixed after build so the layouts fit into it; see px for the twips.
    setFixedSize(px(6795), px(3585));

    connect(Image1, &QToolButton::clicked, this, &BlockRequestWindow::makeSiteCode);
    connect(cmdValidate, &QPushButton::clicked, this, &BlockRequestWindow::validate);
    connect(Command2, &QPushButton::clicked, this, &QDialog::accept);
    // textEdited fires only for the user's typing, not for setText, so the normalizing in
    // eventFilter and makeSiteCode never counts as an edit and never drops the site code.
    connect(txtStart, &QLineEdit::textEdited, this, &BlockRequestWindow::blockEdited);
    connect(txtEnd, &QLineEdit::textEdited, this, &BlockRequestWindow::blockEdited);
    // textChanged, because the read-only site code box is only ever set from code; every change,
    // clearing included, reruns applyValidate.
    connect(labSiteCode, &QLineEdit::textChanged, this, &BlockRequestWindow::applyValidate);
    txtStart->installEventFilter(this);
    txtEnd->installEventFilter(this);
    // Run once here because no text change has happened yet: the site code box is empty, so
    // Validate starts disabled.
    applyValidate();
}

void BlockRequestWindow::build()
{
    labNote->setObjectName(QStringLiteral("labNote"));
    labNote->setText(noteText());
    labNote->setWordWrap(true);
    labNote->setAlignment(Qt::AlignCenter);

    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setIcon(siteCodePicture());
    Image1->setIconSize(QSize(32, 32));
    Image1->setAutoRaise(true);
    Image1->setToolTip(QStringLiteral("Site Code"));
    Image1->setCursor(Qt::PointingHandCursor);

    labSiteCode->setReadOnly(true);
    labSiteCode->setFocusPolicy(Qt::NoFocus);
    QPalette p = labSiteCode->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    labSiteCode->setPalette(p);

    cmdValidate->setObjectName(QStringLiteral("cmdValidate"));
    cmdValidate->setAutoDefault(false);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setAutoDefault(false);

    auto* block = new QGridLayout;
    block->setHorizontalSpacing(10);
    block->setVerticalSpacing(1);
    block->addWidget(caption(QStringLiteral("Block Start"), txtStart), 0, 0, Qt::AlignHCenter);
    block->addWidget(caption(QStringLiteral("Block End"), txtEnd), 0, 2, Qt::AlignHCenter);
    block->addWidget(txtStart, 1, 0);
    block->addWidget(Image1, 0, 1, 2, 1, Qt::AlignCenter);
    block->addWidget(txtEnd, 1, 2);

    auto* codes = new QGridLayout;
    codes->setHorizontalSpacing(6);
    codes->setVerticalSpacing(4);
    codes->addWidget(caption(QStringLiteral("Site Code:"), labSiteCode), 0, 0, Qt::AlignRight);
    codes->addWidget(labSiteCode, 0, 1);
    codes->addWidget(cmdValidate, 0, 2);
    codes->addWidget(caption(QStringLiteral("Validation Code:"), txtVCode), 1, 0, Qt::AlignRight);
    codes->addWidget(txtVCode, 1, 1);
    codes->addWidget(Command2, 1, 2);
    codes->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(6);
    layout->addWidget(labNote, 1);
    layout->addLayout(block);
    layout->addLayout(codes);
}

bool BlockRequestWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == txtStart || watched == txtEnd)) {
        auto* box = static_cast<QLineEdit*>(watched);
        // The event still goes on to the base filter, so the box handles its focus loss as usual.
        box->setText(BlockRequest::normalizeBlock(box->text()));
    }
    return QDialog::eventFilter(watched, event);
}

void BlockRequestWindow::makeSiteCode()
{
    // The picture takes no focus, so a box being typed in is normalized here.
    for (QLineEdit* box : {txtStart, txtEnd})
        if (!box->text().trimmed().isEmpty())
            box->setText(BlockRequest::normalizeBlock(box->text()));
    // An empty code means none could be made; the boxes keep what was typed and any earlier site
    // code stays shown.
    const QString code = m_request.siteCode(txtStart->text(), txtEnd->text());
    if (code.isEmpty())
        return;
    labSiteCode->setText(code);
    txtVCode->clear();
    // The validation box is emptied because an earlier answer belonged to an earlier code, and it
    // takes the focus for the new answer.
    txtVCode->setFocus();
}

void BlockRequestWindow::validate()
{
    // On failure everything stays as typed, so the user can correct the validation code.
    if (!m_request.validate(txtVCode->text()))
        return;
    txtStart->clear();
    txtEnd->clear();
    // Clearing the site code fires textChanged, which disables Validate until a new code is made.
    labSiteCode->clear();
    txtVCode->clear();
}

void BlockRequestWindow::blockEdited()
{
    // The site code was made for the block as it stood.
    if (labSiteCode->text().isEmpty())
        return;
    // Both the request's code and the box are cleared, keeping the two in step.
    m_request.clearSiteCode();
    labSiteCode->clear();
}

void BlockRequestWindow::applyValidate()
{
    // Trimmed, so a code of blanks counts as none.
    cmdValidate->setEnabled(!labSiteCode->text().trimmed().isEmpty());
}

} // namespace vk::server
