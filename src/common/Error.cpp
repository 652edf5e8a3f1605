/*
 * Builds Error objects and maps their category to the heading text that is shown.
 */
#include "Error.h"

namespace vk {

// The what() text, such as "Error 53: ...", is built once here, so the pointer what() returns
// stays valid for as long as the Error exists.
Error::Error(long number, QString description, QString source, Category category, int line)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
      m_category(category), m_line(line),
      m_what(QStringLiteral("Error %1: %2").arg(number).arg(m_description).toStdString())
{
}

QString Error::categoryText() const
{
    switch (m_category) {
    case Category::Runtime: return QStringLiteral("Run-time error");
    case Category::Database: return QStringLiteral("Database error");
    case Category::File: return QStringLiteral("File error");
    case Category::Server: return QStringLiteral("Server error");
    case Category::Data: return QStringLiteral("Data error");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("Error");
}

} // namespace vk
