#include "CreditProgram.h"

#include "common/AppContext.h"
#include "data/Schema.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QProcess>

namespace vk::credit {

namespace {
CreditProgram::Launcher& launcher()
{
    static CreditProgram::Launcher l;
    return l;
}
} // namespace

void CreditProgram::setLauncher(Launcher l)
{
    launcher() = std::move(l);
}

QString CreditProgram::path() const
{
    const QString named = m_ctx.settings().read(QStringLiteral("Credit"), QStringLiteral("Credit Program"), QString());
    if (!named.trimmed().isEmpty())
        return named.trimmed();
    // Names in the database folder match without regard to case (CV6REQ from a copy).
    return dbfile::path(m_ctx.dbFolder, QStringLiteral("cv6req"));
}

bool CreditProgram::exists() const
{
    return QFileInfo(path()).isFile();
}

bool CreditProgram::start(const QStringList& arguments) const
{
    const QString program = path();
    if (launcher())
        return launcher()(program, arguments, m_ctx.dbFolder);
    // The program and each argument are handed over as they are: no shell reads
    // them, so blanks or quotes in a folder name run nothing else.
    return QProcess::startDetached(program, arguments, m_ctx.dbFolder);
}

} // namespace vk::credit
