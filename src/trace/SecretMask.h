#pragma once

#include <QString>

namespace vk::secret {

// True for a parameter or field name that holds a secret: passwords, Social Security,
// card, account and routing numbers.
bool isSecretName(QStringView name);

// The value of a secret as it may appear in a trace or log: everything but the last
// four characters of a number is starred; a password is starred whole.
QString maskValue(QStringView name, const QString& value);

// Stars Social Security and card numbers found in free text (all but the last four digits).
QString maskText(const QString& text);

} // namespace vk::secret
