#pragma once

#include <QIcon>
#include <QString>

namespace vk {

// Simple drawn icons for the navigation items, by picture key.
QIcon navigationIcon(const QString& picture, int size);

} // namespace vk
