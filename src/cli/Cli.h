#pragma once

#include <QStringList>
#include <QTextStream>

namespace vk::cli {

// Runs one command line of velkora-cli (without the program name). Output goes to
// out, errors to err; returns the exit status.
int run(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace vk::cli
