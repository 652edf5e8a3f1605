/*
 * Checks that the clipboard provider returns the clipboard's text, and returns no value once the
 * clipboard holds only non-text data such as a PNG.
 */
#include "gui/ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

TEST(ClipboardText, HandsTheDecoderTheClipboardText)
{
    const nk::ClipboardProvider provider = vk::clipboardTextProvider();
    QGuiApplication::clipboard()->setText(QStringLiteral("VIN 1HGCM82633A004352 / 2"));
    ASSERT_TRUE(provider().has_value());
    EXPECT_EQ(*provider(), "VIN 1HGCM82633A004352 / 2");
    // The clipboard takes ownership of the mime data given to setMimeData, so it is never deleted
    // here.
    auto* image = new QMimeData;
    image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    QGuiApplication::clipboard()->setMimeData(image);
    EXPECT_FALSE(provider().has_value());
}
