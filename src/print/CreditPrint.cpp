/*
 * Prints the credit inquiry report with four margins kept in the settings, and gates the credit
 * functions behind a dealer agreement that must be printed once. The margin keys are mapped from
 * Side in one place, so setMargin and print use the same settings entries. DealerAgreement picks
 * its prompt from whether the agreement PDF exists, and keeps its yes/no state in the "Dlr
 * Agreement" setting.
 */
#include "CreditPrint.h"

#include "ContractPrint.h"
#include "PrintReport.h"
#include "common/AppContext.h"
#include "common/Prompter.h"
#include "data/Schema.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "trace/Procedure.h"
#include "trace/TraceArgs.h"

#include <QFileInfo>

namespace vk::print {

namespace {

const QString kDealerAgreement = QStringLiteral("Dlr Agreement");

QString marginKey(CreditPrint::Side side)
{
    switch (side) {
    case CreditPrint::Side::Left: return QStringLiteral("Left Margin");
    case CreditPrint::Side::Right: return QStringLiteral("Right Margin");
    case CreditPrint::Side::Top: return QStringLiteral("Top Margin");
    // Bottom breaks out to the return after the switch, so every path returns a key.
    case CreditPrint::Side::Bottom: break;
    }
    return QStringLiteral("Bottom Margin");
}

} // namespace

CreditPrint::CreditPrint(AppContext& ctx) : m_ctx(ctx) {}

bool CreditPrint::available(AppContext& ctx)
{
    // Checks only that the file exists; it does not check that the template can be read.
    return QFileInfo::exists(dbfile::path(ctx.dbFolder, QStringLiteral("credit.rep")));
}

QString CreditPrint::margin(Side side) const
{
    return m_ctx.settings().read(settings::Settings, marginKey(side));
}

void CreditPrint::setMargin(Side side, const QString& inches)
{
    // No_Blank: a blank box keeps "0".
    m_ctx.settings().save(settings::Settings, marginKey(side),
                          inches.trimmed().isEmpty() ? QStringLiteral("0") : inches.trimmed());
}

long CreditPrint::print(bool toPrinter, const QString& pdfOut)
{
    Procedure proc(m_ctx.trace(), QStringLiteral("frmPrint"), QStringLiteral("Sub cmdPrint_Click"),
                   [&] { return TraceArgs().add(u"Index", toPrinter ? 1 : 0).text(); });
    ReportRequest r;
    r.fileName = dbfile::path(m_ctx.dbFolder, QStringLiteral("credit.rep"));
    r.menuCaption = QStringLiteral("Credit Inquiry Report");
    r.selection = QStringLiteral("{Finance Company.ID} = 1");
    r.destination = toPrinter ? QStringLiteral("1") : QStringLiteral("0");
    // The margins are read from the settings on every print, so a setMargin takes effect on the
    // next print without rebuilding anything.
    r.left = margin(Side::Left);
    r.right = margin(Side::Right);
    r.top = margin(Side::Top);
    r.bottom = margin(Side::Bottom);
    // The error number from printReport is passed through unchanged; 0 means the report ran.
    return printReport(m_ctx, r, pdfOut);
}

DealerAgreement::DealerAgreement(AppContext& ctx) : m_ctx(ctx) {}

bool DealerAgreement::signedUp(AppContext& ctx)
{
    // Stays false until confirmPrinted stores "True"; decline writes it back to "False".
    return ctx.settings().readBool(settings::Settings, kDealerAgreement);
}

QString DealerAgreement::pdfPath() const
{
    return dbfile::path(m_ctx.dbFolder, QStringLiteral("dlragree.pdf"));
}

bool DealerAgreement::fileExists() const
{
    return QFileInfo::exists(pdfPath());
}

QString DealerAgreement::caption() const
{
    // Each call checks the file again, so caption and text can differ if the file appears or
    // disappears between the two calls.
    return fileExists() ? QStringLiteral("Print Agreement?") : QStringLiteral("Missing Files");
}

QString DealerAgreement::text() const
{
    return fileExists() ? QStringLiteral("Before ordering credit reports you must fill out a dealer agreement!  Do you "
                                         "wish to print the agreement now?")
                        : QStringLiteral("Some of the necessary files for running credit bureau reports are missing!  "
                                         "Please contact Quillfern for further instructions!");
}

void DealerAgreement::decline()
{
    m_ctx.settings().save(settings::Settings, kDealerAgreement, QStringLiteral("False"));
}

bool DealerAgreement::confirmPrinted()
{
    const MsgAnswer answer =
        m_ctx.prompter().message(QStringLiteral("Did the agreement print correctly?"), QStringLiteral("Confirm Print"),
                                 MsgIcon::Question, MsgButtons::YesNo);
    // Any answer other than Yes leaves the setting untouched, so the agreement will be asked for
    // again.
    if (answer != MsgAnswer::Yes)
        return false;
    m_ctx.settings().save(settings::Settings, kDealerAgreement, QStringLiteral("True"));
    return true;
}

} // namespace vk::print
