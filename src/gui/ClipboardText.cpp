/*
 * Returns a closure that reads the application clipboard each time it is called, giving its text
 * converted to UTF-8, or no value when the clipboard has no text.
 */
#include "ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vk {

nk::ClipboardProvider clipboardTextProvider()
{
    return []() -> std::optional<std::string> {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
        if (!data || !data->hasText())
            return std::nullopt;
        return data->text().toStdString();
    };
}

} // namespace vk
