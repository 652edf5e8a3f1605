/*
 * Draws the icon of a navigation item at run time. It looks up the picture key in a table of tile
 * colours and short glyphs, which is built once on first use and shared by every later call. It
 * paints a rounded tile of that colour on a transparent square pixmap of the requested size and
 * centres the glyph on it in bold white. A key missing from the table gets a slate tile showing
 * its own first character.
 */
#include "NavIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vk {

QIcon navigationIcon(const QString& picture, int size)
{
    // A rounded tile in the item's colour with a short glyph.
    static const QHash<QString, std::pair<QColor, QString>> looks = {
        {QStringLiteral("Home"), {QColor(0x3b, 0x82, 0xf6), QStringLiteral("⌂")}},
        {QStringLiteral("Warranties"), {QColor(0x16, 0xa3, 0x4a), QStringLiteral("$")}},
        {QStringLiteral("Dashboard"), {QColor(0x0f, 0x76, 0x6e), QStringLiteral("▥")}},
        {QStringLiteral("Credit"), {QColor(0x93, 0x33, 0xea), QStringLiteral("✓")}},
        {QStringLiteral("Host"), {QColor(0x0e, 0xa5, 0xe9), QStringLiteral("⇅")}},
        {QStringLiteral("Final"), {QColor(0x0e, 0xa5, 0xe9), QStringLiteral("✔")}},
        {QStringLiteral("Reports"), {QColor(0xf5, 0x9e, 0x0b), QStringLiteral("≡")}},
        {QStringLiteral("ZNAD"), {QColor(0xdb, 0x27, 0x77), QStringLiteral("★")}},
        {QStringLiteral("Web"), {QColor(0x25, 0x63, 0xeb), QStringLiteral("@")}},
        {QStringLiteral("Support"), {QColor(0x06, 0xb6, 0xd4), QStringLiteral("?")}},
        {QStringLiteral("Updates"), {QColor(0x22, 0xc5, 0x5e), QStringLiteral("↓")}},
        {QStringLiteral("Exit"), {QColor(0xdc, 0x26, 0x26), QStringLiteral("×")}},
        {QStringLiteral("Company"), {QColor(0x47, 0x55, 0x69), QStringLiteral("▦")}},
        {QStringLiteral("Reps"), {QColor(0x7c, 0x3a, 0xed), QStringLiteral("R")}},
        {QStringLiteral("Customers"), {QColor(0x0d, 0x94, 0x88), QStringLiteral("C")}},
        {QStringLiteral("Dealers"), {QColor(0xea, 0x58, 0x0c), QStringLiteral("D")}},
        {QStringLiteral("Lienholders"), {QColor(0x65, 0x73, 0x8b), QStringLiteral("L")}},
        {QStringLiteral("Setup"), {QColor(0x52, 0x52, 0x5b), QStringLiteral("⚙")}},
        {QStringLiteral("Data"), {QColor(0x2d, 0x6a, 0x4f), QStringLiteral("▤")}},
        {QStringLiteral("Repair"), {QColor(0xb4, 0x53, 0x09), QStringLiteral("✚")}},
        {QStringLiteral("Backup"), {QColor(0x1d, 0x4e, 0xd8), QStringLiteral("B")}},
    };
    // Fallback for keys not in the table: "Invoices" would draw a slate tile with "I". An empty
    // key gives an empty glyph, so only the plain tile is drawn.
    const auto look = looks.value(picture, {QColor(0x64, 0x74, 0x8b), picture.left(1)});
    QPixmap pm(size, size);
    // A new QPixmap's contents are undefined, so it is cleared first. This keeps the corners
    // outside the rounded tile see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // The tile is inset by one pixel so its antialiased edge stays inside the pixmap. The corner
    // radius scales with the size: at 64 px it is about 14 px.
    tile.addRoundedRect(QRectF(1, 1, size - 2, size - 2), size * 0.22, size * 0.22);
    p.fillPath(tile, look.first);
    QFont f = p.font();
    // The glyph's height is 55% of the icon, truncated: a 64 px icon gets a 35 px glyph, and a 32
    // px icon gets a 17 px glyph.
    f.setPixelSize(static_cast<int>(size * 0.55));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, look.second);
    return QIcon(pm);
}

} // namespace vk
