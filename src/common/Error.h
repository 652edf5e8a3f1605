#pragma once

#include <QString>
#include <exception>
#include <string>

namespace vk {

// The one error type of the program: number, description, source (the component
// that raised it) and category. Thrown by the core, caught by the standard handler
// at a procedure boundary (see trace/ErrorTrace.h).
class Error : public std::exception {
public:
    enum class Category { Runtime, Database, File, Server, Data };

    Error(long number, QString description, QString source = QString(),
          Category category = Category::Runtime, int line = 0);

    long number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    Category category() const { return m_category; }
    int line() const { return m_line; }
    QString categoryText() const;

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    long m_number;
    QString m_description;
    QString m_source;
    Category m_category;
    int m_line;
    std::string m_what;
};

// Error numbers used by the core (the classic run-time numbers where one fits).
namespace err {
constexpr long FileNotFound = 53;
constexpr long PathNotFound = 76;
constexpr long FileAccess = 75;
constexpr long InvalidArgument = 5;
constexpr long TypeMismatch = 13;
constexpr long Database = 3000;
constexpr long DatabaseBusy = 3260;
constexpr long NotADatabase = 3343;
constexpr long Corrupt = 3049;
constexpr long ReadOnly = 3051;
constexpr long DiskFull = 61;
} // namespace err

} // namespace vk
