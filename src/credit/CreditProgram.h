#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vk {

class AppContext;

namespace credit {

// The external credit bureau program: the setting "Credit Program" (section
// "Credit") names it; by default it is "cv6req" in the database folder. It is
// started from an argument list, never through a shell, and not waited for.
class CreditProgram {
public:
    explicit CreditProgram(AppContext& ctx) : m_ctx(ctx) {}

    QString path() const;
    bool exists() const;
    // Starts it in the database folder; false when it could not be started.
    bool start(const QStringList& arguments = {}) const;

    // How a program is started (tests replace it); the default starts it detached.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>;
    static void setLauncher(Launcher launcher);

private:
    AppContext& m_ctx;
};

} // namespace credit
} // namespace vk
