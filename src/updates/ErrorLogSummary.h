#pragma once

#include <QString>
#include <functional>

namespace vk::updates {

// ErrorLogSTR: the log condensed into one line: for each report block the opening
// and closing time stamps ("Error Block:  " + date and time) and its item lines
// (Category, Source, Module, Procedure, Line Number, Error No., Description), each
// followed by the field separator; a block ends with two. Empty without a file.
// pump runs before each line (the windows repaint).
QString errorLogSummary(const QString& logFile, QChar separator = QChar(0x00A7),
                        const std::function<void()>& pump = {});
// The same on text already read (for the fuzz target and the tests).
QString errorLogSummaryOf(const QString& logText, QChar separator = QChar(0x00A7));

} // namespace vk::updates
