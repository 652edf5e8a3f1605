#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vk::print {

// The controls the print windows share.

// A named button that Enter in a box never presses.
QPushButton* printButton(const char* name, const QString& caption);
// A named box as wide as the given number of digits (margins, copies, certificate).
QLineEdit* digitsBox(const char* name, int digits);
// The sunken header panel ("Print ... " + what is printed), bold and centred.
QLabel* headerPanel(const char* name);

} // namespace vk::print
